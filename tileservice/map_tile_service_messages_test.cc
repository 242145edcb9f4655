// The request-108 messages the map tile services build, and the coordinates they read back.

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/system_clock.h"
#include "platform/foundation/run_loop.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/search_params.pb.h"
#include "proto/messages/spotlight_description.pb.h"
#include "proto/messages/styler_description.pb.h"
#include "proto/pb_mutable_array.h"
#include "tiles/zoom_table_quad_tree.h"
#include "tileservice/image_map_tile_service.h"
#include "tileservice/spotlight_tile_service.h"
#include "tileservice/styled_vector_map_tile_service.h"
#include "tileservice/vector_map_tile_service.h"

namespace {

// The two values the vector services read of the style table service.
class StyleTableState : public KRVStyleTableServiceProtocol {
 public:
  // The two fields are public so a test or subcase can change what the service reads between
  // builds; the defaults (enabled, epoch 12) are what the vector test expects in the header.
  bool enabled() const override { return enabled_; }
  int32_t activeEpoch() const override { return epoch_; }
  std::atomic<bool> enabled_ = true;
  std::atomic<int32_t> epoch_ = 12;
};

// Copies an int32 message array into a vector so whole lists can be compared in one check.
std::vector<int32_t> Ints(const std::shared_ptr<KRVx_PBMutableArray>& array) {
  std::vector<int32_t> out;
  for (uint64_t i = 0; i < array->count(); ++i) out.push_back(array->int32AtIndex(i));
  return out;
}

// Wraps each coordinate in a request with no target, which is enough to build messages and batch
// responses.
std::vector<std::shared_ptr<KRVTileRequest>> Requests(
    std::initializer_list<std::shared_ptr<const KRVTileCoords>> coords) {
  std::vector<std::shared_ptr<KRVTileRequest>> requests;
  for (const auto& c : coords) {
    requests.push_back(
        std::make_shared<KRVTileRequest>(c, 1, std::weak_ptr<KRVTileServiceTarget>()));
  }
  return requests;
}

// Shorthand for coordinates, optionally with request parameters.
std::shared_ptr<const KRVTileCoords> At(int32_t zoom, int32_t x, int32_t y,
                                        KRVTileCoords::RequestParams params = nullptr) {
  return std::make_shared<const KRVTileCoords>(zoom, x, y, std::move(params));
}

}  // namespace

