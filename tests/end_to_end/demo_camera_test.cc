// The demo's camera over the real geodata: a normal map of western Europe at zoom 5, fed by the
// map server through the whole SDK, checked against the data it was drawn from. Screen points
// come from the Web-Mercator formulas written out here, not from the SDK's projection.

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "base/file_io_queue.h"
#include "fetcher/session_fetcher.h"
#include "labels/gl_label.h"
#include "mapview/gl_view_snapshot.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/map_view.h"
#include "mapview/map_view_delegate.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "services/address.h"
#include "services/braid_user_event_log.h"
#include "services/geocoder.h"
#include "services/services.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tests/support/test_paths.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/map_server/map_server.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/geodata.h"

namespace demo_camera_cases {

namespace {

constexpr double kLatitude = 47;
constexpr double kLongitude = 5;
constexpr double kZoom = 5;
constexpr double kWidth = 640;
constexpr double kHeight = 480;
// Any event type does for the round trip.
constexpr int32_t kKRVServicesDemoEventType = 113;

using end_to_end::Near;
using end_to_end::RealGeodata;
using end_to_end::ReadyDelegate;

// The demo's graph: the map server over the real geodata.
struct DemoGraph : end_to_end::MapServerGraph {
  DemoGraph() : MapServerGraph(RealGeodata()) {}
};

// Web Mercator in world units of the zoom (256 points a tile).
double WorldX(double lng, double zoom) { return (lng + 180) / 360 * 256 * std::exp2(zoom); }
double WorldY(double lat, double zoom) {
  const double phi = lat * std::numbers::pi / 180;
  return (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * 256 * std::exp2(zoom);
}

// A map view of the demo's camera in a window, fed by the map server once its style tables are
// active.
struct DemoCameraMap {
  explicit DemoCameraMap(bool labeling) {
    graph.startWithActiveStyles();
    const platform::Rect frame{0, 0, kWidth, kHeight};
    window = platform::Window::create(frame);
    map = KRVMapView::mapWithFrame(
        frame, KRVCameraPosition::cameraWithLatitude(kLatitude, kLongitude, kZoom));
    REQUIRE(map);
    map->setDelegate(delegate);
    map->mapView()->setLabelingEnabled(labeling);
    window->addSubview(map);
    window->makeKeyAndVisible();
  }

  DemoGraph graph;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<ReadyDelegate> delegate = std::make_shared<ReadyDelegate>();
};

struct ScreenPoint {
  double x;
  double y;
};

ScreenPoint Project(double lat, double lng) {
  return {WorldX(lng, kZoom) - WorldX(kLongitude, kZoom) + kWidth / 2,
          WorldY(lat, kZoom) - WorldY(kLatitude, kZoom) + kHeight / 2};
}

}  // namespace

TEST_CASE("The demo's camera shows the real land, sea and settlements where the data has them") {
  // City names would cover their settlements: the geography is looked at without labels.
  DemoCameraMap demo(/*labeling=*/false);
  auto& map = demo.map;
  auto& delegate = demo.delegate;
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return delegate->ready; }, 120));
  auto image = KRVImageFromSelfSnapshot(*map->mapView());
  REQUIRE(image);
  const double scale = image->scale();
  constexpr int kTolerance = 2;

  // Whether some pixel within two points of a screen point has the colour.
  auto colourNear = [&](ScreenPoint p, uint32_t argb) {
    const int cx = static_cast<int>(p.x * scale), cy = static_cast<int>(p.y * scale);
    const int r = static_cast<int>(2 * scale);
    for (int y = std::max(0, cy - r); y <= std::min(image->pixelHeight() - 1, cy + r); ++y) {
      for (int x = std::max(0, cx - r); x <= std::min(image->pixelWidth() - 1, cx + r); ++x) {
        if (Near(image->rgbaAt(x, y), argb, kTolerance)) return true;
      }
    }
    return false;
  };

  // The twenty most populous cities well inside the view stand on their settlements.
  int checked = 0;
  for (const tile_maker::City& city : RealGeodata()->cities) {
    const ScreenPoint p = Project(city.lat, city.lng);
    if (p.x < 10 || p.y < 10 || p.x > kWidth - 10 || p.y > kHeight - 10) continue;
    CAPTURE(city.name);
    CHECK(colourNear(p, tile_maker::kSettlementColor));
    if (++checked == 20) break;
  }
  CHECK(checked == 20);

  // Open sea: the Bay of Biscay, the Gulf of Lion, the Adriatic and the Tyrrhenian Sea.
  struct Sea {
    double lat, lng;
  };
  for (const Sea& sea : {Sea{45.5, -5}, Sea{42.5, 4.5}, Sea{42.8, 15.5}, Sea{40, 12}}) {
    const ScreenPoint p = Project(sea.lat, sea.lng);
    CAPTURE(sea.lat);
    CAPTURE(sea.lng);
    CHECK(Near(image->rgbaAt(static_cast<int>(p.x * scale), static_cast<int>(p.y * scale)),
               tile_maker::kWaterColor, kTolerance));
  }
}

