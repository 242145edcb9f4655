/*
 * Checks the layout calls against hand-computed frames. Containers have odd sizes so the halves
 * are fractional and the rounding down shows. Both the superview and the sibling container cases
 * are covered, as are the three spacing modes of centerAlignViews and the inputs that must change
 * nothing.
 */
#include "base/stackshot/view_layout.h"

#include <doctest/doctest.h>

#include <memory>
#include <vector>

namespace {

using platform::Rect;
using platform::View;

// Collects the x origins in array order, so the expected vectors read left to right.
std::vector<double> OriginsX(const std::vector<std::shared_ptr<View>>& views) {
  std::vector<double> origins;
  for (const auto& view : views) origins.push_back(view->frame().origin.x);
  return origins;
}

TEST_CASE("Views are centred in their superview or beside a sibling") {
  // The origin (20, 40) matters only when the container is a sibling; its 101 by 61 size makes
  // each half end in .5.
  auto container = View::create({20, 40, 101, 61});
  auto inner = View::create({0, 0, 50, 20});
  container->addSubview(inner);

  KRVx_TVCSViewLayout::centerView(inner.get(), container.get());
  // Vertically, 61 - 20 = 41, half 20.5, rounded down to 20.
  CHECK(inner->frame() == Rect(25, 20, 50, 20));  // floor(51 / 2), floor(41 / 2)

  // A sibling container adds its own origin.
  auto sibling = View::create({0, 0, 50, 20});
  KRVx_TVCSViewLayout::centerViewHorizontallyWithinView(sibling.get(), container.get());
  CHECK(sibling->frame() == Rect(45, 0, 50, 20));  // 20 + floor(50.5 - 25)
  KRVx_TVCSViewLayout::centerViewVerticallyWithinView(sibling.get(), container.get());
  CHECK(sibling->frame() == Rect(45, 60, 50, 20));  // 40 + floor(30.5 - 10)

  // No container and unknown orientations change nothing.
  KRVx_TVCSViewLayout::centerView(sibling.get(), nullptr);
  // Orientation 2 reaches setOriginValue and is refused there, as is -1 below; only orientation 1
  // then moves y.
  KRVx_TVCSViewLayout::centerView(sibling.get(), container.get(), 2);
  KRVx_TVCSViewLayout::setOriginValue(5, sibling.get(), -1);
  CHECK(sibling->frame() == Rect(45, 60, 50, 20));
  KRVx_TVCSViewLayout::setOriginValue(5, sibling.get(), 1);
  CHECK(sibling->frame() == Rect(45, 5, 50, 20));
}

TEST_CASE("Views are distributed along one axis of a container") {
  // Three 50 by 40 children of a 300 by 300 container, all starting at origin 0.
  auto container = View::create({0, 0, 300, 300});
  std::vector<std::shared_ptr<View>> views;
  for (int i = 0; i < 3; ++i) {
    views.push_back(View::create({0, 0, 50, 40}));
    container->addSubview(views.back());
  }

  SUBCASE("even gaps before between and after") {
    KRVx_TVCSViewLayout::centerAlignViewsAlongView(views, container.get());
    // 150 free points over 4 gaps give 37; each view then starts 37 after the right edge of the
    // previous one.
    CHECK(OriginsX(views) == std::vector<double>{37, 124, 211});
  }
  SUBCASE("end views at the offset") {
    KRVx_TVCSViewLayout::centerAlignViewsAlongView(views, container.get(), 10);
    // Ends at 10 and 300 - 10 - 50 = 240; the middle view sits 65 after the first one's right edge
    // at 60.
    CHECK(OriginsX(views) == std::vector<double>{10, 125, 240});
  }
  SUBCASE("a fixed separation from the start") {
    KRVx_TVCSViewLayout::centerAlignViewsDownView(views, container.get(), 5, 0);
    for (size_t i = 0; i < views.size(); ++i) {
      // Separation 5 down 40-high views gives steps of 45 from 5, and the horizontal origins stay
      // 0.
      CHECK(views[i]->frame().origin.y == 5 + 45.0 * static_cast<double>(i));
      CHECK(views[i]->frame().origin.x == 0);
    }
  }
  SUBCASE("one view sits at the offset") {
    std::vector<std::shared_ptr<View>> one{views.front()};
    // With one view there are no gaps between views, so the offset alone places it.
    KRVx_TVCSViewLayout::centerAlignViewsAlongView(one, container.get(), 0, 15);
    CHECK(views.front()->frame().origin.x == 15);
  }
  SUBCASE("siblings start at the container's origin") {
    auto beside = View::create({100, 0, 200, 50});
    auto a = View::create({0, 0, 40, 10});
    auto b = View::create({0, 0, 40, 10});
    // a and b have no superview, so placement starts at beside's x of 100: a at 120, and b at 160
    // + 20 = 180.
    KRVx_TVCSViewLayout::centerAlignViewsAlongView({a, b}, beside.get(), 20, 0);
    CHECK(a->frame().origin.x == 120);
    CHECK(b->frame().origin.x == 180);
  }
  SUBCASE("an empty array changes nothing") {
    KRVx_TVCSViewLayout::centerAlignViewsAlongView({}, container.get());
    // An empty array returns at once, so the origins stay 0.
    CHECK(OriginsX(views) == std::vector<double>{0, 0, 0});
  }
}

}  // namespace