TEST_CASE("Vector batches ask for the vector options, global styles and the active epoch") {
  auto styles = std::make_shared<StyleTableState>();
  auto type = KRVTileTypeBase();
  REQUIRE(type->useGlobalStyles());
  auto service = KRVVectorMapTileService::create(nullptr, KRVSystemClock::create(), nullptr,
                                                 nullptr, 0, styles, 0, type);
  auto requests = Requests({At(14, 3, 4), At(14, 5, 6)});
  // Only the second request gets an epoch; the first keeps the default, which the message carries
  // as -1 below.
  requests[1]->setPerTileEpoch(77);

  auto message = std::static_pointer_cast<KRVx_PXHMapTileRequestProto>(
      service->requestProtoBufForTileRequests(requests, 12));
  auto header = message->header();
  CHECK(header->tileSize() == 256);
  CHECK(Ints(header->tileFormatArray()) == std::vector<int32_t>{0, 16});
  std::vector<int32_t> options = {4, 5};
  // The overdraw option appears only for types that request it, so the expected list follows the
  // type rather than a fixed list.
  if (type->requestsOverdraw()) options.push_back(10);
  for (int32_t o : {6, 9, 8, 12, 21, 11, 18, 17}) options.push_back(o);
  CHECK(Ints(header->tileOptionArray()) == options);
  CHECK(header->fetchType() == 12);
  CHECK(header->textSize() == 1);
  CHECK(header->setEnable3DBuildingMeshes());
  // 12 is the active epoch of StyleTableState, sent because global styles are enabled.
  CHECK(header->paintEpoch() == 12);
  REQUIRE(message->mapTileArray_Count() == 2);
  auto second =
      std::static_pointer_cast<KRVx_PXHMapTileProto>(message->mapTileArray()->objectAtIndex(1));
  CHECK(second->zoomLevel() == 14);
  CHECK(second->tileIndexX() == 5);
  CHECK(second->tileIndexY() == 6);
  CHECK(second->pertileEpoch() == 77);
  CHECK(second->tileType() == type->mapTileType());
  // The legend set is added only while global styles are enabled, as the first subcase shows.
  CHECK(second->legendSet() == "Roadmap");
  auto first =
      std::static_pointer_cast<KRVx_PXHMapTileProto>(message->mapTileArray()->objectAtIndex(0));
  CHECK(first->hasPertileEpoch());
  CHECK(first->pertileEpoch() == -1);

  // doctest reruns the whole test case for each subcase, so the service and styles start fresh and
  // only this change differs.
  SUBCASE("without global styles: no option 17, no epoch, no legend set") {
    styles->enabled_ = false;
    auto plain = std::static_pointer_cast<KRVx_PXHMapTileRequestProto>(
        service->requestProtoBufForTileRequests(requests, 1));
    auto plainOptions = Ints(plain->header()->tileOptionArray());
    CHECK(std::count(plainOptions.begin(), plainOptions.end(), 17) == 0);
    CHECK_FALSE(plain->header()->hasPaintEpoch());
    auto tile =
        std::static_pointer_cast<KRVx_PXHMapTileProto>(plain->mapTileArray()->objectAtIndex(0));
    CHECK_FALSE(tile->hasLegendSet());
  }
  // A zero epoch is treated as none, so the header carries no paint epoch at all.
  SUBCASE("an active epoch of 0 is not sent") {
    styles->epoch_ = 0;
    auto noEpoch = std::static_pointer_cast<KRVx_PXHMapTileRequestProto>(
        service->requestProtoBufForTileRequests(requests, 1));
    CHECK_FALSE(noEpoch->header()->hasPaintEpoch());
  }
}

TEST_CASE("Image batches use edge 256, their formats and the full-copyright option") {
  auto type = KRVTileTypeSatellite();
  auto service =
      KRVImageMapTileService::create(nullptr, KRVSystemClock::create(), nullptr, nullptr, 0,
                                     KRVBRAIDTileService::kFlagFullCopyrights, type, 3);
  auto message = std::static_pointer_cast<KRVx_PXHMapTileRequestProto>(
      service->requestProtoBufForTileRequests(Requests({At(10, 1, 2)}), 1));
  CHECK(message->header()->tileSize() == 256);
  CHECK(Ints(message->header()->tileFormatArray()) == std::vector<int32_t>{0, 2, 3, 5});
  // 0 is appended after the base options because of kFlagFullCopyrights.
  CHECK(Ints(message->header()->tileOptionArray()) == std::vector<int32_t>{4, 5, 0});
  CHECK(message->header()->textSize() == 3);
  auto tile =
      std::static_pointer_cast<KRVx_PXHMapTileProto>(message->mapTileArray()->objectAtIndex(0));
  // Edge 256 gives a shift of 1, so the zoom-10 request goes out as zoom 11.
  CHECK(tile->zoomLevel() == 11);
  CHECK(service->zoomShift() == 1);
}

