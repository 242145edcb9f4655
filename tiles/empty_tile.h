#pragma once

#include <cstdint>
#include <memory>

#include "tiles/tile.h"

// The tile a tile service hands out when the server says a tile has no content. It carries only
// its address, type and expiry; the services refresh the expiry in place while the server keeps
// reporting the tile empty.
class KRVEmptyTile final : public KRVTile {
 public:
  KRVEmptyTile(std::shared_ptr<const KRVTileCoords> tileCoords,
               std::shared_ptr<KRVTileType> tileType, int64_t validationTime,
               int32_t serverPerTileEpoch);

  std::shared_ptr<const KRVTileCoords> coords() const override { return coords_; }
  std::shared_ptr<KRVTileType> tileType() const override { return tileType_; }
  int32_t dataVersion() const override { return -1; }
  std::shared_ptr<KRVTileExpirationState> expirationState() const override {
    return expirationState_;
  }
  Copyrights mapDataCopyrights() const override { return std::nullopt; }
  Copyrights imageryCopyrights() const override { return std::nullopt; }
  int32_t copyrightYear() const override { return -1; }
  int32_t perTileEpoch() const override { return -1; }
  int32_t serverPerTileEpoch() const override { return expirationState_->serverPerTileEpoch(); }
  void refreshServerPerTileEpoch(int32_t serverPerTileEpoch, int64_t validationTime) override;
  void refreshValidationTime(int64_t validationTime) override;
  bool isTileStoreTile() const override { return false; }

 private:
  std::shared_ptr<const KRVTileCoords> coords_;
  std::shared_ptr<KRVTileType> tileType_;
  std::shared_ptr<KRVEmptyTileExpirationState> expirationState_;
};
