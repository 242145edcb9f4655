/*
 * Specialises the vector map tile service for the spotlight tile type by overriding two of its
 * steps. Request headers are built by the parent and then get option 13 appended unless it is
 * switched off. Decoded tiles are replaced by vector tiles built from their diff additions.
 * spotlightMapTileRequest packages a single root-tile request together with that same header.
 */
#include "tileservice/spotlight_tile_service.h"

#include "proto/messages/client_parameters.pb.h"
#include "proto/pb_mutable_array.h"
#include "services/core_client_parameters.h"
#include "tiles/vector_tile.h"

std::shared_ptr<KRVSpotlightTileService> KRVSpotlightTileService::create(
    std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
    std::shared_ptr<KRVTileDataCache> tileDataCache,
    std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
    std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService, uint32_t serviceFlags,
    std::shared_ptr<KRVTileType> tileType,
    std::shared_ptr<KRVCoreClientParameters> clientParameters) {
  // Everything is passed on to makeStarted, so the service is already started when create returns
  // it.
  return makeStarted<KRVSpotlightTileService>(
      std::move(connection), std::move(timingClock), std::move(tileDataCache),
      std::move(offlineTileDataCache), memCacheSize, std::move(styleTableService), serviceFlags,
      std::move(tileType), std::move(clientParameters));
}

std::shared_ptr<KRVx_PXHMapTileRequestHeader>
KRVSpotlightTileService::tileRequestHeaderForFetchType(
    int32_t fetchType, const std::vector<std::shared_ptr<KRVTileRequest>>& requests) {
  auto header = KRVVectorMapTileService::tileRequestHeaderForFetchType(fetchType, requests);
  // The setter's flag and the vector-maps parameter are OR-ed, so either one can switch option 13
  // off. Without client parameters or without a vector-maps group, the setter's flag alone
  // decides.
  bool disabled = stylerDisabled_;
  if (clientParameters()) {
    auto vectorMaps = clientParameters()->vectorMapsParams();
    disabled = disabled || (vectorMaps && vectorMaps->disableSpotlightRumbowStyler());
  }
  if (!disabled) header->tileOptionArray()->addInt32(13);
  return header;
}

std::shared_ptr<KRVTile> KRVSpotlightTileService::decodeTileFromTileData(
    const platform::Data& data, std::shared_ptr<const KRVx_PBGeneratedMessage> tileProto,
    bool isTileStoreData, const std::shared_ptr<const KRVTileCoords>& coords,
    int64_t validationTime) {
  auto decoded =
      std::dynamic_pointer_cast<KRVVectorTile>(KRVVectorMapTileService::decodeTileFromTileData(
          data, std::move(tileProto), isTileStoreData, coords, validationTime));
  // A failed parent decode, or a tile that is not a vector tile, yields null instead of a diff
  // conversion.
  return decoded ? KRVVectorTile::tileFromDiffTileAdds(*decoded) : nullptr;
}

std::shared_ptr<KRVx_PXHMapTileRequestProto> KRVSpotlightTileService::spotlightMapTileRequest() {
  auto message = KRVx_PXHMapTileRequestProto::message();
  // The one tile is the root tile at 0/0/0, passed with -1.
  message->mapTileArray()->addObject(tileRequestTileProtoForTileCoords(KRVTileCoords(0, 0, 0), -1));
  // An empty request list is passed because the single tile is already in the message.
  message->setHeader(tileRequestHeaderForFetchType(kFetchTypeOnScreen, {}));
  return message;
}