TEST_CASE("Request parameters travel in the tile message and must come back to match") {
  auto description = KRVx_KRVLSpotlightDescription::message();
  description->searchParams()->setQuery("Lyon");
  description->searchParams()->setIsDense(true);
  auto params = std::make_shared<const platform::Value::Dictionary>(platform::Value::Dictionary{
      {kKRVMapTileServiceCoordsIndoorLevelID, platform::Value("level-2")},
      {kKRVMapTileServiceCoordsSpotlightDescription, platform::Value(description->data())},
      {kKRVMapTileServiceCoordsTransitVehicleTypeIDs,
       platform::Value(
           platform::Value::Array{platform::Value(int64_t{3}), platform::Value(int64_t{9})})},
  });
  auto coords = At(12, 7, 8, params);
  // Zoom shift 0 and epoch -1 keep the zoom at 12 and isolate the parameter copying.
  auto tile = KRVMapTileService::tileRequestTileProto(*coords, -1, 0, *KRVTileTypeBase());
  CHECK(tile->indoorLevelId() == "level-2");
  CHECK(Ints(tile->transitVehicleTypeIdArray()) == std::vector<int32_t>{3, 9});
  REQUIRE(tile->hasSpotlightDescription());
  CHECK(tile->spotlightDescription()->searchParams()->query() == "Lyon");
  // Keys the message has no field for stay behind.
  auto withOther = std::make_shared<platform::Value::Dictionary>(*params);
  (*withOther)["someOtherKey"] = platform::Value("ignored");
  // The extra key changes nothing, so the serialized bytes of both tile messages are equal.
  auto other =
      KRVMapTileService::tileRequestTileProto(*At(12, 7, 8, withOther), -1, 0, *KRVTileTypeBase());
  CHECK(other->data() == tile->data());

  auto wire = KRVMapTileService::tileCoordsFromTileProto(*tile);
  REQUIRE(wire->requestParams());
  // The round trip gives back exactly the dictionary sent: indoor level, description bytes and
  // transit ids.
  CHECK(*wire->requestParams() == *params);

  // Both requests share zoom 12 and tile (7, 8) and differ only in parameters, so matching must go
  // by the parameters too.
  auto requests = Requests({At(12, 7, 8), coords});
  KRVTileBatchResponse batch("base", 0, requests);
  size_t index = 99;
  // index is preset to 99 to show the call overwrites it with the matched position, 1.
  CHECK(batch.tileRequestForWireTileCoords(*wire, &index) == requests[1]);
  CHECK(index == 1);
  // Without the parameters the entry is the other request's; at another zoom nobody's.
  auto bare = KRVMapTileService::tileRequestTileProto(*At(12, 7, 8), -1, 0, *KRVTileTypeBase());
  // Without an index pointer the call only returns the match.
  CHECK(batch.tileRequestForWireTileCoords(*KRVMapTileService::tileCoordsFromTileProto(*bare)) ==
        requests[0]);
  CHECK_FALSE(batch.tileRequestForWireTileCoords(*At(13, 7, 8)));
  // Description bytes that are no message send no description.
  auto garbled = std::make_shared<const platform::Value::Dictionary>(platform::Value::Dictionary{
      {kKRVMapTileServiceCoordsSpotlightDescription,
       platform::Value(platform::Data::fromString("\xff\xff\xff"))}});
  // The description is parsed before it is copied, so bytes that fail to parse leave the field
  // unset.
  CHECK_FALSE(KRVMapTileService::tileRequestTileProto(*At(12, 7, 8, garbled), -1, 0,
                                                      *KRVTileTypeSpotlight())
                  ->hasSpotlightDescription());
  // An empty transit array counts as no parameter.
  bare->setTransitVehicleTypeIdArray(
      KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeInt32));
  CHECK_FALSE(KRVMapTileService::tileCoordsFromTileProto(*bare)->requestParams());
}

