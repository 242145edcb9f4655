/*
 * Tests the off-screen host and its containers. It covers row packing of active views, and
 * containers shared by two users and reused after their views leave. It also checks that captures
 * match a view's own rendering and stop once the view is no longer asked for, the log lines for
 * views taken away, and the transform shift against worked cases. Layout and newFrame() are driven
 * by hand instead of through a renderer.
 */
#include "overlays/offscreen_entities_host_view.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/foundation/log_sink.h"
#include "platform/graphics/affine_transform.h"
#include "platform/ui/view.h"

namespace {

// A one-colour square at the origin, so packed sizes are easy to predict.
std::shared_ptr<platform::View> Square(double side, platform::Color color) {
  auto view = platform::View::create({0, 0, side, side});
  view->setBackgroundColor(color);
  return view;
}

// Lays the host out as the next layout pass would.
void Layout(KRVOffscreenEntitiesHostView& host) {
  // Marking first forces the pass even when nothing changed since the last one.
  host.setNeedsLayout();
  host.layoutIfNeeded();
}

struct LogCapture {
  // sink is declared before old, so it already exists when old's initializer installs it; the
  // destructor puts the previous sink back.
  std::shared_ptr<platform::CapturingLogSink> sink = std::make_shared<platform::CapturingLogSink>();
  std::shared_ptr<platform::LogSink> old = platform::LogSink::Install(sink);
  ~LogCapture() { platform::LogSink::Install(old); }
};

// Equal only when the sizes match and every pixel's RGBA value is the same.
bool SamePixels(const platform::Image& a, const platform::Image& b) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
  for (int y = 0; y < a.pixelHeight(); ++y) {
    for (int x = 0; x < a.pixelWidth(); ++x) {
      if (a.rgbaAt(x, y) != b.rgbaAt(x, y)) return false;
    }
  }
  return true;
}

}  // namespace

TEST_CASE("The host packs active views in rows about the square root of their area") {
  auto host = KRVOffscreenEntitiesHostView::create();
  std::vector<std::shared_ptr<platform::View>> views;
  for (int i = 0; i < 3; ++i) {
    views.push_back(Square(40, {1, 0, 0, 1}));
    host->addEntityView(views.back(), kKRVOffscreenEntityTypeMarkerView);
  }
  // Capturing before any layout and frame gives the blank image.
  CHECK(host->snapshotForEntityView(views[0]) == KRVOffscreenEntitiesHostView::blankSnapshot());
  // 3 × (40 + 2) wide and 40 high.
  CHECK(host->prepareContainers() == platform::Size{126, 40});
  Layout(*host);
  std::vector<std::pair<double, double>> origins;
  for (const auto& view : views) {
    const platform::Rect frame = host->containerForView(view.get())->frame();
    CHECK(frame.size == platform::Size{40, 40});
    origins.push_back({frame.minX(), frame.minY()});
  }
  // Sorted because the host places views in address order.
  std::sort(origins.begin(), origins.end());
  // The area is 126 × 40 = 5040, and the first row ends after two views because 84² exceeds it.
  CHECK(origins == std::vector<std::pair<double, double>>{{0, 0}, {0, 42}, {42, 0}});
  CHECK(host->bounds().size == platform::Size{84, 84});
}

TEST_CASE("A view hosted for two users leaves only when both withdraw") {
  auto host = KRVOffscreenEntitiesHostView::create();
  auto view = Square(10, {0, 1, 0, 1});
  host->addEntityView(view, kKRVOffscreenEntityTypeInfoWindow);
  host->addEntityView(view, kKRVOffscreenEntityTypeMarkerView);
  const auto container = host->containerForView(view.get());
  REQUIRE(container);
  // The info window bit (1) and the marker view bit (2) combine to 3.
  CHECK(container->type() == 3);
  host->removeEntityView(view, kKRVOffscreenEntityTypeInfoWindow);
  CHECK(host->isHosting(view.get()));
  // After the first withdrawal the view stays, still used as a marker view.
  CHECK(view->superview() == container);
  host->removeEntityView(view, kKRVOffscreenEntityTypeMarkerView);
  CHECK_FALSE(host->isHosting(view.get()));
  CHECK(view->superview() == nullptr);
  CHECK(container->superview() == nullptr);
  // The container waits for reuse: the next view gets it, and no more are kept than views.
  CHECK(host->unusedContainerCount() == 1);
  auto next = Square(10, {0, 0, 1, 1});
  host->addEntityView(next, kKRVOffscreenEntityTypeMarkerView);
  CHECK(host->containerForView(next.get()) == container);
  CHECK(host->unusedContainerCount() == 0);

  // Views no sticker uses any more are withdrawn together.
  host->addEntityView(view, kKRVOffscreenEntityTypeMarkerView);
  // The pool was empty, so the re-added view got a fresh container. When it leaves, the pool is
  // trimmed to the one hosted view and then holds that container.
  host->removeUnusedEntityViews(kKRVOffscreenEntityTypeMarkerView, {next.get()});
  CHECK_FALSE(host->isHosting(view.get()));
  CHECK(host->isHosting(next.get()));
  CHECK(host->unusedContainerCount() == 1);
}

