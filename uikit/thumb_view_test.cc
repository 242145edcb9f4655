/*
 * Checks that a thumb view grows its touch area to a 48-point square when its circle is smaller,
 * and that its border, corner radius, shadow path and elevation all land on its rasterised shadow
 * layer.
 */
#include "uikit/thumb_view.h"

#include <doctest/doctest.h>

#include "platform/ui/screen.h"

namespace thumb_view_cases {

TEST_CASE("A thumb takes touches in a square of at least 48 points") {
  struct Case {
    double radius;
    double grow;  // beyond each edge
  };
  // grow = max(0, 24 − radius): radius 6 gives 18 and 10 gives 14, while 24 and 30 give 0.
  const Case cases[] = {{6, 18}, {10, 14}, {24, 0}, {30, 0}};
  for (const Case& c : cases) {
    CAPTURE(c.radius);
    auto thumb = KRVx_VNTThumbView::initWithFrame({0, 0, 2 * c.radius, 2 * c.radius});
    thumb->setCornerRadius(c.radius);
    const double side = 2 * c.radius;
    // Half a point inside and outside the left and bottom edges of the grown square.
    CHECK(thumb->pointInside({-c.grow + 0.5, c.radius}));
    CHECK_FALSE(thumb->pointInside({-c.grow - 0.5, c.radius}));
    CHECK(thumb->pointInside({c.radius, side + c.grow - 0.5}));
    CHECK_FALSE(thumb->pointInside({c.radius, side + c.grow + 0.5}));
  }
}

TEST_CASE("A thumb's border, shadow and shadow path live in its shadow layer") {
  auto thumb = KRVx_VNTThumbView::initWithFrame({0, 0, 12, 12});
  const auto layer = thumb->shadowLayer();
  REQUIRE(layer);
  CHECK(layer->shouldRasterize());
  CHECK(layer->rasterizationScale() == platform::Screen::mainScreen()->scale());

  thumb->setBorderWidth(2);
  CHECK(layer->borderWidth() == 2);
  thumb->setCornerRadius(6);
  CHECK(layer->cornerRadius() == 6);
  // A new corner radius marks the view for layout, and that layout rebuilds the shadow path.
  CHECK(thumb->needsLayout());
  thumb->layoutIfNeeded();
  CHECK(layer->shadowPath() == platform::ShapePath::roundedRect({0, 0, 12, 12}, 6));

  CHECK_FALSE(thumb->hasShadow());
  CHECK(layer->elevation() == 0);
  thumb->setHasShadow(true);
  CHECK(layer->elevation() == 2);
  thumb->setHasShadow(false);
  CHECK(layer->elevation() == 0);
}

}  // namespace thumb_view_cases
