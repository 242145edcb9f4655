/*
 * Exercises ImageView's sizing, its switch to the highlighted image, and its drawing. Bordered
 * builds square test images with a one-pixel border. Snapshots of the view are checked pixel by
 * pixel for kept caps and for placement under a content mode.
 */
#include "platform/ui/image_view.h"

#include <doctest/doctest.h>

#include <cstdlib>

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/pixel_test_support.h"

namespace platform {
namespace {

std::shared_ptr<Image> Bordered(int size, double scale) {
  // Red with a one-pixel blue border.
  auto context = BitmapContext::createRGB(size, size);
  // The whole square is filled blue first, then the inside from one pixel in is filled red,
  // leaving the border; makeImage's scale sets the point size to size / scale.
  context->setFillColor({0, 0, 1, 1});
  context->fillRect(Rect(0, 0, size, size));
  context->setFillColor({1, 0, 0, 1});
  context->fillRect(Rect(1, 1, size - 2, size - 2));
  return context->makeImage(scale);
}

using testing::Near;

TEST_CASE("image view sizes to its image and shows the highlighted one while highlighted") {
  auto plain = Bordered(8, 2);
  auto lit = Bordered(6, 1);
  auto view = ImageView::withImage(plain);
  // 8 pixels at scale 2 give a 4 × 4 point frame.
  CHECK(view->frame() == Rect(0, 0, 4, 4));
  CHECK_FALSE(view->isUserInteractionEnabled());
  CHECK(view->layer()->contents() == plain);
  view->setHighlightedImage(lit);
  CHECK(view->displayedImage() == plain);
  view->setHighlighted(true);
  CHECK(view->displayedImage() == lit);
  CHECK(view->layer()->contents() == lit);
  // The highlighted image is 6 pixels at scale 1, so 6 × 6 points.
  CHECK(view->sizeThatFits({}) == Size{6, 6});
  view->setHighlightedImage(nullptr);
  // Clearing the highlighted image while still highlighted falls back to the plain image.
  CHECK(view->displayedImage() == plain);
  view->setImage(nullptr);
  CHECK(view->sizeThatFits({}) == Size{});
}

TEST_CASE("image view draws resizable images with their caps and follows its content mode") {
  auto view = ImageView::create(Rect(0, 0, 20, 10));
  // One-pixel caps on every side keep the border rows and columns fixed while the 4-pixel image
  // stretches to 20 × 10.
  view->setImage(Bordered(4, 1)->resizableWithCapInsets({1, 1, 1, 1}));
  auto shot = view->snapshotImage(1);
  REQUIRE(shot);
  // The one-pixel border stays one pixel wide all round; the middle stretches.
  CHECK(Near(shot->rgbaAt(0, 5), 0x0000FFFF));
  CHECK(Near(shot->rgbaAt(19, 5), 0x0000FFFF));
  CHECK(Near(shot->rgbaAt(10, 0), 0x0000FFFF));
  CHECK(Near(shot->rgbaAt(2, 5), 0xFF0000FF));
  CHECK(Near(shot->rgbaAt(17, 8), 0xFF0000FF));

  view->setImage(Bordered(4, 1));
  view->setContentMode(ViewContentMode::kCenter);
  // Content mode kCenter maps onto the layer's "center" gravity.
  CHECK(view->layer()->contentsGravity() == "center");
  auto centred = view->snapshotImage(1);
  // Centred unscaled, the 4 × 4 image covers x 8–11 and y 3–6, so (2,5) is transparent, (9,4) is
  // red inside, and (8,3) is the blue corner.
  CHECK(Near(centred->rgbaAt(2, 5), 0x00000000));
  CHECK(Near(centred->rgbaAt(9, 4), 0xFF0000FF));
  CHECK(Near(centred->rgbaAt(8, 3), 0x0000FFFF));
}

}  // namespace
}  // namespace platform
