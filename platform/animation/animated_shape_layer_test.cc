#include "platform/animation/animated_shape_layer.h"

#include <doctest/doctest.h>

#include "platform/animation/transaction.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"

using platform::AnimatedShapeLayer;
using platform::Point;

TEST_CASE("An outline animates corner by corner and fills what lies inside it") {
  platform::ManualTimeScope time;
  auto layer = AnimatedShapeLayer::create();
  layer->setFrame({0, 0, 20, 20});
  const auto small = AnimatedShapeLayer::roundedRect({2, 2, 8, 8}, 2);
  const auto large = AnimatedShapeLayer::roundedRect({2, 2, 16, 16}, 2);
  // Four quarter circles of 8 edges, each with both ends.
  REQUIRE(small.size() == 36);
  {
    platform::TransactionScope scope;
    platform::Transaction::setDisableActions(true);
    layer->setPath(small);
  }
  {
    platform::TransactionScope scope;
    platform::Transaction::setAnimationDuration(1.0);
    layer->setPath(large);
  }
  CHECK(layer->path() == large);
  time.advanceSeconds(0.5);
  const auto halfway =
      std::dynamic_pointer_cast<AnimatedShapeLayer>(layer->presentationLayer())->path();
  REQUIRE(halfway.size() == small.size());
  for (size_t i = 0; i < halfway.size(); ++i) {
    CHECK(halfway[i].x == doctest::Approx((small[i].x + large[i].x) / 2));
    CHECK(halfway[i].y == doctest::Approx((small[i].y + large[i].y) / 2));
  }
  // The fill: opaque black inside, nothing outside or in the rounded corners' cut.
  auto context = platform::BitmapContext::createRGB(20, 20);
  layer->drawInContext(*context);
  const auto image = context->makeImage();
  CHECK((image->rgbaAt(10, 10) & 0xFF) == 0xFF);
  CHECK((image->rgbaAt(19, 19) & 0xFF) == 0);
  CHECK((image->rgbaAt(2, 2) & 0xFF) < 0x80);
  // A radius larger than half the side is cut to it; an empty rectangle has no outline.
  const auto round = AnimatedShapeLayer::roundedRect({0, 0, 4, 10}, 9);
  for (const Point& p : round) CHECK(p.x >= -1e-9);
  CHECK(AnimatedShapeLayer::roundedRect({0, 0, 0, 5}, 1).empty());
}
