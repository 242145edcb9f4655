/*
 * Builds the request-108 message for a batch of tile requests and maps the server's reply back
 * onto those requests. requestProtoBufForTileRequests asks the virtual
 * tileRequestTileProtoForTileCoords for one tile message per request and
 * tileRequestHeaderForFetchType for one header; both use the settings fixed in the constructor.
 * processResponseProto checks the reply header, updates the data version, reads each entry's
 * echoed coordinates with tileCoordsFromTileProto to find its request in the batch, decodes the
 * entry's bytes, and then completes the requests the reply left out. Matching only works if
 * tileRequestTileProto and tileCoordsFromTileProto stay mirror images for every request parameter.
 */
#include "tileservice/map_tile_service.h"

#include "base/display_info.h"
#include "base/internal_report.h"
#include "base/system_clock.h"
#include "proto/messages/spotlight_description.pb.h"
#include "proto/pb_mutable_array.h"

// Screen density is read once here, so later display changes do not reach this service's headers.
// The zoom shift comes from the edge length only when needsZoomShift is set: an edge of 256 gives
// 1, so an image tile at zoom 14 is requested as zoom 15.
KRVMapTileService::KRVMapTileService(std::shared_ptr<KRVBRAIDConnection> connection,
                                     std::shared_ptr<KRVTimingClock> timingClock,
                                     std::shared_ptr<KRVTileDataCache> tileDataCache,
                                     std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache,
                                     uint64_t memCacheSize, uint32_t serviceFlags,
                                     std::shared_ptr<KRVTileType> tileType, uint32_t tileEdgeLength,
                                     std::vector<int32_t> tileFormats, int32_t textSize,
                                     bool needsZoomShift,
                                     std::shared_ptr<KRVCoreClientParameters> clientParameters)
    : KRVBRAIDTileService(std::move(connection), std::move(timingClock), std::move(tileDataCache),
                          std::move(offlineTileDataCache), memCacheSize, serviceFlags,
                          std::move(tileType), std::move(clientParameters)),
      tileEdgeLength_(tileEdgeLength),
      tileFormats_(std::move(tileFormats)),
      textSize_(textSize),
      screenDpi_(krvcore::system::DisplayInfo::ClientPropertiesScreenPixelDensity()),
      zoomShift_(needsZoomShift ? zoomShiftForTileEdgeLength(tileEdgeLength) : 0) {}

// Static so that subclasses and tests can build a header from explicit settings rather than from a
// service's members.
std::shared_ptr<KRVx_PXHMapTileRequestHeader> KRVMapTileService::tileRequestHeader(
    int32_t fetchType, const std::vector<int32_t>& tileFormats, uint32_t tileEdgeLength,
    int32_t textSize, int32_t screenDpi, uint32_t serviceFlags) {
  auto header = KRVx_PXHMapTileRequestHeader::message();
  header->setTileSize(tileEdgeLength);
  for (int32_t format : tileFormats) header->tileFormatArray()->addInt32(format);
  header->setTextSize(static_cast<KRVx_PXHMapTileRequestHeader_TextSize>(textSize));
  header->setFetchType(static_cast<KRVx_PXHMapTileRequestHeader_FetchType>(fetchType));
  header->setScreenPixelDensity(
      static_cast<KRVx_PXHClientPropertiesRequestProto_ScreenPixelDensity>(screenDpi));
  // The dpi ratio is sent only for a display scale above 1.0 and only when kFlagNoDisplayScale is
  // clear; otherwise the field stays unset.
  double scale = krvcore::system::DisplayInfo::DisplayScale();
  if (scale > 1.0 && !(serviceFlags & kFlagNoDisplayScale)) {
    header->setDpiRatio(static_cast<float>(scale));
  }
  // Options 4 and 5 always lead the list, and 0 follows only with kFlagFullCopyrights (the image
  // test expects {4, 5, 0}); subclasses append their own options after these.
  header->tileOptionArray()->addInt32(4);
  header->tileOptionArray()->addInt32(5);
  if (serviceFlags & kFlagFullCopyrights) header->tileOptionArray()->addInt32(0);
  return header;
}

