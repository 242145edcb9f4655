#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "platform/foundation/data.h"
#include "tiles/tile_coords.h"

using KRVTileCoordsPtr = std::shared_ptr<const KRVTileCoords>;
using KRVTileCoordsSet =
    std::unordered_set<KRVTileCoordsPtr, KRVTileCoordsHash, KRVTileCoordsEqual>;

// What a tile service hands in to store one tile. Immutable.
class KRVCacheableTileData {
 public:
  // A full record. A negative validation time is reported and stored as 0.
  static std::shared_ptr<const KRVCacheableTileData> cacheableDataWithCoords(
      KRVTileCoordsPtr coords, int64_t validationTime, int32_t perTileEpoch,
      int32_t serverPerTileEpoch, int32_t dataVersion, platform::Data data);
  // A record that only announces the server's epoch (-1: the tile is empty) and carries no
  // bytes.
  static std::shared_ptr<const KRVCacheableTileData> cacheableDataWithCoords(
      KRVTileCoordsPtr coords, int64_t validationTime, int32_t serverPerTileEpoch);

  const KRVTileCoordsPtr& tileCoords() const { return tileCoords_; }
  int64_t validationTime() const { return validationTime_; }
  int32_t perTileEpoch() const { return perTileEpoch_; }
  int32_t serverPerTileEpoch() const { return serverPerTileEpoch_; }
  int32_t dataVersion() const { return dataVersion_; }
  const platform::Data& data() const { return data_; }
  bool serverPerTileEpochOnly() const { return serverPerTileEpochOnly_; }

  KRVCacheableTileData(KRVTileCoordsPtr coords, int64_t validationTime, int32_t perTileEpoch,
                       int32_t serverPerTileEpoch, int32_t dataVersion, platform::Data data,
                       bool serverPerTileEpochOnly);

 private:
  KRVTileCoordsPtr tileCoords_;
  int64_t validationTime_;
  int32_t perTileEpoch_;
  int32_t serverPerTileEpoch_;
  int32_t dataVersion_;
  platform::Data data_;
  bool serverPerTileEpochOnly_;
};
