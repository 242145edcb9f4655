// An indoor tile observer on a map view over the real service graph, fed on loopback by the
// demo's map server with a made-up building: the buildings and levels the indoor state reports,
// the footprint's point tests, and the indoor tile of a level fetched with its parameters.

#include <doctest/doctest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "indoor/indoor_state.h"
#include "indoor/indoor_tile_observer.h"
#include "mapview/map_view.h"
#include "mapview/style_table_service_source.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "model/point_2d.h"
#include "platform/foundation/value.h"
#include "proto/pb_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tiles/area.h"
#include "tiles/point_of_interest.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tileservice/tile_service_registry.h"
#include "tileservice/tile_crypt_cipher.h"
#include "tileservice/tile_service_test_support.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace {

using krvcore::model::Point2D;

// The test's own point-in-polygon: crossings of a ray to the east with the polygon's edges.
bool InPolygon(const std::vector<Point2D>& polygon, Point2D p) {
  // Ray casting: each edge whose ends lie on opposite sides of p's latitude line is crossed by the
  // eastward ray when p lies west of the crossing point, and every such crossing flips the parity.
  // The strict ">" on y counts a vertex lying on the ray once. Example: for the unit square and p
  // = (0.5, 0.5), only the edge at x = 1 lies east of p, so the result is inside.
  bool inside = false;
  // j starts at the last vertex, so the closing edge from the last point back to the first is
  // tested as well.
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point2D a = polygon[i], b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y)) {
      // This is the x where the edge meets the horizontal line through p, found by linear
      // interpolation along the edge. The operands are widened to double before the product and
      // the division.
      const double x = a.x + double(p.y - a.y) * double(b.x - a.x) / double(b.y - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

// The fixture centres a map on the hall at zoom 17 and attaches an indoor tile observer to the
// map's tile provider. Tiles that reach the map are then also reported to `state`, which the tests
// read.
struct IndoorMap {
  static constexpr double kSize = 320;
  // hall is declared before graph, so it is already built when graph's initializer passes it to
  // IslandWithBuildings. Moving it below graph would hand over an unbuilt object.
  const tile_maker::IndoorBuilding hall = tile_maker::TestHall();

  IndoorMap() {
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame(
        {0, 0, kSize, kSize},
        KRVCameraPosition::cameraWithLatitude((hall.south + hall.north) / 2,
                                              (hall.west + hall.east) / 2, 17.0f));
    REQUIRE(map);
    window->addSubview(map);
    window->makeKeyAndVisible();
    auto registry = graph.services->tileServiceRegistry();
    // The observer is wired to the fixture's own state and to the graph's tile services, tile
    // request coordinator and style table service. The lambda keeps its own copy of the registry
    // pointer instead of going through graph.services on each call.
    observer = KRVIndoorTileObserver::create(
        state,
        [registry](const std::shared_ptr<KRVTileType>& type) {
          return registry->tileServiceForTileType(type);
        },
        graph.services->tileRequestCoordinator(),
        std::make_shared<KRVStyleTableServiceSource>(graph.services->styleTableService()));
    tiles()->addTileObserver(observer);
  }
  // The destructor body runs before any member is destroyed, so the observer comes off the
  // provider while the map still exists.
  ~IndoorMap() { tiles()->removeTileObserver(observer); }

  std::shared_ptr<KRVTilesEntityProvider> tiles() const {
    // The unchecked static_pointer_cast relies on the map view's tiles provider being a
    // KRVTilesEntityProvider.
    return std::static_pointer_cast<KRVTilesEntityProvider>(
        map->mapView()->tilesEntityProvider());
  }

  bool runUntil(const std::function<bool()>& condition) { return graph.runUntil(condition); }

  end_to_end::MapServerGraph graph{tile_maker::IslandWithBuildings({hall})};
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, kSize, kSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<KRVIndoorState> state = KRVIndoorState::create();
  std::shared_ptr<KRVIndoorTileObserver> observer;
};

}  // namespace

TEST_CASE_FIXTURE(IndoorMap, "The indoor state follows a served building") {
  // The building is visible with its first tile; its footprint is whole once every tile it
  // touches is in: the corners of the hall are inside then.
  REQUIRE(runUntil([&] {
    // The building appears with its first tile, but its footprint grows as more tiles arrive. The
    // test waits until all four corners, moved 1e-5 degrees inward off the edges, fall inside the
    // bounds of the first visible building.
    const auto visible = state->visibleBuildings();
    if (visible.empty()) return false;
    for (double lat : {hall.south + 1e-5, hall.north - 1e-5}) {
      for (double lng : {hall.west + 1e-5, hall.east - 1e-5}) {
        const Point2D corner = Point2D::MakeWithLatLong(lat, lng);
        if (!visible[0]->bounds().containsPoint(&corner)) return false;
      }
    }
    return true;
  }));
  const auto buildings = state->visibleBuildings();
  REQUIRE(buildings.size() == 1);
  const auto& building = *buildings[0];
  // The building, its levels, their names and elevations, and the default level index must match
  // the hall definition served by the map server.
  CHECK(building.indoorID()->ServerString() == hall.id);
  REQUIRE(building.levels().size() == hall.levels.size());
  for (size_t i = 0; i < hall.levels.size(); ++i) {
    CAPTURE(i);
    const auto& level = *building.levels()[i];
    CHECK(level.indoorID()->ServerString() == hall.levels[i].id);
    CHECK(level.shortName() == hall.levels[i].shortName);
    CHECK(level.name() == hall.levels[i].name);
    CHECK(level.relativeElevation() == hall.levels[i].numberE3);
  }
  CHECK(building.defaultLevelIndex() == static_cast<size_t>(hall.defaultLevelIndex));
  // No level has been chosen in this test, so the active level is expected to be the default one.
  const auto active = state->activeLevelIDForBuilding(building);
  CHECK(active.ServerString() == hall.levels[hall.defaultLevelIndex].id);

  SUBCASE("the footprint answers point tests as the outline does") {
    const std::vector<Point2D> outline{Point2D::MakeWithLatLong(hall.south, hall.west),
                                       Point2D::MakeWithLatLong(hall.south, hall.east),
                                       Point2D::MakeWithLatLong(hall.north, hall.east),
                                       Point2D::MakeWithLatLong(hall.north, hall.west)};
    // A grid over the hall and around it, off its edges (where the tile's rounding decides).
    int inside = 0, outside = 0;
    // The grid has cells one tenth of the hall wide, sampled at cell centres over indexes -3 to
    // 13. Indexes 0 to 9 fall inside, for example row 9 at 0.95 of the height, and -1 at -0.05
    // falls outside. No sample lands on an edge. That gives 10 × 10 = 100 inside and 289 - 100 =
    // 189 outside.
    for (int row = -3; row <= 13; ++row) {
      for (int column = -3; column <= 13; ++column) {
        const double lat = hall.south + (hall.north - hall.south) * (row + 0.5) / 10;
        const double lng = hall.west + (hall.east - hall.west) * (column + 0.5) / 10;
        const Point2D p = Point2D::MakeWithLatLong(lat, lng);
        const bool expected = InPolygon(outline, p);
        CAPTURE(lat);
        CAPTURE(lng);
        CHECK(building.bounds().containsPoint(&p) == expected);
        (expected ? inside : outside)++;
      }
    }
    CHECK(inside == 100);
    CHECK(outside > 100);
  }

  SUBCASE("a level's indoor tile, fetched with the level's parameters, holds its background") {
    // The third level is used both for the request and for the expected name and level ID below.
    const auto& level = *building.levels()[2];
    const Point2D center = Point2D::MakeWithLatLong((hall.south + hall.north) / 2,
                                                    (hall.west + hall.east) / 2);
    // These are the zoom-17 tile coordinates around the hall's centre, carrying the level's
    // request parameters so that the indoor service asks for that level.
    auto coords = KRVTileCoords::coordsContainingZoom(17, center)
                      ->coordsWithRequestParams(level.requestParams());
    auto service = graph.services->tileServiceRegistry()->tileServiceForTileType(KRVTileTypeIndoor());
    REQUIRE(service);
    auto recorder = std::make_shared<tileservice_test::Recorder>();
    // The recorder collects what the service delivers, and the wait lasts until it reports the
    // request finished.
    service->requestTile(coords, recorder);
    REQUIRE(runUntil([&] { return recorder->finished(); }));
    auto tile = std::dynamic_pointer_cast<KRVVectorTile>(recorder->finalTile());
    REQUIRE(tile);
    int backgrounds = 0;
    std::string poi;
    // Each area flagged as a level background is counted, and its triangles must cover the centre
    // point. The label of the point of interest (the last one seen) must read the level's name.
    for (const auto& feature : tile->features()) {
      if (feature->type() == KRVFeatureTypeArea) {
        const auto& area = static_cast<const KRVArea&>(*feature);
        if (area.attributes() & KRVArea::kAttributeIndoorLevelBackground) {
          ++backgrounds;
          REQUIRE(area.triangleList());
          bool covers = false;
          for (const auto& triangle : area.triangleList()->triangles()) {
            covers = covers || triangle.ContainsPoint(center);
          }
          CHECK(covers);
        }
      }
      if (feature->type() == KRVFeatureTypePointOfInterest) {
        poi = static_cast<const KRVPointOfInterest&>(*feature).primaryLabelGroup().text();
      }
    }
    CHECK(backgrounds == 1);
    CHECK(poi == hall.levels[2].name);

    // The request named the level, and the server's tile for it holds the level's background
    // as protobufjs reads it: a check of the bytes independent of the reader under test.
    const std::string requested = "/" + std::to_string(coords->x()) + "/" +
                                  std::to_string(coords->y()) + " level " + hall.levels[2].id;
    bool named = false;
    for (const auto& line : graph.maps.log()) named = named || line.find(requested) != line.npos;
    CHECK(named);
    const int32_t indoorType = static_cast<int32_t>(KRVTileTypeIndoor()->mapTileType());
    // The payload is taken straight from the server and then descrambled, raw-inflated and decoded
    // in the test. The protobufjs reader checks the same bytes independently of the client's tile
    // reader.
    const std::string payload = graph.maps.indoorTilePayload(
        17, coords->x(), coords->y(), hall.levels[2].id,
        map_server::MapServer::editionForTileType(indoorType));
    auto descrambled = KRVTileCryptCipher().descrambledData(platform::Data::fromString(payload), 0);
    REQUIRE(descrambled);
    const std::optional<std::string> inflated = tileservice_test::ZlibRawInflate(*descrambled);
    REQUIRE(inflated);
    bool ok = false;
    const std::string json = PBTestRunMessageCheck(
        "decode", "krv.tvbc.ClientVectorTile", platform::Data::fromString(*inflated).hexString(),
        &ok,
        "proto/messages/client_vector_tile.proto proto/messages/client_vector_tile_extensions.proto");
    REQUIRE_MESSAGE(ok, json);
    auto message = platform::Value::fromJSON(json);
    REQUIRE(message.has_value());
    int decodedBackgrounds = 0;
    // If areaGroup or areaOp is missing, asArray yields null, the count stays at zero and the
    // check below fails.
    if (const auto* ops = (*message)["areaGroup"]["areaOp"].asArray()) {
      for (const auto& op : *ops) {
        decodedBackgrounds += op[".krv.tvbc.isIndoorLevelBackground"].boolValue() ? 1 : 0;
      }
    }
    CHECK(decodedBackgrounds == 1);
  }
}
