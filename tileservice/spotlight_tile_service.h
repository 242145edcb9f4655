#pragma once

#include <atomic>

#include "tileservice/vector_map_tile_service.h"

// The spotlight tile type: its tiles arrive as diff tiles and are turned into vector tiles of
// their additions. Requests add option 13 unless the vector-maps parameters switch it off.
class KRVSpotlightTileService : public KRVVectorMapTileService {
 public:
  friend class KRVBRAIDTileService;

  static std::shared_ptr<KRVSpotlightTileService> create(
      std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
      std::shared_ptr<KRVTileDataCache> tileDataCache,
      std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
      std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService, uint32_t serviceFlags,
      std::shared_ptr<KRVTileType> tileType,
      std::shared_ptr<KRVCoreClientParameters> clientParameters = nullptr);

  std::shared_ptr<KRVx_PXHMapTileRequestHeader> tileRequestHeaderForFetchType(
      int32_t fetchType, const std::vector<std::shared_ptr<KRVTileRequest>>& requests) override;
  std::shared_ptr<KRVTile> decodeTileFromTileData(
      const platform::Data& data, std::shared_ptr<const KRVx_PBGeneratedMessage> tileProto,
      bool isTileStoreData, const std::shared_ptr<const KRVTileCoords>& coords,
      int64_t validationTime) override;
  // The request for the single tile at zoom 0, x 0, y 0: fetch type 1, no per-tile epoch.
  std::shared_ptr<KRVx_PXHMapTileRequestProto> spotlightMapTileRequest();

  // Switches option 13 off whatever the vector-maps parameters' disableSpotlightRumbowStyler
  // says.
  void setSpotlightStylerDisabled(bool disabled) { stylerDisabled_ = disabled; }

 private:
  using KRVVectorMapTileService::KRVVectorMapTileService;

  std::atomic<bool> stylerDisabled_ = false;
};
