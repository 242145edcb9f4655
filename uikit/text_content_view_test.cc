#include "uikit/text_content_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>

#include "platform/text/text_drawing.h"
#include "uikit/typography.h"

namespace {

double LineHeight(const platform::TextFont& font) {
  return platform::TextDrawing::measure("", font).height;
}

}  // namespace

TEST_CASE("A title-only row on 320 points: a 288-point label of one medium 14-point line") {
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Title");
  const platform::TextFont font = KRVx_ZOVTypography::body2Font();
  CHECK(font.pointSize == 14);
  const double height = KRVx_ZOVHeightForObject(*object, 320);
  CHECK(height == 16 + std::ceil(LineHeight(font)) + 16);

  auto view = KRVx_ZOVTextContentView::create({0, 0, 320, height});
  view->updateViewWithObject(object);
  view->layoutIfNeeded();
  CHECK(view->textLabel()->frame() ==
        platform::Rect(16, 16, 288, std::ceil(LineHeight(font))));
  CHECK(view->textLabel()->text() == "Title");
  CHECK(view->textLabel()->font() == font);
  CHECK(view->detailTextLabel()->frame().size.height == 0);
}