TEST_CASE("Styled batches carry their paint description and drop global styles with a style") {
  auto styles = std::make_shared<StyleTableState>();
  auto type = KRVTileTypeBase();
  auto requests = Requests({At(14, 3, 4)});
  // Builds a fresh styled service for each map style, using the same styles state and request.
  auto build = [&](std::optional<std::string> mapStyle) {
    auto service =
        KRVStyledVectorMapTileService::create(nullptr, KRVSystemClock::create(), nullptr, nullptr,
                                              0, styles, 0, type, std::move(mapStyle));
    return std::static_pointer_cast<KRVx_PXHMapTileRequestProto>(
        service->requestProtoBufForTileRequests(requests, 1));
  };
  // Requires exactly one paint description and collects each styler's type with its first
  // parameter as "key=value".
  auto stylers = [](const KRVx_PXHMapTileRequestProto& message) {
    std::vector<std::pair<int32_t, std::string>> out;
    REQUIRE(message.paintDescriptionArray_Count() == 1);
    auto paint = std::static_pointer_cast<KRVx_PXHMapTilePaintDescriptionProto>(
        message.paintDescriptionArray()->objectAtIndex(0));
    for (const auto& object : paint->stylerDescriptionArray()->objects()) {
      const auto& styler = static_cast<const KRVx_TVBStylerDescription&>(*object);
      auto parameter = std::static_pointer_cast<KRVx_TVBStylerDescription_Parameter>(
          styler.paramArray()->objectAtIndex(0));
      out.emplace_back(styler.type(), parameter->key() + "=" + parameter->value());
    }
    return out;
  };

  // With a map style, global-styles option 17 is dropped, option 18 appears once, and the paint
  // epoch is sent as 0 rather than the table's 12.
  auto styled = build("s.t:roads|p.c:#ff0000");
  auto options = Ints(styled->header()->tileOptionArray());
  CHECK(std::count(options.begin(), options.end(), 17) == 0);
  CHECK(std::count(options.begin(), options.end(), 18) == 1);
  CHECK(styled->header()->hasPaintEpoch());
  CHECK(styled->header()->paintEpoch() == 0);
  auto tile =
      std::static_pointer_cast<KRVx_PXHMapTileProto>(styled->mapTileArray()->objectAtIndex(0));
  // The tile points at paint description 0, the only one in the message.
  CHECK(tile->hasPaintDescriptionIndex());
  CHECK(tile->paintDescriptionIndex() == 0);
  CHECK(stylers(*styled) == std::vector<std::pair<int32_t, std::string>>{
                                {37, "deftmaps="}, {26, "styles=s.t:roads|p.c:#ff0000"}});

  // Without a map style, option 17 and the table's epoch 12 come back, and only the first styler
  // remains.
  auto plain = build(std::nullopt);
  auto plainOptions = Ints(plain->header()->tileOptionArray());
  CHECK(std::count(plainOptions.begin(), plainOptions.end(), 17) == 1);
  CHECK(plain->header()->paintEpoch() == 12);
  CHECK(stylers(*plain) == std::vector<std::pair<int32_t, std::string>>{{37, "deftmaps="}});
}

TEST_CASE("Spotlight batches add option 13 unless switched off") {
  auto service = KRVSpotlightTileService::create(nullptr, KRVSystemClock::create(), nullptr,
                                                 nullptr, 0, nullptr, 0, KRVTileTypeSpotlight());
  // The spotlight request is a single tile at zoom 0, (0, 0), with fetch type 1 and epoch -1.
  auto message = service->spotlightMapTileRequest();
  CHECK(Ints(message->header()->tileOptionArray()).back() == 13);
  CHECK(message->header()->fetchType() == 1);
  REQUIRE(message->mapTileArray_Count() == 1);
  auto tile =
      std::static_pointer_cast<KRVx_PXHMapTileProto>(message->mapTileArray()->objectAtIndex(0));
  CHECK(tile->zoomLevel() == 0);
  CHECK(tile->tileIndexX() == 0);
  CHECK(tile->tileIndexY() == 0);
  CHECK(tile->pertileEpoch() == -1);

  // Once disabled, the spotlight styler option 13 is left out of the options.
  service->setSpotlightStylerDisabled(true);
  auto options = Ints(service->spotlightMapTileRequest()->header()->tileOptionArray());
  CHECK(std::count(options.begin(), options.end(), 13) == 0);
}

