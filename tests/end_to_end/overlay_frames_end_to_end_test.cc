// Overlay changes on a map view over the real service graph, fed on loopback by the demo's map
// server, followed frame by frame under manual time: drawings left with nothing to draw are gone
// from the next frame the map presents, and the snapshot-ready report waits four display-link
// frames after a change (drawn or not) and for a popping marker.

#include <doctest/doctest.h>

#include <cstdint>
#include <memory>

#include "mapview/gl_view_snapshot.h"
#include "mapview/projection.h"
#include "mapview/map_view_services.h"
#include "renderer/display_link.h"
#include "overlays/circle.h"
#include "overlays/marker.h"
#include "overlays/path.h"
#include "overlays/polyline.h"
#include "platform/gl/gl_frame.h"
#include "platform/gl/gl_layer.h"
#include "tests/end_to_end/pixel_boxes.h"
#include "tests/end_to_end/touched_map.h"

namespace {

using end_to_end::TouchedMap;
using krv_testing::BoxOf;

// The display-link frames the map's renderer has had: each tick of the link reaches the map's
// view, which asks for the most frames a second.
uint64_t LinkFrames(TouchedMap& f) { return f.map->services()->displayLink()->frameNumber(); }

// Counts the frames the map presents and keeps the newest.
struct PresentedFrames {
  explicit PresentedFrames(TouchedMap& f) : f(f) {
    f.map->mapView()->drawable()->setPresentHandler(
        [this](const std::shared_ptr<const platform::GLFrame>& frame) {
          ++count;
          last = frame;
        });
  }
  ~PresentedFrames() { f.map->mapView()->drawable()->setPresentHandler(nullptr); }
  // Frames until one more is presented.
  bool Next() {
    const int before = count;
    return f.FramesUntil([&] { return count > before; });
  }

  TouchedMap& f;
  int count = 0;
  std::shared_ptr<const platform::GLFrame> last;
};

// Notes the display-link frame in which the snapshot is reported ready (the link counts a frame
// once its clients had it).
class ReadyAtFrameDelegate : public OverlayRecordingDelegate {
 public:
  void mapViewSnapshotReady(KRVMapView& map) override {
    OverlayRecordingDelegate::mapViewSnapshotReady(map);
    if (f) readyInFrame = static_cast<int64_t>(LinkFrames(*f));
  }
  TouchedMap* f = nullptr;
  int64_t readyInFrame = -1;
};

}  // namespace

TEST_CASE("An emptied line and a circle of negative radius leave the next frame") {
  TouchedMap f(-5, -5, 17);
  f.map->mapView()->setLabelingEnabled(false);
  REQUIRE(f.Settled());
  const auto camera = f.Camera();
  auto line = KRVPolyline::polylineWithPath(KRVPath::pathWithVector(
      {KRVCoordinateForPoint({40, 80}, *camera), KRVCoordinateForPoint({280, 80}, *camera)}));
  line->setStrokeWidth(8);
  line->setStrokeColor(platform::Color{1, 0, 1, 1});
  line->setMap(f.map);
  auto circle = KRVCircle::circleWithPosition(KRVCoordinateForPoint({160, 200}, *camera), 30);
  circle->setFillColor(platform::Color{0, 1, 0, 1});
  circle->setStrokeWidth(0);
  circle->setMap(f.map);
  REQUIRE(f.Settled());
  const auto shown = KRVImageFromSelfSnapshot(*f.map->mapView());
  REQUIRE(shown);
  REQUIRE_FALSE(BoxOf(*shown, {160, 80}, 6, 0xFFFF00FF).empty());
  REQUIRE_FALSE(BoxOf(*shown, {160, 200}, 6, 0xFF00FF00).empty());

  line->setPath(KRVPath::path());
  circle->setRadius(-1);
  CHECK(line->overlayID() == 0);
  CHECK(circle->polygon()->overlayID() == 0);
  CHECK(f.Overlays().markupOverlays().empty());
  // The first frame presented after the change.
  PresentedFrames frames(f);
  REQUIRE(frames.Next());
  const auto gone = frames.last->toImage();
  CHECK(BoxOf(*gone, {160, 80}, 30, 0xFFFF00FF).empty());
  CHECK(BoxOf(*gone, {160, 200}, 60, 0xFF00FF00).empty());
  // Both stay on the map and draw again under new ids.
  CHECK(f.Overlays().overlays().count(line) == 1);
  line->setPath(KRVPath::pathWithVector(
      {KRVCoordinateForPoint({40, 80}, *camera), KRVCoordinateForPoint({280, 80}, *camera)}));
  circle->setRadius(30);
  CHECK(line->overlayID() != 0);
  CHECK(circle->polygon()->overlayID() != 0);
  REQUIRE(frames.Next());
  const auto back = frames.last->toImage();
  CHECK_FALSE(BoxOf(*back, {160, 80}, 6, 0xFFFF00FF).empty());
  CHECK_FALSE(BoxOf(*back, {160, 200}, 6, 0xFF00FF00).empty());
}

TEST_CASE("The snapshot is ready four frames after an overlay change, and after a pop") {
  TouchedMap f(-5, -5, 17);
  auto delegate = std::make_shared<ReadyAtFrameDelegate>();
  f.map->setDelegate(delegate);
  f.map->mapView()->setLabelingEnabled(false);
  REQUIRE(f.Settled());
  delegate->f = &f;
  const auto camera = f.Camera();

  SUBCASE("a line put on the map") {
    auto line = KRVPolyline::polylineWithPath(KRVPath::pathWithVector(
        {KRVCoordinateForPoint({40, 80}, *camera), KRVCoordinateForPoint({280, 80}, *camera)}));
    // The frame the change falls into is the link's next one.
    const auto changedIn = static_cast<int64_t>(LinkFrames(f));
    line->setMap(f.map);
    CHECK_FALSE(f.map->isSnapshotReady());
    REQUIRE(f.FramesUntil([&] { return delegate->readyInFrame >= 0; }));
    CHECK(delegate->readyInFrame - changedIn + 1 >= 4);
  }
  SUBCASE("a popping marker") {
    auto marker = KRVMarker::markerWithPosition(KRVCoordinateForPoint({160, 160}, *camera));
    marker->setAppearAnimation(1);
    marker->setMap(f.map);
    auto& stickers = *f.Overlays().stickersProvider();
    bool popped = false;
    int64_t poppedIn = -1;
    for (int i = 0; i < 600 && delegate->readyInFrame < 0; ++i) {
      f.Frame();
      if (stickers.hasAnimatingStickers()) {
        popped = true;
        poppedIn = static_cast<int64_t>(LinkFrames(f)) - 1;
        CHECK(delegate->readyInFrame < 0);
      }
    }
    CHECK(popped);
    REQUIRE(delegate->readyInFrame >= 0);
    CHECK(delegate->readyInFrame > poppedIn);
  }
}