TEST_CASE("The demo's camera shows city names that never overlap, each with its letters") {
  DemoCameraMap demo(/*labeling=*/true);
  auto& map = demo.map;
  auto& delegate = demo.delegate;
  auto labels =
      std::dynamic_pointer_cast<KRVLabelsEntityProvider>(map->mapView()->labelsEntityProvider());
  REQUIRE(labels);
  REQUIRE(platform::RunLoop::main()->runUntil(
      [&] {
        return delegate->readyNow(*map) && labels->renderedLabels().size() >= 10 &&
               labels->visibleLabelsAreStable();
      },
      120));
  auto image = KRVImageFromSelfSnapshot(*map->mapView());
  REQUIRE(image);
  const double scale = image->scale();

  // World units (2^30 around the globe, y north) to the view's points, written out here.
  const double unitsPerPoint = std::exp2(30 - kZoom) / 256;
  const double centreX = kLongitude / 360 * std::exp2(30);
  const double centreY = std::asinh(std::tan(kLatitude * std::numbers::pi / 180)) /
                         std::numbers::pi / 2 * std::exp2(30);
  auto screen = [&](double wx, double wy) {
    return ScreenPoint{(wx - centreX) / unitsPerPoint + kWidth / 2,
                       (centreY - wy) / unitsPerPoint + kHeight / 2};
  };

  const auto shown = labels->renderedLabels();
  std::vector<krvcore::model::Rectangle2D> boxes;
  for (const auto& label : shown) boxes.push_back(label->BoundingBox());
  // The labeller keeps every pair of shown labels apart.
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const auto& a = boxes[i];
      const auto& b = boxes[j];
      const bool overlap = a.low().x < b.high().x && b.low().x < a.high().x &&
                           a.low().y < b.high().y && b.low().y < a.high().y;
      CHECK_FALSE(overlap);
    }
  }
  // Each label wholly in view has letters inside its box.
  int inView = 0;
  for (const auto& box : boxes) {
    const ScreenPoint low = screen(box.low().x, box.high().y);
    const ScreenPoint high = screen(box.high().x, box.low().y);
    if (low.x < 0 || low.y < 0 || high.x > kWidth || high.y > kHeight) continue;
    ++inView;
    int ink = 0;
    for (int y = static_cast<int>(low.y * scale); y < static_cast<int>(high.y * scale); ++y) {
      for (int x = static_cast<int>(low.x * scale); x < static_cast<int>(high.x * scale); ++x) {
        const uint32_t rgba = image->rgbaAt(x, y);
        const uint32_t sum = ((rgba >> 24) & 0xFF) + ((rgba >> 16) & 0xFF) + ((rgba >> 8) & 0xFF);
        if (sum < 3 * 0x80) ++ink;
      }
    }
    CHECK(ink > 10);
  }
  CHECK(inView >= 10);
}

TEST_CASE("The whole graph talks to the map server: parameters, geocoding, user events") {
  DemoGraph graph;
  auto services = KRVServices::sharedServicesSync();
  REQUIRE(services);
  // A coordinate inside Paris answers Paris.
  auto geocoder = KRVGeocoder::create();
  std::shared_ptr<const KRVReverseGeocodeResponse> response;
  bool answered = false;
  geocoder->reverseGeocodeCoordinate(
      {48.857, 2.352},
      [&](std::shared_ptr<const KRVReverseGeocodeResponse> r, std::optional<platform::Error>) {
        response = std::move(r);
        answered = true;
      });
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return answered; }, 30));
  REQUIRE(response);
  REQUIRE(response->firstResult());
  CHECK(response->firstResult()->locality() == "Paris");

  // User events go out as request 125 and are taken.
  services->eventLog()->addEventType(kKRVServicesDemoEventType, "demo");
  services->eventLog()->sendLog();
  auto heard = [&](const std::string& prefix) {
    for (const auto& line : graph.maps.log()) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  CHECK(platform::RunLoop::main()->runUntil([&] { return heard("request 125"); }, 30));
  // The graph fetched its client parameters (the camera test above shows the style tables and
  // tiles they lead to).
  bool parametersAsked = false;
  for (const auto& batch : graph.server.batches()) {
    for (int id : batch.requestIDs()) parametersAsked = parametersAsked || id == 75;
  }
  CHECK(parametersAsked);
}

}  // namespace demo_camera_cases