namespace {

// A zoom progression: every type's multi-zoom styles at zooms 0, 2, 4, 6, 8 everywhere, and
// 3…6 inside the zoom-5 region (9, 11).
std::shared_ptr<KRVZoomTableQuadTree> ZoomProgression() {
  // Both mappings tag their region with the tile flags of the base type's multi-zoom styles type.
  const int32_t styles =
      static_cast<int32_t>(KRVTileTypeBase()->multiZoomStylesTileType()->tileFlags());
  auto mapping = [&](std::initializer_list<int32_t> zooms, int32_t minActive, int32_t maxCamera,
                     int32_t zoom, int32_t x, int32_t y) {
    auto region = std::make_shared<KRVx_PXHQleTileProto>();
    region->setZoomLevel(zoom);
    region->setTileIndexX(x);
    region->setTileIndexY(y);
    region->setTileFlagsArray(KRVx_PBMutableArray::arrayWithInt32s({styles}));
    auto m = std::make_shared<KRVx_PXHRegionalZoomMappingProto>();
    // An empty zoom list leaves the tile zoom array unset rather than empty.
    if (zooms.size() > 0) m->setTileZoomArray(KRVx_PBMutableArray::arrayWithInt32s(zooms));
    m->setMinActiveCameraZoom(minActive);
    m->setNumTileZoomsPerCameraZoom(1);
    m->setMaxCameraZoom(maxCamera);
    m->regionArray()->addObject(region);
    return m;
  };
  KRVx_PXHTileZoomProgressionProto proto;
  // Global mapping: style zooms 0, 2, 4, 6, 8 for camera zooms 0 to 21 over the whole world.
  proto.zoomMappingArray()->addObject(mapping({0, 2, 4, 6, 8}, 0, 21, 0, 0, 0));
  // Regional mapping with no style zooms, camera zooms 3 to 6, covering zoom-5 tile (9, 11).
  proto.zoomMappingArray()->addObject(mapping({}, 3, 6, 5, 9, 11));
  proto.setContainsFullBaseZoomTable(true);
  return KRVZoomTableQuadTree::quadTreeWithProto(&proto);
}

}  // namespace

TEST_CASE("Multi-zoom vector batches ask for the zooms up to the next style zoom") {
  auto type = KRVTileTypeBase();
  REQUIRE(type->wantsMultiZoomStyles());
  auto service = KRVVectorMapTileService::create(nullptr, KRVSystemClock::create(), nullptr,
                                                 nullptr, 0, nullptr, 0, type);
  auto additional = [&](int32_t zoom) {
    auto message = std::static_pointer_cast<KRVx_PXHMapTileRequestProto>(
        service->requestProtoBufForTileRequests(Requests({At(zoom, 0, 0)}), 1));
    return Ints(message->header()->zoomForAdditionalStyleTableArray());
  };
  // Before a zoom table is set, no additional style zooms are requested.
  CHECK(additional(4).empty());  // no progression known yet
  auto tree = ZoomProgression();
  REQUIRE(tree);
  service->setZoomTableQuadTree(tree);
  // From zoom 4 the next style zoom is 6, so the batch asks for 5 and 6.
  CHECK(additional(4) == std::vector<int32_t>{5, 6});
  // From zoom 8 there is no further style zoom, so it asks for every zoom up to the camera
  // maximum: 9 through 21, 13 zooms.
  CHECK(additional(8).size() == 13);  // 9 … 21: no further style zoom

  // Batches split where the zoom table changes, and always between zooms.
  auto batch = Requests({At(5, 0, 0)});
  // (5, 1, 1) lies outside the regional mapping and joins the batch; (5, 9, 11) is the region's
  // own tile and is refused; zoom 6 is refused by the same-zoom rule.
  CHECK(service->canIncludeTileCoords(*At(5, 1, 1), batch));
  CHECK_FALSE(service->canIncludeTileCoords(*At(5, 9, 11), batch));
  CHECK_FALSE(service->canIncludeTileCoords(*At(6, 0, 0), batch));
}
