// Touches on a map view over the real service graph, fed on loopback by the demo's map server,
// injected under manual time: marker taps and selection, the info window's taps and long press,
// bare taps, dragging, and a served city's point of interest.

#include <doctest/doctest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "mapview/map_view.h"
#include "mapview/projection.h"
#include "mapview/vector_map_view.h"
#include "overlays/map_overlays.h"
#include "overlays/map_overlays_test_support.h"
#include "overlays/circle.h"
#include "overlays/marker.h"
#include "overlays/path.h"
#include "overlays/polyline.h"
#include "overlays/marker_test_support.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/value.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "proto/pb_test_support.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tests/end_to_end/touched_map.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace {

using end_to_end::TouchedMap;
using Log = std::vector<std::string>;

class RecordingManager : public KRVOverlayManager {
 public:
  void overlayTapped(const std::shared_ptr<KRVOverlay>& overlay) override {
    tapped.push_back(overlay);
  }
  std::vector<std::shared_ptr<KRVOverlay>> tapped;
};

}  // namespace

TEST_CASE("Taps select markers and reach the info window, the map and the delegate") {
  TouchedMap f(-5, -5, 17);
  f.map->mapView()->setLabelingEnabled(false);
  REQUIRE(f.Settled());
  // A 20 x 20 point icon anchored at its bottom centre, its window at its top centre.
  auto marker = KRVMarker::markerWithPosition(KRVCoordinate{-4.9995, -5.0004});
  marker->setIcon(SolidImage(20, 20, 0xFF2040C0));
  marker->setTitle("m");
  marker->setTappable(true);
  marker->setMap(f.map);
  REQUIRE(f.Settled());
  f.delegate->Take();
  auto iconCentre = [&] {
    const platform::Point p = f.PointOf(marker->position());
    return platform::Point{p.x, p.y - 10};
  };

  // A tap on the marker: the delegate hears it, then it is selected and the camera goes to it.
  f.touches.tap(iconCentre());
  f.touches.wait(0.4);
  f.Frames(2);
  CHECK(f.delegate->Take() == Log{"tap marker m"});
  CHECK(f.map->selectedMarker() == marker);
  REQUIRE(f.Overlays().currentInfoWindow());
  REQUIRE(f.Settled());
  CHECK(f.map->camera()->target().latitude == doctest::Approx(marker->position().latitude).epsilon(1e-7));
  CHECK(f.map->camera()->target().longitude == doctest::Approx(marker->position().longitude).epsilon(1e-7));

  // The window's bottom centre stands on the info-window anchor: the icon's top centre.
  REQUIRE(f.FramesUntil([&] { return f.Overlays().bubbleProvider()->hasSprite(); }));
  const platform::Point anchor = f.PointOf(marker->position());
  const platform::Rect frame = f.Overlays().bubbleProvider()->frameForCamera(*f.Camera());
  CHECK(frame.origin.x + frame.size.width / 2 == doctest::Approx(anchor.x).epsilon(0.002));
  CHECK(frame.maxY() == doctest::Approx(anchor.y - 20).epsilon(0.002));
  const platform::Size window = f.Overlays().currentInfoWindow()->bounds().size;
  CHECK(frame.size.width == window.width);

  // 1.5 points right of the window still hits it; a long press on it is only its own.
  const double midY = frame.origin.y + frame.size.height / 2;
  f.touches.tap({frame.maxX() + 1.5, midY});
  f.touches.wait(0.4);
  f.Frames(2);
  CHECK(f.delegate->Take() == Log{"tap window m"});
  f.touches.down(0, {frame.origin.x + 10, midY});
  f.touches.wait(0.6);
  f.Frames(2);
  f.touches.up(0);
  f.touches.wait(0.4);
  f.Frames(2);
  CHECK(f.delegate->Take() == Log{"long press window m"});

  // A second tap on the marker deselects it without moving the camera.
  const KRVCoordinate target = f.map->camera()->target();
  f.touches.tap(iconCentre());
  f.touches.wait(0.4);
  REQUIRE(f.Settled());
  CHECK(f.delegate->Take() == Log{"tap marker m", "close m"});
  CHECK_FALSE(f.map->selectedMarker());
  CHECK(f.map->camera()->target().latitude == target.latitude);

  // Selected again, 2.5 points right of the window is a bare tap: the window closes first.
  f.map->setSelectedMarker(marker);
  REQUIRE(f.Settled());
  f.delegate->Take();
  const platform::Rect again = f.Overlays().bubbleProvider()->frameForCamera(*f.Camera());
  const platform::Point bare{again.maxX() + 2.5, again.origin.y + again.size.height / 2};
  f.touches.tap(bare);
  f.touches.wait(0.4);
  f.Frames(2);
  CHECK(f.delegate->Take() == Log{"close m", "tap at"});
  const KRVCoordinate under = KRVCoordinateForPoint(bare, *f.Camera());
  CHECK(f.delegate->tapped.latitude == doctest::Approx(under.latitude).epsilon(1e-7));
  CHECK(f.delegate->tapped.longitude == doctest::Approx(under.longitude).epsilon(1e-7));

  // A delegate that handles the tap keeps selection and camera.
  f.delegate->handlesMarkerTaps = true;
  f.touches.tap(iconCentre());
  f.touches.wait(0.4);
  REQUIRE(f.Settled());
  CHECK(f.delegate->Take() == Log{"tap marker m"});
  CHECK_FALSE(f.map->selectedMarker());
}

