/*
 * Builds a picture of a screen by drawing a list of windows' layer trees into one bitmap sized to
 * the screen's bounds times its scale. Both public entry points lead to
 * internalScreenshotOfScreen: the main-screen one passes the main screen, and screenshotOfScreen
 * passes only the key window, when there is one. The layer renderer is given PresentedFrame, so
 * EAGL layers add the last frame their drawable presented. The finished image is tagged with the
 * orientation that matches the application's status bar orientation.
 */
#include "mapview/screenshot.h"

#include <cmath>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/application.h"
#include "platform/gl/gl_layer.h"
#include "platform/graphics/bitmap_context.h"
#include "renderer/eagl_layer.h"

namespace {

// GL layers show their last presented frame.
std::shared_ptr<const platform::GLFrame> PresentedFrame(const platform::Layer& layer) {
  // Layers that are not a KRVEAGLLayer, or that have no drawable yet, give no frame.
  const auto* gl = dynamic_cast<const KRVEAGLLayer*>(&layer);
  if (gl == nullptr || !gl->drawable()) return nullptr;
  return gl->drawable()->lastPresentedFrame();
}

// Portrait, and any value not listed below, gives Up.
platform::ImageOrientation OrientationOfInterface(platform::InterfaceOrientation orientation) {
  switch (orientation) {
    case platform::InterfaceOrientation::PortraitUpsideDown:
      return platform::ImageOrientation::Down;
    case platform::InterfaceOrientation::LandscapeLeft:
      return platform::ImageOrientation::Left;
    case platform::InterfaceOrientation::LandscapeRight:
      return platform::ImageOrientation::Right;
    default:
      return platform::ImageOrientation::Up;
  }
}

}  // namespace

std::shared_ptr<platform::Image> KRVScreenshot::screenshotOfMainScreenWaitForUpdates(bool wait) {
  return screenshotOfScreen(platform::Screen::mainScreen(), wait);
}

std::shared_ptr<platform::Image> KRVScreenshot::screenshotOfScreen(
    const std::shared_ptr<platform::Screen>& screen, bool wait) {
  std::vector<std::shared_ptr<platform::Window>> windows;
  if (auto key = platform::Window::keyWindow()) windows.push_back(std::move(key));
  return internalScreenshotOfScreen(screen, wait, windows);
}

std::shared_ptr<platform::Image> KRVScreenshot::internalScreenshotOfScreen(
    const std::shared_ptr<platform::Screen>& screen, bool wait,
    const std::vector<std::shared_ptr<platform::Window>>& windows) {
  // A null screen gives zero bounds, so the width is zero and the method returns null before any
  // context is made.
  const platform::Rect bounds = screen ? screen->bounds() : platform::Rect{};
  const double scale = screen ? screen->scale() : 1.0;
  // Pixel sizes round up: 100.25 pt at scale 2 is 200.5, which becomes 201 px.
  const int width = static_cast<int>(std::ceil(bounds.size.width * scale));
  const int height = static_cast<int>(std::ceil(bounds.size.height * scale));
  if (width <= 0 || height <= 0) return nullptr;
  auto context = platform::BitmapContext::createRGB(width, height);
  if (!context) return nullptr;
  // With the context scaled, window frames and layer contents are drawn in points.
  context->scale(scale, scale);
  const platform::LayerRenderer renderer(&PresentedFrame);
  for (const auto& window : windows) {
    // Null entries and windows on another screen are skipped, so an empty list still yields a
    // blank image of the screen's size.
    if (!window || window->screen() != screen) continue;
    if (wait) window->layoutIfNeeded();
    const platform::Rect frame = window->frame();
    // Saving and restoring the state keeps one window's translation from shifting the next window.
    context->saveGState();
    context->translate(frame.minX(), frame.minY());
    renderer.renderInContext(*window->layer(), *context);
    context->restoreGState();
  }
  return context->makeImage(
      scale, OrientationOfInterface(platform::Application::shared()->statusBarOrientation()));
}
