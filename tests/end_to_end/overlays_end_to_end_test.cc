// Overlays put on a map view over the real service graph, fed on loopback by the demo's map
// server: each drawn where the Web-Mercator and spherical formulas written out here put it, and
// taken off again by clear.

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "mapview/coordinate_bounds.h"
#include "mapview/gl_view_snapshot.h"
#include "mapview/map_view.h"
#include "mapview/tiles_entity_provider.h"
#include "overlays/circle.h"
#include "overlays/ground_overlay.h"
#include "overlays/map_overlays.h"
#include "overlays/marker.h"
#include "overlays/marker_test_support.h"
#include "overlays/path.h"
#include "overlays/polygon.h"
#include "overlays/polyline.h"
#include "overlays/url_tile_layer.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/map_server/tile_layer_route.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "tests/end_to_end/pixel_boxes.h"

namespace overlays_end_to_end_cases {

namespace {

using krv_testing::Box;
using krv_testing::BoxOf;
using krv_testing::Difference;

// Plain land of the island, away from its border, coast and city.
constexpr double kLatitude = -5;
constexpr double kLongitude = -5;
constexpr double kZoom = 17;
constexpr double kSize = 320;
constexpr double kEarthRadius = 6371009;

double WorldSize() { return 256 * std::exp2(kZoom); }
double WorldX(double lng) { return (lng + 180) / 360 * WorldSize(); }
double WorldY(double lat) {
  const double phi = lat * std::numbers::pi / 180;
  return (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * WorldSize();
}
double Latitude(double worldY) {
  const double n = std::numbers::pi * (1 - 2 * worldY / WorldSize());
  return std::atan(std::sinh(n)) * 180 / std::numbers::pi;
}
// The coordinate dx, dy points from the centre of the north-up map, and back to screen points.
KRVCoordinate At(double dx, double dy) {
  return {Latitude(WorldY(kLatitude) + dy), kLongitude + dx / WorldSize() * 360};
}
platform::Point Project(KRVCoordinate c) {
  return {WorldX(c.longitude) - WorldX(kLongitude) + kSize / 2,
          WorldY(c.latitude) - WorldY(kLatitude) + kSize / 2};
}
// The screen distance, in points, from a circle's centre to its eastmost point: the point a
// great-circle arc of the radius due east reaches on the sphere, by the spherical formulas.
double EastRadiusPoints(KRVCoordinate centre, double metres) {
  const double d = metres / kEarthRadius;
  const double phi = centre.latitude * std::numbers::pi / 180;
  const double phi2 = std::asin(std::sin(phi) * std::cos(d));
  const double dLambda = std::atan2(std::sin(d) * std::cos(phi), std::cos(d) - std::sin(phi) * std::sin(phi2));
  return dLambda * 180 / std::numbers::pi / 360 * WorldSize();
}

// The pixel edges of a box against screen points: each within one pixel.
void CheckEdges(const Box& box, double left, double top, double right, double bottom, double s) {
  REQUIRE_FALSE(box.empty());
  CHECK(std::abs(box.x0 - left * s) <= 1.0);
  CHECK(std::abs(box.y0 - top * s) <= 1.0);
  CHECK(std::abs(box.x1 + 1 - right * s) <= 1.0);
  CHECK(std::abs(box.y1 + 1 - bottom * s) <= 1.0);
}

struct OverlaysMap {
  OverlaysMap() {
    UseBuiltResourceBundle();
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame({0, 0, kSize, kSize},
                                   KRVCameraPosition::cameraWithLatitude(kLatitude, kLongitude, kZoom));
    REQUIRE(map);
    map->setDelegate(delegate);
    map->mapView()->setLabelingEnabled(false);
    window->addSubview(map);
    window->makeKeyAndVisible();
  }

  // Runs until the map is ready (its overlays drawn for four frames) and takes the frame.
  std::shared_ptr<platform::Image> Settle() {
    delegate->ready = false;
    REQUIRE(platform::RunLoop::main()->runUntil([&] { return delegate->ready; }, 60));
    platform::RunLoop::main()->runUntilIdle();
    auto image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
    return image;
  }

  end_to_end::MapServerGraph graph{tile_maker::Island(3)};
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, kSize, kSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<end_to_end::ReadyDelegate> delegate =
      std::make_shared<end_to_end::ReadyDelegate>();
};

}  // namespace

TEST_CASE_FIXTURE(OverlaysMap, "Overlays put on the map draw where the formulas put them, and clear takes them off") {
  const auto base = Settle();
  const double s = base->scale();

  // A red square area, a blue ground overlay, a green circle and a polyline.
  auto polygon = KRVPolygon::polygonWithPath(
      KRVPath::pathWithVector({At(-140, -140), At(-60, -140), At(-60, -60), At(-140, -60)}));
  polygon->setFillColor(platform::Color{1, 0, 0, 1});
  polygon->setStrokeWidth(0);
  polygon->setMap(map);
  const KRVCoordinate groundSW = At(40, -60), groundNE = At(120, -140);
  auto ground = KRVGroundOverlay::groundOverlayWithBounds(
      std::make_shared<KRVCoordinateBounds>(groundSW, groundNE), SolidImage(256, 256, 0xFF0000FF));
  ground->setMap(map);
  const KRVCoordinate centre = At(-80, 80);
  const double radius = 30;
  auto circle = KRVCircle::circleWithPosition(centre, radius);
  circle->setFillColor(platform::Color{0, 1, 0, 1});
  circle->setStrokeWidth(0);
  circle->setMap(map);
  auto line = KRVPolyline::polylineWithPath(KRVPath::pathWithVector({At(40, 60), At(140, 60)}));
  line->setStrokeWidth(6);
  line->setStrokeColor(platform::Color{1, 0, 1, 1});
  line->setMap(map);
  // Three markers of solid colours, anchored at their bottom centres.
  std::vector<std::shared_ptr<KRVMarker>> markers;
  const uint32_t colours[] = {0xFF00FFFF, 0xFFFFFF00, 0xFF000080};
  for (int i = 0; i < 3; ++i) {
    auto marker = KRVMarker::markerWithPosition(At(60 + 30 * i, 120));
    marker->setIcon(SolidImage(12, 16, colours[i]));
    marker->setMap(map);
    markers.push_back(marker);
  }
  // The URL tile layer of the map server, below everything.
  auto layer = KRVURLTileLayer::tileLayerWithURLConstructor([&](uint32_t x, uint32_t y, uint32_t z) {
    return platform::URL::fromString(map_server::TileLayerURL(graph.server, z, x, y));
  });
  layer->setZIndex(-10);
  layer->setMap(map);
  auto& overlays = dynamic_cast<KRVMapOverlays&>(*map->overlayHandler());
  REQUIRE(overlays.layerProviders().size() == 1);
  const auto provider = overlays.layerProviders().begin()->second;
  // A second update of a shown layer changes nothing.
  map->updateTileLayer(layer);
  CHECK(overlays.layerProviders().size() == 1);
  CHECK(overlays.layerProviders().begin()->second == provider);

  // The tile layer covers the base map where no other overlay is: the top-right corner. Its
  // tiles arrive over HTTP on their own schedule, which the map's snapshot readiness (base
  // tiles, labels, overlay changes, the camera) does not wait for, so the frame is taken again
  // until they are drawn.
  auto layerPixelsOf = [&](const platform::Image& shown) {
    int pixels = 0;
    for (int y = 0; y < static_cast<int>(30 * s); ++y) {
      for (int x = static_cast<int>((kSize - 30) * s); x < shown.pixelWidth(); ++x) {
        const uint32_t b = base->rgbaAt(x, y);
        pixels += Difference(shown.rgbaAt(x, y), ((b & 0xFF) << 24) | (b >> 8)) > 12 ? 1 : 0;
      }
    }
    return pixels;
  };
  auto image = Settle();
  for (int attempt = 0; attempt < 300 && layerPixelsOf(*image) == 0; ++attempt) {
    platform::RunLoop::main()->runUntil([] { return false; }, 0.1);
    image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
  }
  const platform::Point p0 = Project(At(-140, -140)), p1 = Project(At(-60, -60));
  INFO("the polygon");
  CheckEdges(BoxOf(*image, Project(At(-100, -100)), static_cast<int>(60 * s), 0xFFFF0000), p0.x,
             p0.y, p1.x, p1.y, s);
  const platform::Point g0 = Project({groundNE.latitude, groundSW.longitude});
  const platform::Point g1 = Project({groundSW.latitude, groundNE.longitude});
  INFO("the ground overlay");
  CheckEdges(BoxOf(*image, Project(At(80, -100)), static_cast<int>(60 * s), 0xFF0000FF), g0.x,
             g0.y, g1.x, g1.y, s);
  const platform::Point c = Project(centre);
  const double r = EastRadiusPoints(centre, radius);
  const Box disc = BoxOf(*image, c, static_cast<int>((r + 10) * s), 0xFF00FF00);
  REQUIRE_FALSE(disc.empty());
  CHECK(std::abs(disc.x1 + 1 - (c.x + r) * s) <= 1.0);
  CHECK(std::abs(disc.x0 - (c.x - r) * s) <= 1.0);
  for (int i = 0; i < 3; ++i) {
    CAPTURE(i);
    const platform::Point at = Project(markers[i]->position());
    const Box box = BoxOf(*image, {at.x, at.y - 8}, static_cast<int>(14 * s), colours[i]);
    REQUIRE_FALSE(box.empty());
    CHECK(std::abs((box.x0 + box.x1 + 1) / 2.0 - at.x * s) <= 1.0);
    CHECK(std::abs(box.y1 + 1 - at.y * s) <= 1.0);
  }
  CHECK_FALSE(BoxOf(*image, Project(At(90, 60)), 3, 0xFFFF00FF).empty());
  CHECK(layerPixelsOf(*image) > 0);

  // Clear: only the base map is left.
  map->clear();
  CHECK(overlays.overlays().empty());
  CHECK(overlays.layerProviders().empty());
  CHECK(overlays.tappableOverlays().empty());
  const auto cleared = Settle();
  int differing = 0;
  for (int y = 0; y < cleared->pixelHeight(); ++y) {
    for (int x = 0; x < cleared->pixelWidth(); ++x) {
      const uint32_t a = cleared->rgbaAt(x, y), b = base->rgbaAt(x, y);
      const uint32_t argb = ((b & 0xFF) << 24) | (b >> 8);
      differing += Difference(a, argb) > 12 ? 1 : 0;
    }
  }
  CHECK(differing == 0);
}

}  // namespace overlays_end_to_end_cases
