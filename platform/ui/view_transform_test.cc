// Views with transforms: conversion, hit testing, drawing and animation.
#include <doctest/doctest.h>

#include <cmath>
#include <cstdlib>

#include "platform/animation/display_link.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

bool Near(const Point& a, const Point& b) {
  return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
}

TEST_CASE("view transforms turn and scale about the centre for conversion and hit testing") {
  auto window = Window::create({0, 0, 200, 200});
  window->setHidden(false);
  // 40 x 20 centred at (100, 100).
  auto view = View::create({80, 90, 40, 20});
  window->addSubview(view);
  auto child = View::create({0, 0, 10, 10});
  view->addSubview(child);
  view->setTransform(AffineTransform::rotation(M_PI / 2));
  CHECK(view->frame() == Rect(80, 90, 40, 20));  // the frame is the untransformed one

  struct Case {
    Point local;   // in the view
    Point window;  // where it lands in the window after a quarter turn about (100, 100)
  };
  const Case cases[] = {
      {{20, 10}, {100, 100}},  // the centre stays
      {{40, 10}, {100, 120}},  // the right edge's middle turns down
      {{0, 0}, {110, 80}},     // the top-left corner
  };
  for (const Case& c : cases) {
    CHECK(Near(view->convertPointToView(c.local, window.get()), c.window));
    CHECK(Near(view->convertPointFromView(c.window, window.get()), c.local));
  }
  // The child's box turns with its parent: its bounds in the window are turned too.
  const Rect childInWindow = child->convertRectToView(child->bounds(), window.get());
  CHECK(childInWindow.origin.x == doctest::Approx(100));
  CHECK(childInWindow.origin.y == doctest::Approx(80));
  CHECK(childInWindow.size.width == doctest::Approx(10));
  CHECK(childInWindow.size.height == doctest::Approx(10));

  // Hit testing follows the turned shape: 10 wide, 40 tall now.
  CHECK(window->hitTest({100, 118}) == view);
  CHECK(window->hitTest({115, 100}) == window);
  CHECK(window->hitTest({105, 85}) == child);

  SUBCASE("a view squashed flat takes no touches and converts without failing") {
    view->setTransform(AffineTransform::scaling(0, 1));
    CHECK(window->hitTest({100, 100}) == window);
    CHECK(std::isfinite(view->convertPointFromView({1, 2}, window.get()).x));
  }
}

TEST_CASE("view transforms draw in snapshots and animate inside animation blocks") {
  ManualTimeScope time(1'700'000'000.0, 100.0);
  auto root = View::create({0, 0, 40, 40});
  root->setBackgroundColor(Color{1, 1, 1, 1});
  auto bar = View::create({10, 18, 20, 4});
  bar->setBackgroundColor(Color{1, 0, 0, 1});
  root->addSubview(bar);
  bar->setTransform(AffineTransform::rotation(M_PI / 2));
  auto shot = root->snapshotImage(1);
  REQUIRE(shot);
  CHECK(shot->rgbaAt(20, 12) == 0xFF0000FF);  // upright now
  CHECK(shot->rgbaAt(12, 20) == 0xFFFFFFFF);

  // Drawn into part of a larger context, stretched from the bounds into the rectangle.
  auto context = BitmapContext::createRGB(100, 100);
  root->drawViewHierarchyInRect(*context, Rect(20, 20, 80, 80), false);
  auto drawn = context->makeImage();
  CHECK(drawn->rgbaAt(10, 10) == 0);           // outside the rectangle
  CHECK(drawn->rgbaAt(60, 44) == 0xFF0000FF);  // the bar at (20, 12) in the view, doubled
  CHECK(drawn->rgbaAt(44, 60) == 0xFFFFFFFF);

  // Outside a block the change applied at once; inside one it animates.
  CHECK(bar->layer()->animationKeys().empty());
  View::animate(1, 0, [&] { bar->setTransform(AffineTransform()); });
  REQUIRE(bar->layer()->animationForKey(kLayerTransformKey));
  time.advanceMillis(1000.0 / DisplayLink::kScreenRefreshRate * 30);
  RunLoop::main()->runUntilIdle();
  const AffineTransform half = bar->layer()->presentationLayer()->transform();
  CHECK(half.b > 0.1);
  CHECK(half.b < 0.9);
}

}  // namespace
}  // namespace platform
