/*
 * Tests the screenshot overlay and KRVScreenshot on a map whose bottom-left quarter is painted
 * red. The local capture helper renders the layer tree with no frame source, so the map shows up
 * in a capture only through the overlay's still image. The cases cover KRVImageFromGLRows row
 * order and opacity, where the overlay is placed, its removal by the did-notification or after 0.5
 * s of manual time, its refusal for another screen or a hidden view, and the window list and
 * orientation of screen pictures.
 */
#include "mapview/screenshot_overlay.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "mapview/gl_paint_test_support.h"
#include "mapview/gl_view_snapshot.h"
#include "mapview/screenshot.h"
#include "mapview/screenshot_notifications.h"
#include "mapview/vector_map_view_test_support.h"
#include "platform/animation/layer_renderer.h"
#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "platform/gl/gl_layer.h"
#include "renderer/vector_map_passes.h"

namespace {

using krvcore::base::MakeReffed;

// The window's layer tree drawn the way a host capture draws it: GL content left out.
std::shared_ptr<platform::Image> Capture(platform::Window& window, double scale) {
  // Unlike KRVScreenshot, this renderer is given no PresentedFrame source.
  return platform::LayerRenderer().renderImage(*window.layer(), scale);
}

// A map whose bottom-left quarter is red, so that rows turned upside down would show.
struct CaptureFixture : MapViewFixture {
  CaptureFixture() {
    Show();
    REQUIRE(view->entityRenderer() != nullptr);
    view->entityRenderer()->AddEntity(MakeReffed<ScissoredPaint>(
        krvcore::renderer::KRVVectorMap::kPassIDRaster, ScissoredPaint::Part{0, 0, 0.5f, 0.5f},
        std::vector<float>{1, 0, 0, 1}, kMapBackground));
    // Presenting one frame here means each case starts with a last presented frame on the
    // drawable.
    Frame();
  }
  // The screen is sent as the notification's object, which screenshotPrepare compares with the
  // view window's screen.
  void Post(const char* name, std::shared_ptr<void> screen) {
    platform::NotificationCenter::defaultCenter()->post(name, std::move(screen));
  }
};

constexpr uint32_t kRed = 0xff0000ffu;
// Packed as 0xRRGGBBAA like kRed: 237, 234, 226 with alpha 255 gives 0xedeae2ff.
constexpr uint32_t kBackground = (237u << 24) | (234u << 16) | (226u << 8) | 255u;

}  // namespace

TEST_CASE("GL rows become an upright opaque image") {
  // Two rows of one pixel: the bottom row (first in GL) red, the top row blue, alpha zero.
  const std::vector<uint8_t> rgba = {255, 0, 0, 0, 0, 0, 255, 0};
  auto image = KRVImageFromGLRows(rgba, 1, 2, 2.0);
  REQUIRE(image != nullptr);
  // GL's first row is the bottom, so image row 0 is the blue pixel, and its alpha of zero comes
  // out as 255.
  CHECK(image->rgbaAt(0, 0) == 0x0000ffffu);
  CHECK(image->rgbaAt(0, 1) == kRed);
  CHECK(image->scale() == 2.0);
  // A 2 × 2 image needs 16 bytes, but only 8 are given.
  CHECK(KRVImageFromGLRows(rgba, 2, 2, 1.0) == nullptr);  // too few bytes
}

