/*
 * Declares the raster map tile service, which requests satellite, terrain and similar image tiles
 * and turns reply bytes into image tiles. It reuses the base batch building and reply matching,
 * and overrides only how reply bytes are taken and decoded. The inherited constructor sits in the
 * private section, so instances come from create.
 */
#pragma once

#include "tileservice/map_tile_service.h"

// Raster tiles (satellite, terrain and other image types): edge 256, requested one zoom finer
// than the coordinates, stored as image tile records.
class KRVImageMapTileService : public KRVMapTileService {
 public:
  friend class KRVBRAIDTileService;

  // Only public way to build the service; the tests pass flags such as kFlagFullCopyrights and a
  // text size that goes unchanged into every request header.
  static std::shared_ptr<KRVImageMapTileService> create(
      std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
      std::shared_ptr<KRVTileDataCache> tileDataCache,
      std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
      uint32_t serviceFlags, std::shared_ptr<KRVTileType> tileType, int32_t textSize,
      std::shared_ptr<KRVCoreClientParameters> clientParameters = nullptr);

  platform::Data dataFromMapTileDataProto(const KRVx_PXHMapTileDataProto& entry,
                                          const KRVx_PXHMapTileResponseHeader& header) override;
  // Turns stored or freshly received bytes into a tile for the given coordinates, stamped with
  // validationTime.
  std::shared_ptr<KRVTile> decodeTileFromTileData(
      const platform::Data& data, std::shared_ptr<const KRVx_PBGeneratedMessage> tileProto,
      bool isTileStoreData, const std::shared_ptr<const KRVTileCoords>& coords,
      int64_t validationTime) override;

 private:
  using KRVMapTileService::KRVMapTileService;
};