TEST_CASE("A tap on a circle reports the circle; a tap on a managed line reports only to its manager") {
  TouchedMap f(-5, -5, 17);
  f.map->mapView()->setLabelingEnabled(false);
  REQUIRE(f.Settled());
  const auto camera = f.Camera();
  // A circle of 30 m (about 25 points here) left of the centre, a line of 8 points across the
  // lower half.
  const platform::Point centre{90, 110};
  auto circle = KRVCircle::circleWithPosition(KRVCoordinateForPoint(centre, *camera), 30);
  circle->setTitle("circle");
  circle->setTappable(true);
  circle->setMap(f.map);
  auto line = KRVPolyline::polylineWithPath(
      KRVPath::pathWithVector({KRVCoordinateForPoint({160, 230}, *camera),
                               KRVCoordinateForPoint({290, 230}, *camera)}));
  line->setTitle("managed");
  line->setStrokeWidth(8);
  line->setTappable(true);
  auto manager = std::make_shared<RecordingManager>();
  line->setManager(manager);
  line->setMap(f.map);
  REQUIRE(f.Settled());
  f.delegate->Take();

  // The circle's own centre, then 5 points inside its edge: the circle, not its polygon.
  const platform::Point drawn = f.PointOf(circle->position());
  for (const double dx : {0.0, 20.0}) {
    CAPTURE(dx);
    f.touches.tap({drawn.x + dx, drawn.y});
    f.touches.wait(0.4);
    f.Frames(2);
    CHECK(f.delegate->Take() == Log{"tap overlay circle"});
  }
  f.touches.tap({225, 231});
  f.touches.wait(0.4);
  f.Frames(2);
  CHECK(f.delegate->Take().empty());
  REQUIRE(manager->tapped.size() == 1);
  CHECK(manager->tapped[0] == line);
  // Beside both, the tap is a bare one.
  f.touches.tap({225, 290});
  f.touches.wait(0.4);
  f.Frames(2);
  CHECK(f.delegate->Take() == Log{"tap at"});
  CHECK(manager->tapped.size() == 1);
}

TEST_CASE("A long press drags a draggable marker above the finger") {
  TouchedMap f(-5, -5, 17);
  f.map->mapView()->setLabelingEnabled(false);
  REQUIRE(f.Settled());
  auto marker = KRVMarker::markerWithPosition(KRVCoordinate{-5, -5});
  marker->setIcon(SolidImage(20, 20, 0xFF2040C0));
  marker->setTitle("m");
  marker->setDraggable(true);
  marker->setMap(f.map);
  REQUIRE(f.Settled());
  f.delegate->Take();

  const platform::Point start = f.PointOf(marker->position());
  const platform::Point finger{start.x, start.y - 10};
  f.touches.down(0, finger);
  f.touches.wait(0.45);
  REQUIRE(f.Settled());
  // The map's own long press (0.5 s) still reports where the finger rests; the drag began first.
  Log log = f.delegate->Take();
  std::erase(log, "long press at");
  CHECK(log == Log{"begin drag m"});
  REQUIRE(f.Overlays().draggedMarker() == marker);
  // The new target stands 50 points below the old one on the screen.
  const platform::Point newTarget = f.PointOf(f.map->camera()->target());
  const platform::Point previous = f.PointOf(KRVCoordinate{-5, -5});
  CHECK(newTarget.y - previous.y == doctest::Approx(50).epsilon(0.02));

  const platform::Point moved{finger.x + 30, finger.y + 20};
  f.touches.move(0, moved);
  f.touches.wait(0.02);
  f.Frames(2);
  CHECK(f.delegate->Take() == Log{"drag m"});
  const platform::Point at = f.PointOf(marker->position());
  CHECK(at.x == doctest::Approx(moved.x).epsilon(0.01));
  CHECK(at.y == doctest::Approx(moved.y + 10 - 50).epsilon(0.01));

  f.touches.up(0);
  f.touches.wait(0.02);
  REQUIRE(f.Settled());
  CHECK(f.delegate->Take() == Log{"end drag m"});
  CHECK_FALSE(f.Overlays().draggedMarker());
  const platform::Point back = f.PointOf(KRVCoordinate{-5, -5});
  CHECK(f.PointOf(f.map->camera()->target()).y == doctest::Approx(back.y).epsilon(0.02));
}

TEST_CASE("A tap on a served city reports its feature id, then its place id") {
  // Testville, the island's city, at 5°N 5°E.
  TouchedMap f(5, 5, 9);
  REQUIRE(f.Settled());
  REQUIRE(f.FramesUntil([&] { return f.map->mapView()->shouldMakePOIsTappable(); }));
  f.touches.tap(f.PointOf(KRVCoordinate{5, 5}));
  f.touches.wait(0.4);
  REQUIRE(f.FramesUntil([&] { return f.delegate->log.size() >= 2; }));
  CHECK(f.delegate->Take() == Log{"poi Testville", "place Testville"});

  const auto id = tile_maker::VectorTileMaker::FeatureIDForCity(2'950'159);
  REQUIRE(id);
  // The place id, read back by protobufjs: the feature id's two halves.
  const std::string placeID = f.delegate->placeID_;
  std::string base64 = placeID;
  for (char& c : base64) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (base64.size() % 4 != 0) base64 += '=';
  const auto bytes = platform::Data::fromBase64(base64);
  REQUIRE(bytes);
  bool ok = false;
  const std::string json = PBTestRunMessageCheck(
      "decode", "krv.PlaceId", bytes->hexString(), &ok,
      "proto/messages/place_id.proto proto/messages/featureid.proto");
  REQUIRE_MESSAGE(ok, json);
  auto message = platform::Value::fromJSON(json);
  REQUIRE(message.has_value());
  CHECK((*message)["featureId"]["cellId"].stringValue() == std::to_string(id->cellId));
  CHECK((*message)["featureId"]["fprint"].stringValue() == std::to_string(id->fprint));
}
