#pragma once

#include "tiles/tile.h"

// Stands in the memory cache for coordinates where the server has no tile. It carries nothing
// and never expires, so it stays until evicted.
class KRVNotFoundMarkerTile : public KRVTile {
 public:
  std::shared_ptr<const KRVTileCoords> coords() const override { return nullptr; }
  std::shared_ptr<KRVTileType> tileType() const override { return nullptr; }
  int32_t dataVersion() const override { return -1; }
  std::shared_ptr<KRVTileExpirationState> expirationState() const override { return nullptr; }
  Copyrights mapDataCopyrights() const override { return std::nullopt; }
  Copyrights imageryCopyrights() const override { return std::nullopt; }
  int32_t copyrightYear() const override { return -1; }
  int32_t perTileEpoch() const override { return -1; }
  int32_t serverPerTileEpoch() const override { return -1; }
  void refreshServerPerTileEpoch(int32_t, int64_t) override {}
  void refreshValidationTime(int64_t) override {}
  bool isTileStoreTile() const override { return false; }
};
