#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mapview/camera_position.h"
#include "mapview/camera_update.h"
#include "mapview/projection.h"
#include "mapview/vector_map_view.h"
#include "mapview/zoom_limits.h"
#include "overlays/bubble_entity_provider.h"
#include "overlays/map_overlays.h"
#include "overlays/map_overlays_test_support.h"
#include "overlays/marker_test_support.h"
#include "platform/foundation/application.h"
#include "tests/end_to_end/pixel_boxes.h"

namespace bubble_entity_provider_test {

using krv_testing::Box;

constexpr uint32_t kWindowColor = 0xFFFF00FF;  // ARGB
constexpr uint32_t kIconColor = 0xFF2040C0;
constexpr uint32_t kGreen = 0xFF00FF00;

// Gives every selected marker the test's own window view.
class WindowDelegate : public OverlayRecordingDelegate {
 public:
  std::shared_ptr<platform::View> mapViewMarkerInfoWindow(
      KRVMapView&, const std::shared_ptr<KRVMarker>&) override {
    return window;
  }
  std::shared_ptr<platform::View> window;
};

// Map A (320 x 480 points at scale 2) with one marker at a time whose info window is a plain
// view of one colour, drawn by the map's own bubble provider and read back from real GL frames.
struct BubbleMap : OverlayMapsFixture {
  std::shared_ptr<WindowDelegate> windows = std::make_shared<WindowDelegate>();
  std::shared_ptr<KRVMarker> marker;

  BubbleMap() {
    a->setDelegate(windows);
    UseWindow({80, 40});
  }
  ~BubbleMap() {
    if (marker) marker->setMap(nullptr);
  }

  void UseWindow(platform::Size size) {
    windows->window = platform::View::create({0, 0, size.width, size.height});
    windows->window->setBackgroundColor(platform::Color{1, 0, 1, 1});
  }
  void LookAt(double latitude, double longitude, double bearing, double tilt) {
    // The zoom first: the viewing angle is limited by the zoom the map has when it is set.
    a->setCamera(KRVCameraPosition::cameraWithLatitude(latitude, longitude, 15));
    a->setCamera(KRVCameraPosition::cameraWithLatitude(latitude, longitude, 15, bearing, tilt));
    Settle();
  }
  KRVBubbleEntityProvider& Bubble() { return *Overlays(a).bubbleProvider(); }
  krvcore::base::reffed_ptr<krvcore::vector::Camera> Camera() {
    return a->mapView()->viewCameraCopy();
  }
  // A marker (20 x 20 points unless told) standing on the ground under the screen point,
  // selected, its window drawn from a finished capture. `setUp` may change the marker before it
  // joins the map.
  void ShowMarkerAt(platform::Point at, platform::Size icon = {20, 20},
                    const std::function<void(KRVMarker&)>& setUp = {}) {
    ShowMarker(KRVCoordinateForPoint(at, *Camera()), icon, setUp);
  }
  void ShowMarker(KRVCoordinate at, platform::Size icon = {20, 20},
                  const std::function<void(KRVMarker&)>& setUp = {}) {
    if (marker) marker->setMap(nullptr);
    marker = KRVMarker::markerWithPosition(at);
    marker->setIcon(SolidImage(static_cast<int>(icon.width * 2), static_cast<int>(icon.height * 2),
                               kIconColor, 2));
    marker->setTitle("m");
    if (setUp) setUp(*marker);
    marker->setMap(a);
    Select();
  }
  // Selects the marker and waits for its window's sprite.
  void Select() {
    a->setSelectedMarker(marker);
    for (int i = 0; i < 120 && !Bubble().hasSprite(); ++i) Frame();
    REQUIRE(Bubble().hasSprite());
    // The capture is ready, and frozen, a frame or two after the window was laid out.
    Frames(4);
  }
  // The drawn window's pixels of a colour within `radius` pixels of its frame's centre.
  Box DrawnWindow(int radius = 150, uint32_t color = kWindowColor) {
    const auto image = KRVImageFromSelfSnapshot(*a->mapView());
    REQUIRE(image);
    REQUIRE(image->scale() == 2);
    const platform::Rect frame = Bubble().frameForCamera(*Camera());
    return krv_testing::BoxOf(
        *image, {frame.minX() + frame.size.width / 2, frame.minY() + frame.size.height / 2},
        radius, color);
  }
  // The pixels of the window's colour anywhere on the screen.
  Box WindowPixelsOnScreen() {
    const auto image = KRVImageFromSelfSnapshot(*a->mapView());
    REQUIRE(image);
    return krv_testing::BoxOf(*image, {160, 240}, 1000, kWindowColor);
  }
  // The window's frame on the screen, in pixels, as drawn right now.
  Box FrameInPixels() {
    const platform::Rect frame = Bubble().frameForCamera(*Camera());
    Box box;
    box.add(static_cast<int>(std::lround(frame.minX() * 2)),
            static_cast<int>(std::lround(frame.minY() * 2)));
    box.add(static_cast<int>(std::lround(frame.maxX() * 2)) - 1,
            static_cast<int>(std::lround(frame.maxY() * 2)) - 1);
    return box;
  }
};

TEST_CASE_FIXTURE(BubbleMap, "An info window keeps its pixel size wherever it stands on a tilted map") {
  struct Case {
    const char* name;
    double latitude, longitude, bearing;
    // Right of the centre, so that across the antimeridian the markers lie on its other side.
    double x;
  };
  const Case cases[] = {
      {"north up", 10, 20, 0, 160},
      {"turned by a bearing", 10, 20, 30, 160},
      {"markers across the antimeridian", -30, 179.9995, 0, 250},
  };
  auto& accessibility = *a->mapView()->accessibility();
  accessibility.setAccessibilityElementsEnabled(true);
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    LookAt(c.latitude, c.longitude, c.bearing, 45);
    REQUIRE(a->camera()->viewingAngle() == doctest::Approx(45));
    // Near the top of the screen, at its centre and near the bottom.
    for (double y : {100.0, 240.0, 440.0}) {
      CAPTURE(y);
      ShowMarkerAt({c.x, y});
      if (c.longitude > 179) REQUIRE(marker->position().longitude < -179);
      const Box drawn = DrawnWindow();
      REQUIRE_FALSE(drawn.empty());
      CHECK(std::abs(drawn.width() - 160) <= 1);
      CHECK(std::abs(drawn.height() - 80) <= 1);

      // The screen reader's frame is the drawn window, and offered while on screen.
      const platform::Rect frame = Bubble().accessibilityFrame();
      CHECK(std::abs(frame.minX() * 2 - drawn.x0) <= 1);
      CHECK(std::abs(frame.maxX() * 2 - (drawn.x1 + 1)) <= 1);
      CHECK(std::abs(frame.minY() * 2 - drawn.y0) <= 1);
      CHECK(std::abs(frame.maxY() * 2 - (drawn.y1 + 1)) <= 1);
      accessibility.handleUIItemTransactionIfAppropriate();
      CHECK(accessibility.indexOfAccessibilityElement(&Bubble()) !=
            platform::kAccessibilityNotFound);
    }
  }
}

