/*
 * Checks that snapshot views show a fixed picture at the screen's scale, and that a scroll view
 * draws any content rectangle regardless of its offset or clipping.
 */
#include <doctest/doctest.h>

#include "platform/foundation/device.h"
#include "platform/graphics/image.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace view_snapshot_test {

using platform::Color;
using platform::Rect;
using platform::View;

// Each value packs red, green, blue and alpha one byte each, in the form rgbaAt returns.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF;

std::shared_ptr<View> Filled(const Rect& frame, const Color& color) {
  auto view = View::create(frame);
  view->setBackgroundColor(color);
  return view;
}

// Puts its only subview in its right half when laid out.
class SplitView : public View {
 public:
  void layoutSubviews() override {
    const Rect b = bounds();
    // For the test's 20 x 10 bounds this frames the subview at (10, 0, 10, 10).
    subviews().front()->setFrame(Rect(b.size.width / 2, 0, b.size.width / 2, b.size.height));
  }
};

TEST_CASE("A snapshot view shows the view as it was, at the origin and the screen's scale") {
  platform::ScreenScaleScope scale(2.0);
  // At scale 2 this 20 x 10 view gives a 40 x 20 pixel picture.
  auto view = View::make<SplitView>(Rect(30, 40, 20, 10));
  view->setBackgroundColor(Color{1, 0, 0, 1});
  view->addSubview(Filled(Rect(0, 0, 5, 10), Color{0, 0, 1, 1}));

  auto before = view->snapshotViewAfterScreenUpdates(false);
  CHECK(before->frame() == Rect(0, 0, 20, 10));
  const auto& image = before->layer()->contents();
  REQUIRE(image);
  CHECK(image->pixelWidth() == 40);
  CHECK(before->layer()->contentsScale() == 2);
  // Pixel (2, 10) is point (1, 5), inside the 5-wide blue subview before any layout has run.
  CHECK(image->rgbaAt(2, 10) == kBlue);   // the subview where it stood
  CHECK(image->rgbaAt(30, 10) == kRed);

  view->setNeedsLayout();
  auto after = view->snapshotViewAfterScreenUpdates(true);
  // Layout moved the subview to points 10..20, which are pixels 20..40, so pixel 2 is now
  // background and pixel 30 is subview.
  CHECK(after->layer()->contents()->rgbaAt(2, 10) == kRed);
  CHECK(after->layer()->contents()->rgbaAt(30, 10) == kBlue);
  // A later change of the view leaves the first picture alone.
  CHECK(before->layer()->contents()->rgbaAt(2, 10) == kBlue);
}

TEST_CASE("A scroll view's content draws for any rectangle without clipping or scrolling") {
  platform::ScreenScaleScope scale(1.0);
  auto scroll = platform::ScrollView::create(Rect(0, 0, 100, 100));
  scroll->setClipsToBounds(true);
  scroll->setContentSize({100, 400});
  scroll->addSubview(Filled(Rect(0, 0, 100, 50), Color{0, 1, 0, 1}));
  scroll->addSubview(Filled(Rect(0, 150, 100, 50), Color{1, 0, 0, 1}));
  scroll->setContentOffset({0, 120});

  struct Case {
    Rect rect;
    int y;
    uint32_t pixel;
  };
  // At scale 1 a pixel row is a content y: the first rectangle starts at 140, so row 5 is y 145,
  // above the red view at 150, and row 15 is y 155, inside it.
  const Case cases[] = {
      {Rect(0, 140, 100, 80), 5, 0},       // above the red view: nothing
      {Rect(0, 140, 100, 80), 15, kRed},   // within the bounds
      {Rect(0, 0, 100, 60), 10, kGreen},   // above the bounds: shown all the same
      {Rect(0, 0, 100, 60), 55, 0},
      {Rect(50, 190, 20, 20), 5, kRed},    // across the rectangle's corner
      {Rect(50, 190, 20, 20), 15, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.rect.origin.y);
    CAPTURE(c.y);
    auto image = scroll->contentImageInRect(c.rect);
    REQUIRE(image);
    CHECK(image->pixelWidth() == static_cast<int>(c.rect.size.width));
    CHECK(image->pixelHeight() == static_cast<int>(c.rect.size.height));
    CHECK(image->rgbaAt(1, c.y) == c.pixel);
  }
  CHECK(scroll->contentOffset() == platform::Point{0, 120});
  CHECK(scroll->clipsToBounds());
  // A rectangle with no width gives no image.
  CHECK(scroll->contentImageInRect(Rect(0, 0, 0, 10)) == nullptr);
}

}  // namespace view_snapshot_test
