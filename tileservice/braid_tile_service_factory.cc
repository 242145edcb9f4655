/*
 * Builds the tile-service factory the registry calls: makeService chooses and creates one service
 * per settings, and the two switch functions forward the registry's cellular setting and cache
 * deletion to a service it hands back. The makeService lambda holds the connection, timing clock
 * and client parameters by shared pointer, so every service it makes shares them and keeps them
 * alive, while the settings supply everything that differs per service.
 */
#include "tileservice/braid_tile_service_factory.h"

#include "tiles/tile_type.h"
#include "tileservice/image_map_tile_service.h"
#include "tileservice/persistent_tile_data_cache.h"
#include "tileservice/spotlight_tile_service.h"
#include "tileservice/style_table_service.h"
#include "tileservice/styled_vector_map_tile_service.h"
#include "tileservice/vector_map_tile_service.h"

namespace {

// The registry hands back only services this factory made.
KRVBRAIDTileService& AsBRAIDService(KRVTileService& service) {
  return static_cast<KRVBRAIDTileService&>(service);
}

}  // namespace

KRVTileServiceFactory KRVBRAIDTileServiceFactory(
    std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
    std::shared_ptr<KRVCoreClientParameters> clientParameters) {
  KRVTileServiceFactory factory;
  factory.makeService = [connection, timingClock, clientParameters](
                            const KRVTileServiceSettings& s) -> std::shared_ptr<KRVTileService> {
    // The styled flag is checked before the data type, so styled settings never reach the switch.
    if (s.styled) {
      return KRVStyledVectorMapTileService::create(
          connection, timingClock, s.diskCache, s.offlineCache, s.memCacheSize,
          s.styleTableService, s.flags, s.tileType, s.mapStyle, clientParameters);
    }
    switch (s.tileType->dataType()) {
      case 3:
        return KRVVectorMapTileService::create(connection, timingClock, s.diskCache,
                                               s.offlineCache, s.memCacheSize,
                                               s.styleTableService, s.flags, s.tileType,
                                               clientParameters);
      case 7:
        return KRVSpotlightTileService::create(connection, timingClock, s.diskCache,
                                               s.offlineCache, s.memCacheSize,
                                               s.styleTableService, s.flags, s.tileType,
                                               clientParameters);
      // Image services take the text size and, unlike the other two, no style-table service.
      case 0:
        return KRVImageMapTileService::create(connection, timingClock, s.diskCache,
                                              s.offlineCache, s.memCacheSize, s.flags, s.tileType,
                                              s.textSize, clientParameters);
      // Other data types get no service, and the registry receives a null pointer.
      default:
        return nullptr;
    }
  };
  // The downcast in AsBRAIDService is a static_cast, so it holds only for services made by
  // makeService above.
  factory.setAllowsCellularAccess = [](KRVTileService& service, bool allows) {
    AsBRAIDService(service).setAllowsCellularAccess(allows);
  };
  factory.deleteTileCaches = [](KRVTileService& service) {
    AsBRAIDService(service).deleteTileCaches();
  };
  return factory;
}
