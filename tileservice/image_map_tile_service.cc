/*
 * Serves image map tiles. create builds a started service with fixed image settings.
 * dataFromMapTileDataProto packs each response entry with the header's tile edition and the
 * service's edge length, and decodeTileFromTileData unpacks that data into a KRVImageTile.
 */
#include "tileservice/image_map_tile_service.h"

#include "tiles/image_tile.h"

// Only the connection, clock, caches, memory size, flags, tile type, text size and parameters vary
// per call; the other arguments to makeStarted are the same for every image service.
std::shared_ptr<KRVImageMapTileService> KRVImageMapTileService::create(
    std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
    std::shared_ptr<KRVTileDataCache> tileDataCache,
    std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
    uint32_t serviceFlags, std::shared_ptr<KRVTileType> tileType, int32_t textSize,
    std::shared_ptr<KRVCoreClientParameters> clientParameters) {
  return makeStarted<KRVImageMapTileService>(
      std::move(connection), std::move(timingClock), std::move(tileDataCache),
      std::move(offlineTileDataCache), memCacheSize, serviceFlags, std::move(tileType), 256u,
      std::vector<int32_t>{0, 2, 3, 5}, textSize, true, std::move(clientParameters));
}

platform::Data KRVImageMapTileService::dataFromMapTileDataProto(
    const KRVx_PXHMapTileDataProto& entry, const KRVx_PXHMapTileResponseHeader& header) {
  // The tile edition and edge length are narrowed to int32_t and packed together with the entry's
  // tile data.
  return KRVImageTile::dataForDataVersion(static_cast<int32_t>(header.tileEdition()),
                                          static_cast<int32_t>(tileEdgeLength()), entry.tileData());
}

std::shared_ptr<KRVTile> KRVImageMapTileService::decodeTileFromTileData(
    const platform::Data& data, std::shared_ptr<const KRVx_PBGeneratedMessage> /*tileProto*/,
    bool /*isTileStoreData*/, const std::shared_ptr<const KRVTileCoords>& coords,
    int64_t validationTime) {
  return KRVImageTile::unpackedWithTileCoords(coords, data, 0, serverTileType(),
                                              (serviceFlags() & kFlagFullCopyrights) != 0,
                                              validationTime);
}