// The zoom sent is the coordinates' zoom plus zoomShift, for example 10 + 1 = 11 for image tiles.
// Only the six known parameter keys are copied, each only when its value has the expected type;
// any other key, or a known key holding the wrong type, is skipped without error.
std::shared_ptr<KRVx_PXHMapTileProto> KRVMapTileService::tileRequestTileProto(
    const KRVTileCoords& coords, int32_t perTileEpoch, int32_t zoomShift,
    const KRVTileType& tileType) {
  auto tile = KRVx_PXHMapTileProto::message();
  tile->setTileType(static_cast<KRVx_PXHMapTileProto_TileTypeEnum>(tileType.mapTileType()));
  tile->setTileIndexX(coords.x());
  tile->setTileIndexY(coords.y());
  tile->setZoomLevel(coords.zoom() + zoomShift);
  tile->setTileVariant(tileType.tileVariant());
  if (const auto& params = coords.requestParams()) {
    for (const auto& [key, value] : *params) {
      if (key == kKRVMapTileServiceCoordsIndoorLevelID && value.isString()) {
        tile->setIndoorLevelId(value.stringValue());
      } else if (key == kKRVMapTileServiceCoordsSpotlightDescription && value.isData()) {
        // Bytes that do not parse send no description rather than a wrong one.
        std::optional<platform::Error> error;
        if (auto description =
                KRVx_KRVLSpotlightDescription::parseFromData(*value.asData(), &error)) {
          tile->setSpotlightDescription(description);
        }
      } else if (key == kKRVMapTileServiceCoordsSpotlightAdsToken && value.isString()) {
        tile->setSpotlightAdsToken(value.stringValue());
      } else if (key == kKRVMapTileServiceCoordsSpotlightID && value.isString()) {
        tile->setSpotlightId(value.stringValue());
      } else if (key == kKRVMapTileServiceCoordsHighlightID && value.isString()) {
        tile->setHighlightId(value.stringValue());
      } else if (key == kKRVMapTileServiceCoordsTransitVehicleTypeIDs && value.isArray()) {
        // Each id is cast to int32, so the wire holds only the low 32 bits of larger values.
        for (const auto& id : *value.asArray()) {
          tile->transitVehicleTypeIdArray()->addInt32(static_cast<int32_t>(id.intValue()));
        }
      }
    }
  }
  // Set on every tile, including -1, so the field is always present in the message.
  tile->setPertileEpoch(perTileEpoch);
  return tile;
}

// Rebuilds coordinates from an echoed tile message by the reverse of tileRequestTileProto. A field
// the message lacks adds no key, and an empty transit array adds none either, so coordinates with
// no parameters keep a null RequestParams and compare equal to request coordinates built without
// any.
std::shared_ptr<KRVTileCoords> KRVMapTileService::tileCoordsFromTileProto(
    const KRVx_PXHMapTileProto& tile) {
  platform::Value::Dictionary params;
  if (tile.hasIndoorLevelId()) params[kKRVMapTileServiceCoordsIndoorLevelID] = tile.indoorLevelId();
  if (tile.hasSpotlightDescription()) {
    // The description goes back in as its serialized bytes, the same form the request's parameters
    // hold it in.
    params[kKRVMapTileServiceCoordsSpotlightDescription] = tile.spotlightDescription()->data();
  }
  if (tile.hasSpotlightAdsToken()) {
    params[kKRVMapTileServiceCoordsSpotlightAdsToken] = tile.spotlightAdsToken();
  }
  if (tile.hasSpotlightId()) params[kKRVMapTileServiceCoordsSpotlightID] = tile.spotlightId();
  if (tile.hasHighlightId()) params[kKRVMapTileServiceCoordsHighlightID] = tile.highlightId();
  if (tile.transitVehicleTypeIdArray_Count() > 0) {
    platform::Value::Array ids;
    const auto& array = *tile.transitVehicleTypeIdArray();
    for (uint64_t i = 0; i < array.count(); ++i) ids.emplace_back(array.int32AtIndex(i));
    params[kKRVMapTileServiceCoordsTransitVehicleTypeIDs] = std::move(ids);
  }
  KRVTileCoords::RequestParams requestParams;
  if (!params.empty()) {
    requestParams = std::make_shared<const platform::Value::Dictionary>(std::move(params));
  }
  return std::make_shared<KRVTileCoords>(tile.zoomLevel(), tile.tileIndexX(), tile.tileIndexY(),
                                         std::move(requestParams));
}

// The request list is not used here; subclasses can read it to vary the header per batch.
std::shared_ptr<KRVx_PXHMapTileRequestHeader> KRVMapTileService::tileRequestHeaderForFetchType(
    int32_t fetchType, const std::vector<std::shared_ptr<KRVTileRequest>>& /*requests*/) {
  return tileRequestHeader(fetchType, tileFormats_, tileEdgeLength_, textSize_, screenDpi_,
                           serviceFlags());
}

std::shared_ptr<KRVx_PXHMapTileProto> KRVMapTileService::tileRequestTileProtoForTileCoords(
    const KRVTileCoords& coords, int32_t perTileEpoch) {
  return tileRequestTileProto(coords, perTileEpoch, zoomShift_, *serverTileType());
}

