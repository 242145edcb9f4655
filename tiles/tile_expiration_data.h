#pragma once

#include <cstdint>
#include <memory>

#include "tiles/tile_expiration_state.h"
#include "tiles/tile_type.h"

// The expiry of one diff tile applied to a drawable vector tile, kept so the drawable tile can
// tell when any of the data it shows has gone stale. Immutable.
class KRVTileExpirationData {
 public:
  KRVTileExpirationData(std::shared_ptr<KRVTileType> tileType, int32_t dataVersion,
                        std::shared_ptr<KRVTileExpirationState> expirationState)
      : tileType_(std::move(tileType)),
        dataVersion_(dataVersion),
        expirationState_(std::move(expirationState)) {}

  const std::shared_ptr<KRVTileType>& tileType() const { return tileType_; }
  int32_t dataVersion() const { return dataVersion_; }
  const std::shared_ptr<KRVTileExpirationState>& expirationState() const {
    return expirationState_;
  }

 private:
  std::shared_ptr<KRVTileType> tileType_;
  int32_t dataVersion_;
  std::shared_ptr<KRVTileExpirationState> expirationState_;
};