TEST_CASE_FIXTURE(BubbleMap, "An info window's rows stand on its anchor") {
  LookAt(10, 20, 0, 0);
  struct Case {
    const char* name;
    double height;
    platform::AffineTransform transform;
    // Where the window's pixels lie against its frame's, in pixels (x right, y down).
    int dx, dy;
    // The rows below the anchor.
    int below;
  };
  const Case cases[] = {
      {"an even height", 40, {}, 0, 0, 0},
      // 81 pixels: half the height in whole pixels above the anchor puts the odd row below it.
      {"an odd height", 40.5, {}, 0, 0, 1},
      // The layer transform's shift, in the capture's pixels, moves the drawn window.
      {"a window moved by its layer", 40, {1, 0, 0, 1, 10, 6}, 10, 6, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    UseWindow({80, c.height});
    windows->window->setTransform(c.transform);
    ShowMarkerAt({160, 300});
    const platform::Rect frame = Bubble().frameForCamera(*Camera());
    const int left = static_cast<int>(std::lround(frame.minX() * 2));
    const int anchorRow = static_cast<int>(std::lround(frame.maxY() * 2));
    const Box drawn = DrawnWindow();
    REQUIRE_FALSE(drawn.empty());
    CHECK(drawn.x1 == left + 159 + c.dx);
    CHECK(drawn.y1 == anchorRow - 1 + c.below + c.dy);
    // The capture of a transformed view frames it by its untransformed bounds, so only the
    // capture's right and bottom edges show where the sprite is.
    if (c.dx == 0 && c.dy == 0) {
      CHECK(drawn.x0 == left);
      CHECK(drawn.y0 == anchorRow - 80);
    }
  }
}

TEST_CASE_FIXTURE(BubbleMap, "An info window whose anchor is above the horizon collapses to a point") {
  LookAt(10, 20, 0, 45);
  // A marker whose icon reaches higher than the eye: the top of the icon, where the window
  // stands, is above the horizon, and the screen point there has no ground under it.
  ShowMarkerAt({160, 240}, {20, 1000});
  const auto camera = Camera();
  const krvcore::math::Vector2f anchor = marker->style()->projectAnchor(
      marker->style()->bubbleAnchor(),
      krvcore::model::Point2D::MakeWithLatLong(marker->position().latitude,
                                               marker->position().longitude),
      camera);
  bool valid = true;
  camera->GetGroundPlaneCoordinatesPx(anchor, &valid);
  REQUIRE_FALSE(valid);

  const std::optional<krvcore::math::Matrix4f> transform = Bubble().spriteTransform();
  REQUIRE(transform);
  krvcore::math::Matrix4f collapsed;
  for (float& v : collapsed.m) v = 0;
  collapsed.at(3, 3) = 1;
  CHECK(*transform == collapsed);
  // Nothing of the window anywhere on the screen.
  CHECK(DrawnWindow(4000).empty());
}

TEST_CASE_FIXTURE(BubbleMap, "A tracking window shows its changes, a frozen one once shown again") {
  // A window that does not track its changes keeps its first finished capture until it is shown
  // again; one that does is captured anew every frame, so the application may repaint the very
  // view it handed out.
  LookAt(10, 20, 0, 30);
  for (const bool tracks : {true, false}) {
    CAPTURE(tracks);
    UseWindow({80, 40});
    ShowMarkerAt({160, 300}, {20, 20},
                 [tracks](KRVMarker& m) { m.setTracksInfoWindowChanges(tracks); });
    REQUIRE(marker->style()->bubbleUpdating() == tracks);
    REQUIRE_FALSE(DrawnWindow().empty());

    struct Paint {
      platform::Color color;
      uint32_t argb;
    };
    for (const Paint& paint : {Paint{{0, 1, 1, 1}, 0xFF00FFFF}, Paint{{0, 1, 0, 1}, kGreen}}) {
      CAPTURE(paint.argb);
      windows->window->setBackgroundColor(paint.color);
      Frames(3);
      const Box repainted = DrawnWindow(150, paint.argb);
      const Box first = DrawnWindow(150, kWindowColor);
      if (tracks) {
        CHECK(repainted.width() == 160);
        CHECK(repainted.height() == 80);
        CHECK(first.empty());
      } else {
        CHECK(repainted.empty());
        CHECK(first.width() == 160);
        CHECK(first.height() == 80);
      }
    }
    if (!tracks) {
      // Closed and shown again, the same view is captured anew.
      a->setSelectedMarker(nullptr);
      Frames(2);
      CHECK(WindowPixelsOnScreen().empty());
      Select();
      const Box shownAgain = DrawnWindow(150, kGreen);
      CHECK(shownAgain.width() == 160);
      CHECK(shownAgain.height() == 80);
      CHECK(DrawnWindow(150, kWindowColor).empty());
    }
  }
}

TEST_CASE_FIXTURE(BubbleMap, "A marker whose view tracks changes places its window every frame") {
  // The window's own layer transform moves its bubble. A frozen window is placed again when the
  // camera moves; under a marker whose view changes every frame, at every frame as well.
  LookAt(10, 20, 0, 0);
  for (const bool viewTracks : {true, false}) {
    CAPTURE(viewTracks);
    UseWindow({80, 40});
    auto icon = platform::View::create({0, 0, 20, 20});
    icon->setBackgroundColor(platform::Color{0.125, 0.25, 0.75, 1});
    ShowMarkerAt({160, 300}, {20, 20}, [&](KRVMarker& m) {
      m.setIconView(icon);
      m.setTracksViewChanges(viewTracks);
    });
    REQUIRE(marker->style()->viewUpdating() == viewTracks);
    REQUIRE_FALSE(marker->style()->bubbleUpdating());
    const Box frame = FrameInPixels();
    Box drawn = DrawnWindow();
    REQUIRE(drawn.x0 == frame.x0);
    REQUIRE(drawn.y1 == frame.y1);

    windows->window->setTransform({1, 0, 0, 1, 10, 6});
    Frames(2);
    drawn = DrawnWindow();
    CHECK(drawn.width() == 160);
    CHECK(drawn.x0 == frame.x0 + (viewTracks ? 10 : 0));
    CHECK(drawn.y1 == frame.y1 + (viewTracks ? 6 : 0));

    // Any camera change places it anew.
    a->moveCamera(*KRVCameraUpdate::scrollByX(0, 10));
    Frames(2);
    const Box moved = FrameInPixels();
    drawn = DrawnWindow();
    CHECK(std::abs(moved.y1 - frame.y1) == 20);
    CHECK(drawn.x0 == moved.x0 + 10);
    CHECK(drawn.y1 == moved.y1 + 6);
    a->moveCamera(*KRVCameraUpdate::scrollByX(0, -10));
    Settle();
  }
}

TEST_CASE_FIXTURE(BubbleMap, "An info window is drawn again by the map's next renderer") {
  LookAt(10, 20, 0, 30);
  struct Case {
    const char* name;
    bool tracks;
    bool background;
  };
  const Case cases[] = {
      {"a frozen window, the map out of its window and back", false, false},
      {"a tracking window, the map out of its window and back", true, false},
      {"a frozen window, the application in the background and back", false, true},
      {"a tracking window, the application in the background and back", true, true},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    UseWindow({80, 40});
    ShowMarkerAt({160, 300}, {20, 20},
                 [&](KRVMarker& m) { m.setTracksInfoWindowChanges(c.tracks); });
    REQUIRE(DrawnWindow().width() == 160);

    if (c.background) {
      auto application = platform::Application::shared();
      application->setApplicationState(platform::ApplicationState::Background);
      platform::RunLoop::main()->runUntilIdle();
      const bool tornDown = a->mapView()->renderer() == nullptr;
      application->setApplicationState(platform::ApplicationState::Active);
      REQUIRE(tornDown);
    } else {
      a->removeFromSuperview();
      platform::Transaction::flush();
      platform::RunLoop::main()->runUntilIdle();
      REQUIRE(a->mapView()->renderer() == nullptr);
      window->addSubview(a);
      a->layoutIfNeeded();
      platform::Transaction::flush();
    }
    platform::RunLoop::main()->runUntilIdle();
    REQUIRE(a->mapView()->renderer() != nullptr);
    Frames(6);
    CHECK(Bubble().hasSprite());
    const Box drawn = DrawnWindow();
    CHECK(drawn.width() == 160);
    CHECK(drawn.height() == 80);
    const Box frame = FrameInPixels();
    CHECK(drawn.x0 == frame.x0);
    CHECK(drawn.y1 == frame.y1);
  }
}

TEST_CASE_FIXTURE(BubbleMap, "An info window whose marker is behind the eye draws nothing") {
  // The anchor behind the eye has no screen point; the window must not turn up anywhere.
  struct Case {
    const char* name;
    double zoom, longitude, bearing;
    // Where the marker lies from the camera's target, in degrees of latitude and longitude.
    double north, east;
  };
  const Case cases[] = {
      {"just behind the eye", 15, 20, 0, -0.1, 0},
      {"far behind the eye", 15, 20, 0, -5, 0},
      {"behind and to the side", 15, 20, 0, -0.5, 0.3},
      {"behind a turned camera", 15, 20, 90, 0, -0.5},
      {"behind across the antimeridian", 15, 179.9, 270, 0.1, 0.5},
      {"behind a low camera", 20, 20, 37, -0.001, -0.001},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    const double tilt = KRVMaxViewingAngle(c.zoom);
    a->setCamera(KRVCameraPosition::cameraWithLatitude(10, c.longitude, c.zoom));
    a->setCamera(KRVCameraPosition::cameraWithLatitude(10, c.longitude, c.zoom, c.bearing, tilt));
    Settle();
    REQUIRE(a->camera()->viewingAngle() == doctest::Approx(tilt));
    double longitude = c.longitude + c.east;
    if (longitude > 180) longitude -= 360;
    const KRVCoordinate at{10 + c.north, longitude};
    bool inFront = true;
    Camera()->GetScreenCoordinatesPx(
        krvcore::model::Point2D::MakeWithLatLong(at.latitude, at.longitude), &inFront);
    REQUIRE_FALSE(inFront);

    ShowMarker(at);
    CHECK(WindowPixelsOnScreen().empty());
    if (const auto transform = Bubble().spriteTransform()) {
      for (float v : transform->m) CHECK(std::isfinite(v));
    }
  }
}

}  // namespace bubble_entity_provider_test