// Tile messages are appended in request order, so entry i of mapTileArray is requests[i]. The
// header is attached after all tiles are built.
KRVx_PBMessagePtr KRVMapTileService::requestProtoBufForTileRequests(
    const std::vector<std::shared_ptr<KRVTileRequest>>& requests, int32_t fetchType) {
  auto message = KRVx_PXHMapTileRequestProto::message();
  for (const auto& request : requests) {
    message->mapTileArray()->addObject(
        tileRequestTileProtoForTileCoords(*request->tileCoords(), request->perTileEpoch()));
  }
  message->setHeader(tileRequestHeaderForFetchType(fetchType, requests));
  return message;
}

// Passes the entry's bytes through unchanged; the header parameter is there for subclasses.
platform::Data KRVMapTileService::dataFromMapTileDataProto(
    const KRVx_PXHMapTileDataProto& entry, const KRVx_PXHMapTileResponseHeader& /*header*/) {
  return entry.tileData();
}

// An empty batch takes any coordinates; otherwise only coordinates with the first request's zoom
// may join, which keeps the single zoom shift valid for the whole batch.
bool KRVMapTileService::canIncludeTileCoords(
    const KRVTileCoords& coords, const std::vector<std::shared_ptr<KRVTileRequest>>& requests) {
  return requests.empty() || requests.front()->tileCoords()->zoom() == coords.zoom();
}

// Returns false, with no request completed, when the message is not a tile reply or the header's
// response code is not 0; the caller then fails the whole batch. Returns true otherwise, even if
// some entries failed to decode.
bool KRVMapTileService::processResponseProto(const KRVx_PBGeneratedMessage& message,
                                             KRVTileBatchResponse& batchResponse) {
  const auto* reply = dynamic_cast<const KRVx_PXHMapTileResponseProto*>(&message);
  if (!reply) return false;
  auto header = reply->header();
  // A reply with no header is read through an empty header message so the checks below need no
  // null test.
  if (!header) header = KRVx_PXHMapTileResponseHeader::message();
  if (header->responseCode() != 0) {
    KRV_REPORT_ERROR_INTERNAL("Request failed: %d", static_cast<int>(header->responseCode()));
    return false;
  }
  // A reply without an edition leaves the data version as it is.
  int32_t dataVersion = header->hasTileEdition() ? static_cast<int32_t>(header->tileEdition()) : -1;
  if (dataVersion != -1) updateDataVersion(dataVersion);

  // One timestamp for the whole reply, used as the validation time of every tile decoded from it.
  int64_t now = timingClock()->currentTimeMillis();
  bool unmatched = false;
  if (reply->mapTileArray_Count() > 0) {
    for (const auto& object : reply->mapTileArray()->objects()) {
      const auto& entry = static_cast<const KRVx_PXHMapTileDataProto&>(*object);
      // An entry without a tile message is matched through an empty one.
      auto tileProto = entry.mapTile() ? entry.mapTile() : KRVx_PXHMapTileProto::message();
      auto wireCoords = tileCoordsFromTileProto(*tileProto);
      size_t index = 0;
      // On a match, index receives the request's position in the batch so completeTileRequest can
      // find it.
      auto request = batchResponse.tileRequestForWireTileCoords(*wireCoords, &index);
      // The entry is skipped, but the flag stops the leftover pass below from reading the reply's
      // silence as "unchanged".
      if (!request) {
        unmatched = true;
        continue;
      }
      std::shared_ptr<KRVTile> tile;
      std::optional<platform::Data> data;
      // Bytes that fail their check were damaged on the way or by the server; a tile named
      // without bytes is one the server has nothing for.
      auto noTile = KRVTileResponse::failure();
      // With bytes, the entry is decoded and a decode failure is reported as damaged; the data is
      // kept so the response can store it. Without bytes, the subclass may supply a tile, and a
      // null result is a plain failure.
      if (entry.tileData().size() > 0) {
        data = dataFromMapTileDataProto(entry, *header);
        tile = tryDecodeTileFromTileData(*data, tileProto, false, request->tileCoords(), now);
        noTile = KRVTileResponse::damaged();
      } else {
        tile = emptyDecodedTileForRequest(*request);
      }
      batchResponse.completeTileRequest(
          index, tile ? KRVTileResponse::responseWithTile(tile, std::move(data)) : noTile);
    }
  }
  // A reply that names some tiles of the batch says the others are unchanged, unless it named
  // a tile nobody asked for (then the rest is not trusted and fails).
  if (!unmatched) {
    // Each request the reply did not name gets the subclass's empty tile or an empty response; in
    // the tests a service holding that tile then refreshes it, and one holding none fails the
    // request.
    for (const auto& request : batchResponse.tileRequestsWithoutResponses()) {
      auto tile = emptyDecodedTileForRequest(*request);
      batchResponse.completeRequest(
          *request,
          tile ? KRVTileResponse::responseWithTile(tile, std::nullopt) : KRVTileResponse::empty());
    }
  }
  return true;
}
