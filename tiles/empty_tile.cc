/*
 * Builds an empty tile whose expiry state is created once, in the constructor. Both refresh
 * methods then update that same state object in place, so anyone holding its pointer sees the new
 * epoch and validation time.
 */
#include "tiles/empty_tile.h"

// tileType_ is declared before expirationState_, so the copy into tileType_ happens before the
// state's argument moves the parameter away.
KRVEmptyTile::KRVEmptyTile(std::shared_ptr<const KRVTileCoords> tileCoords,
                           std::shared_ptr<KRVTileType> tileType, int64_t validationTime,
                           int32_t serverPerTileEpoch)
    : coords_(std::move(tileCoords)),
      tileType_(tileType),
      expirationState_(std::make_shared<KRVEmptyTileExpirationState>(
          validationTime, serverPerTileEpoch, std::move(tileType))) {}

// The epoch is set along with the time, and an epoch other than the empty-tile one makes the state
// report itself expired at once.
void KRVEmptyTile::refreshServerPerTileEpoch(int32_t serverPerTileEpoch, int64_t validationTime) {
  expirationState_->setServerPerTileEpoch(serverPerTileEpoch);
  expirationState_->setValidationTime(validationTime);
}

void KRVEmptyTile::refreshValidationTime(int64_t validationTime) {
  expirationState_->setValidationTime(validationTime);
}