TEST_CASE("Captures show the view as it renders itself, and only while it is asked for") {
  auto host = KRVOffscreenEntitiesHostView::create();
  auto view = platform::View::create({0, 0, 30, 20});
  view->setBackgroundColor(platform::Color{0.2, 0.4, 0.9, 1});
  auto dot = platform::View::create({5, 5, 6, 4});
  dot->setBackgroundColor(platform::Color{1, 1, 0, 1});
  view->addSubview(dot);
  auto other = Square(12, {1, 0, 0, 1});
  host->addEntityView(view, kKRVOffscreenEntityTypeMarkerView);
  host->addEntityView(other, kKRVOffscreenEntityTypeMarkerView);
  Layout(*host);
  host->newFrame();
  REQUIRE(host->frameSnapshot());
  CHECK(host->isSnapshotReadyForEntityView(view));
  // The crop must match the view's own snapshot at the same scale pixel for pixel, including the
  // inner dot.
  const auto capture = host->snapshotForEntityView(view);
  const auto own = view->snapshotImage(host->snapshotScale());
  REQUIRE(capture);
  REQUIRE(own);
  CHECK(SamePixels(*capture, *own));

  // Only `view` was asked for in this frame: the next layout parks the other one.
  Layout(*host);
  host->newFrame();
  CHECK(host->isSnapshotReadyForEntityView(view));
  CHECK_FALSE(host->isSnapshotReadyForEntityView(other));
  CHECK(host->containerForView(other.get())->frame() ==
        KRVOffscreenEntitiesHostView::outsideSnapshotArea());
  // Nothing asked for at all: nothing is captured.
  Layout(*host);
  host->newFrame();
  // A layout with no active view gives zero bounds, so newFrame renders nothing.
  CHECK_FALSE(host->frameSnapshot());
  CHECK(host->snapshotForEntityView(view) == KRVOffscreenEntitiesHostView::blankSnapshot());
}

TEST_CASE("The host logs views taken away from it") {
  LogCapture log;
  auto host = KRVOffscreenEntitiesHostView::create();
  auto view = Square(10, {0, 1, 0, 1});
  host->addEntityView(view, kKRVOffscreenEntityTypeMarkerView);
  // Removed directly with its marker bit still set, so the host logs it and drops its entry.
  view->removeFromSuperview();
  CHECK(log.sink->contains("should not be removed from its superview while in use"));
  CHECK_FALSE(host->isHosting(view.get()));
  CHECK(host->snapshotForEntityView(view) == KRVOffscreenEntitiesHostView::blankSnapshot());
  CHECK(log.sink->contains("Could not render the UIView for a marker or info window"));
  // The host never recorded this container, so when its subview leaves, the host finds no entry
  // for it.
  auto container = KRVOffscreenEntityView::create();
  host->addSubview(container);
  auto foreign = Square(5, {0, 0, 0, 1});
  container->addSubview(foreign);
  foreign->removeFromSuperview();
  CHECK(log.sink->contains("A foreign UIView was detected."));
}

TEST_CASE("A layer transform shifts a view's anchor") {
  struct Case {
    const char* name;
    platform::AffineTransform transform;
    platform::Point anchor;
    platform::Point shift;
  };
  // On a 10-point view at scale 2: about the centre px = py = 0, so only the translation counts;
  // about the top left px = −10 and py = 10, and scale 2 moves the centre by (10, −10).
  const Case cases[] = {
      {"identity about a corner", {}, {0, 0}, {0, 0}},
      {"scale 2 about the centre", {2, 0, 0, 2, 0, 0}, {0.5, 0.5}, {0, 0}},
      {"scale 2 about the top left", {2, 0, 0, 2, 0, 0}, {0, 0}, {10, -10}},
      {"a translation", {1, 0, 0, 1, 3, 4}, {0.5, 0.5}, {3, 4}},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    auto view = platform::View::create({0, 0, 10, 10});
    view->layer()->setAnchorPoint(c.anchor);
    view->setTransform(c.transform);
    CHECK(KRVOffscreenEntitiesHostView::shiftTransformForView(view.get(), 2) == c.shift);
  }
  // A null view has no layer and gives no shift.
  CHECK(KRVOffscreenEntitiesHostView::shiftTransformForView(nullptr, 2) == platform::Point{0, 0});
}
