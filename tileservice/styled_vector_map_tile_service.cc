/*
 * Builds map tile requests for vector tiles that an optional map style string paints. The
 * constructor is private, so instances come from create, which passes every argument to
 * makeStarted; the base service gets everything except the style, which stays here.
 * requestProtoBufForTileRequests adds one tile message per request and takes the header from the
 * base class. It then adds a single paint description that every tile points to by index 0.
 */
#include "tileservice/styled_vector_map_tile_service.h"

#include "proto/messages/styler_description.pb.h"
#include "proto/pb_mutable_array.h"

KRVStyledVectorMapTileService::KRVStyledVectorMapTileService(
    std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
    std::shared_ptr<KRVTileDataCache> tileDataCache,
    std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
    std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService, uint32_t serviceFlags,
    std::shared_ptr<KRVTileType> tileType, std::optional<std::string> mapStyle,
    std::shared_ptr<KRVCoreClientParameters> clientParameters)
    : KRVVectorMapTileService(std::move(connection), std::move(timingClock),
                              std::move(tileDataCache), std::move(offlineTileDataCache),
                              memCacheSize, std::move(styleTableService), serviceFlags,
                              std::move(tileType), std::move(clientParameters)),
      mapStyle_(std::move(mapStyle)) {}

std::shared_ptr<KRVStyledVectorMapTileService> KRVStyledVectorMapTileService::create(
    std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
    std::shared_ptr<KRVTileDataCache> tileDataCache,
    std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
    std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService, uint32_t serviceFlags,
    std::shared_ptr<KRVTileType> tileType, std::optional<std::string> mapStyle,
    std::shared_ptr<KRVCoreClientParameters> clientParameters) {
  return makeStarted<KRVStyledVectorMapTileService>(
      std::move(connection), std::move(timingClock), std::move(tileDataCache),
      std::move(offlineTileDataCache), memCacheSize, std::move(styleTableService), serviceFlags,
      std::move(tileType), std::move(mapStyle), std::move(clientParameters));
}

namespace {

// Builds one styler description with the given type and exactly one parameter; the parameter's
// value is set only when one is given, so a null value leaves it unset.
std::shared_ptr<KRVx_TVBStylerDescription> Styler(int32_t type, const std::string& key,
                                                  const std::optional<std::string>& value) {
  auto styler = KRVx_TVBStylerDescription::message();
  styler->setType(static_cast<KRVx_TVBStylerDescription_StylerType>(type));
  auto parameter = KRVx_TVBStylerDescription_Parameter::message();
  parameter->setKey(key);
  if (value) parameter->setValue(*value);
  styler->paramArray()->addObject(parameter);
  return styler;
}

}  // namespace

KRVx_PBMessagePtr KRVStyledVectorMapTileService::requestProtoBufForTileRequests(
    const std::vector<std::shared_ptr<KRVTileRequest>>& requests, int32_t fetchType) {
  auto message = KRVx_PXHMapTileRequestProto::message();
  for (const auto& request : requests) {
    auto tile = tileRequestTileProtoForTileCoords(*request->tileCoords(), request->perTileEpoch());
    // Index 0 refers to the only paint description, which is appended below, so all tiles in the
    // batch share it.
    tile->setPaintDescriptionIndex(0);
    message->mapTileArray()->addObject(tile);
  }
  auto header = tileRequestHeaderForFetchType(fetchType, requests);
  // The option array is rebuilt rather than edited: values are copied in order and every 17 is
  // skipped, so [3, 17, 22] becomes [3, 22].
  if (mapStyle_) {
    // The style string paints the tiles: no global style tables.
    auto options = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeInt32);
    const auto& old = *header->tileOptionArray();
    for (uint64_t i = 0; i < old.count(); ++i) {
      if (old.int32AtIndex(i) != 17) options->addInt32(old.int32AtIndex(i));
    }
    header->setTileOptionArray(options);
    header->setPaintEpoch(0);
  }
  message->setHeader(header);
  auto paint = KRVx_PXHMapTilePaintDescriptionProto::message();
  // The type 37 styler is always present; a second styler carrying the style string is added only
  // when mapStyle_ holds one.
  paint->stylerDescriptionArray()->addObject(Styler(37, "deftmaps", std::nullopt));
  if (mapStyle_) paint->stylerDescriptionArray()->addObject(Styler(26, "styles", mapStyle_));
  message->paintDescriptionArray()->addObject(paint);
  return message;
}