TEST_CASE_FIXTURE(CaptureFixture, "A capture of the window shows the map's last frame") {
  const double scale = view->contentScaleFactor();
  auto frame = view->drawable()->lastPresentedFrame();
  REQUIRE(frame != nullptr);
  const int w = frame->width();
  const int h = frame->height();
  // With w = 64 and h = 48 this samples (16, 35), which lies in the left half and the lower half.
  REQUIRE(frame->rgbaAt(w / 4, h - 1 - h / 4) == kRed);

  // Without the notifications the capture has nothing of the map.
  auto bare = Capture(*window, scale);
  REQUIRE(bare != nullptr);
  CHECK(bare->rgbaAt(w / 4, h - 1 - h / 4) != kRed);

  Post(kKRVWillTakeScreenshotNotification, window->screen());
  auto overlay = view->screenshotOverlayView();
  REQUIRE(overlay != nullptr);
  const auto& siblings = window->subviews();
  auto at = std::find(siblings.begin(), siblings.end(), view);
  // The overlay must be the view's very next sibling.
  REQUIRE(at + 1 < siblings.end());
  CHECK(*(at + 1) == overlay);
  // A second will-notification keeps the one overlay.
  Post(kKRVWillTakeScreenshotNotification, window->screen());
  CHECK(view->screenshotOverlayView() == overlay);

  auto shot = Capture(*window, scale);
  REQUIRE(shot != nullptr);
  REQUIRE(shot->pixelWidth() == w);
  REQUIRE(shot->pixelHeight() == h);
  // The overlay's image must match the presented frame pixel for pixel at the frame's size.
  bool same = true;
  for (int y = 0; y < h && same; ++y) {
    for (int x = 0; x < w && same; ++x) same = shot->rgbaAt(x, y) == frame->rgbaAt(x, y);
  }
  CHECK(same);
  CHECK(shot->rgbaAt(w / 4, h - 1 - h / 4) == kRed);
  // The upper-left quarter shows the background, so rows were not turned upside down.
  CHECK(shot->rgbaAt(w / 4, h / 4) == kBackground);

  SUBCASE("the did-notification takes the overlay away") {
    Post(kKRVDidTakeScreenshotNotification, window->screen());
    CHECK(view->screenshotOverlayView() == nullptr);
    CHECK(std::find(siblings.begin(), siblings.end(), overlay) == siblings.end());
  }
  SUBCASE("without it the overlay goes after 0.5 s") {
    // 0.4 s is under kTakedownDelay, so the overlay stays, and the further 0.1 s reaches 0.5 s and
    // lets the timer fire.
    time.advanceSeconds(0.4);
    platform::RunLoop::main()->runUntilIdle();
    CHECK(view->screenshotOverlayView() == overlay);
    time.advanceSeconds(0.1);
    platform::RunLoop::main()->runUntilIdle();
    CHECK(view->screenshotOverlayView() == nullptr);
    CHECK(std::find(siblings.begin(), siblings.end(), overlay) == siblings.end());
  }
}

TEST_CASE_FIXTURE(CaptureFixture, "Captures of another screen or of a hidden map place nothing") {
  // A fresh int can never be the window's screen, so the pointer comparison fails.
  Post(kKRVWillTakeScreenshotNotification, std::make_shared<int>(0));
  CHECK(view->screenshotOverlayView() == nullptr);
  view->setHidden(true);
  Post(kKRVWillTakeScreenshotNotification, window->screen());
  CHECK(view->screenshotOverlayView() == nullptr);
}

TEST_CASE_FIXTURE(CaptureFixture, "A screen picture includes the map and the interface's turn") {
  auto frame = view->drawable()->lastPresentedFrame();
  REQUIRE(frame != nullptr);
  auto screen = window->screen();
  REQUIRE(screen != nullptr);
  // With wait set to true, the window's pending layout is done before drawing.
  auto shot = KRVScreenshot::internalScreenshotOfScreen(screen, true, {window});
  REQUIRE(shot != nullptr);
  CHECK(shot->orientation() == platform::ImageOrientation::Up);
  // The map sits at the window's origin; its last frame shows as presented.
  const double scale = screen->scale();
  const int w = frame->width();
  const int h = frame->height();
  // The map sits at the window's origin, so the screen image must be at least as wide as the
  // frame.
  REQUIRE(shot->pixelWidth() >= w);
  CHECK(std::abs(scale - view->contentScaleFactor()) < 1e-9);
  CHECK(shot->rgbaAt(w / 4, h - 1 - h / 4) == kRed);
  CHECK(shot->rgbaAt(w / 4, h / 4) == kBackground);
  // Only the windows given are drawn.
  CHECK(KRVScreenshot::internalScreenshotOfScreen(screen, false, {})->rgbaAt(w / 4, h / 4) !=
        kBackground);

  auto app = platform::Application::shared();
  // PortraitUpsideDown maps to Down, and the orientation is set back to Portrait afterwards so
  // that later cases get Up.
  app->setStatusBarOrientation(platform::InterfaceOrientation::PortraitUpsideDown);
  CHECK(KRVScreenshot::screenshotOfScreen(screen, false)->orientation() ==
        platform::ImageOrientation::Down);
  app->setStatusBarOrientation(platform::InterfaceOrientation::Portrait);
}
