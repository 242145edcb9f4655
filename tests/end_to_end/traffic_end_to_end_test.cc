// Traffic over a map view fed by the demo's map server: the server's traffic lines (along the
// island's border and coast, coloured by their speed class) are inked where it put them while
// traffic is on, and nowhere once it is off; the traffic provider comes and goes with the flag
// and the map type.

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "mapview/gl_view_snapshot.h"
#include "mapview/map_view.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace traffic_end_to_end_cases {

namespace {

using end_to_end::Near;

constexpr double kTrafficSize = 320;
// The border runs along 3°E, the coast along 10°S, 10°N, 10°W and 10°E.
constexpr int kBorderLongitude = 3;
constexpr int kTolerance = 40;

struct TrafficMap {
  TrafficMap() {
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame({0, 0, kTrafficSize, kTrafficSize},
                                   KRVCameraPosition::cameraWithLatitude(0, 0, 4));
    REQUIRE(map);
    map->setDelegate(delegate);
    // Names would cover lines: only the lines are looked at.
    map->mapView()->setLabelingEnabled(false);
    window->addSubview(map);
    window->makeKeyAndVisible();
    tiles = std::dynamic_pointer_cast<KRVTilesEntityProvider>(map->mapView()->tilesEntityProvider());
    REQUIRE(tiles);
  }

  // Runs until the map is ready again after a change with every tile of every provider in (an
  // overlay's missing tiles do not hold the map's readiness back), then takes the frame.
  void settle() {
    delegate->ready = false;
    REQUIRE(graph.runUntil(
        [&] { return delegate->ready && tiles->totalMissingVisibleTiles() == 0; }));
    image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
  }

  int x(double lng) const {
    return static_cast<int>(map->projection().pointForCoordinate({0, lng}).x * image->scale());
  }
  int y(double lat) const {
    return static_cast<int>(map->projection().pointForCoordinate({lat, 0}).y * image->scale());
  }
  // Whether a traffic colour of the class is drawn within two pixels of the point.
  bool inked(int px, int py, int speedClass) const {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (Near(image->rgbaAt(px + dx, py + dy), tile_maker::kTrafficColors[speedClass],
                 kTolerance)) {
          return true;
        }
      }
    }
    return false;
  }
  // The share of the points of a line that carry its traffic ink.
  template <class Point>
  double inkedShare(int from, int to, Point point, int speedClass) const {
    int inkedCount = 0;
    for (int i = from; i <= to; ++i) {
      const auto [px, py] = point(i);
      if (inked(px, py, speedClass)) ++inkedCount;
    }
    return static_cast<double>(inkedCount) / (to - from + 1);
  }
  int trafficPixels() const {
    int count = 0;
    for (int py = 0; py < image->pixelHeight(); ++py) {
      for (int px = 0; px < image->pixelWidth(); ++px) {
        for (uint32_t colour : tile_maker::kTrafficColors) {
          if (Near(image->rgbaAt(px, py), colour, kTolerance)) ++count;
        }
      }
    }
    return count;
  }
  bool hasTrafficProvider() const {
    const auto& providers = tiles->tileProviders();
    return map->trafficOverlay() &&
           std::find(providers.begin(), providers.end(), map->trafficOverlay()) != providers.end();
  }

  end_to_end::MapServerGraph graph{tile_maker::Island(kBorderLongitude)};
  std::shared_ptr<platform::Window> window =
      platform::Window::create({0, 0, kTrafficSize, kTrafficSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<end_to_end::ReadyDelegate> delegate =
      std::make_shared<end_to_end::ReadyDelegate>();
  std::shared_ptr<KRVTilesEntityProvider> tiles;
  std::shared_ptr<platform::Image> image;
};

}  // namespace

TEST_CASE("Traffic lines are inked where the server put them while traffic is on") {
  TrafficMap m;
  m.settle();
  CHECK(m.trafficPixels() == 0);
  CHECK_FALSE(m.map->trafficOverlay());

  m.map->setTrafficEnabled(true);
  REQUIRE(m.hasTrafficProvider());
  m.settle();
  // The border (the first shape) and the coast (the land's ring after it), away from corners.
  const int borderClass = tile_maker::VectorTileMaker::TrafficSpeedClass(0);
  const int coastClass = tile_maker::VectorTileMaker::TrafficSpeedClass(1);
  REQUIRE(borderClass != coastClass);
  const int bx = m.x(kBorderLongitude);
  CHECK(m.inkedShare(m.y(8), m.y(-8), [&](int row) { return std::pair{bx, row}; }, borderClass) >
        0.95);
  const int ex = m.x(10);
  CHECK(m.inkedShare(m.y(8), m.y(-8), [&](int row) { return std::pair{ex, row}; }, coastClass) >
        0.95);
  const int ny = m.y(10);
  CHECK(m.inkedShare(m.x(-8), m.x(8), [&](int column) { return std::pair{column, ny}; },
                     coastClass) > 0.95);
  // Open land and sea stay bare.
  CHECK_FALSE(m.inked(m.x(-5), m.y(-5), coastClass));
  CHECK_FALSE(m.inked(m.x(-5), m.y(-5), borderClass));
  CHECK_FALSE(m.inked(m.x(-13), m.y(0), coastClass));

  m.map->setTrafficEnabled(false);
  CHECK_FALSE(m.map->trafficOverlay());
  m.settle();
  CHECK(m.trafficPixels() == 0);
}

TEST_CASE("The traffic provider follows the flag and the map type") {
  TrafficMap m;
  const size_t own = m.tiles->tileProviders().size();
  m.map->setTrafficEnabled(true);
  REQUIRE(m.hasTrafficProvider());
  auto first = m.map->trafficOverlay();
  CHECK(m.tiles->tileProviders().size() == own + 1);
  // A second switch on changes nothing.
  m.map->setTrafficEnabled(true);
  CHECK(m.map->trafficOverlay() == first);
  CHECK(m.tiles->tileProviders().size() == own + 1);
  // Imagery keeps traffic; only a map of no type drops it, and it comes back with a type.
  m.map->setMapType(kKRVTypeSatellite);
  CHECK(m.map->trafficOverlay() == first);
  CHECK(m.hasTrafficProvider());
  m.map->setMapType(kKRVTypeNone);
  CHECK_FALSE(m.map->trafficOverlay());
  CHECK(std::find(m.tiles->tileProviders().begin(), m.tiles->tileProviders().end(), first) ==
        m.tiles->tileProviders().end());
  CHECK(m.map->trafficEnabled());
  m.map->setMapType(kKRVTypeNormal);
  CHECK(m.hasTrafficProvider());
  CHECK(m.map->trafficOverlay() != first);
  // Off: gone from the list; the map keeps its own providers.
  m.map->setTrafficEnabled(false);
  CHECK_FALSE(m.map->trafficOverlay());
  CHECK(m.tiles->tileProviders().size() == own);
}

}  // namespace traffic_end_to_end_cases
