/*
 * Tests TextLayer settings and presentation copies. The first case reads the defaults, sets each
 * setting through its typed setter and reads it back, then writes raw integers under the setting
 * keys. The second case drives time by hand, animates the font size, and compares the presentation
 * copy against the model layer.
 */
#include "platform/animation/text_layer.h"

#include <doctest/doctest.h>

#include "platform/foundation/time_source.h"

namespace platform {
namespace {

TEST_CASE("text layer keeps its settings as keys, with defaults and bounds") {
  auto layer = TextLayer::create();
  const TextStyle defaults = layer->textStyle();
  CHECK(defaults.font == TextFont{});
  CHECK(defaults.color == Color{0, 0, 0, 1});
  CHECK(defaults.alignment == TextAlignment::kLeft);
  CHECK(defaults.lineBreakMode == LineBreakMode::kTruncatingTail);
  CHECK(defaults.numberOfLines == 1);
  CHECK_FALSE(layer->centersVertically());

  layer->setFont({"DejaVu Serif", 9, true});
  layer->setForegroundColor({0.5, 0.25, 1, 0.75});
  layer->setAlignment(TextAlignment::kRight);
  layer->setLineBreakMode(LineBreakMode::kCharWrapping);
  layer->setNumberOfLines(-4);
  CHECK(layer->font() == TextFont{"DejaVu Serif", 9, true});
  CHECK(layer->foregroundColor() == Color{0.5, 0.25, 1, 0.75});
  CHECK(layer->alignment() == TextAlignment::kRight);
  CHECK(layer->lineBreakMode() == LineBreakMode::kCharWrapping);
  // The -4 set above reads back as 0, so negative line counts are clamped.
  CHECK(layer->numberOfLines() == 0);
  // Values that name no setting read as the default.
  layer->setValue(kTextLayerAlignmentKey, Value(int64_t{42}));
  layer->setValue(kTextLayerLineBreakModeKey, Value(int64_t{-1}));
  CHECK(layer->alignment() == TextAlignment::kLeft);
  CHECK(layer->lineBreakMode() == LineBreakMode::kTruncatingTail);
}

TEST_CASE("text layer presentation copies are text layers with animated settings") {
  // With the clock advanced by hand, 500 ms is exactly half of the one-second animation below.
  ManualTimeScope time(1'700'000'000.0, 100.0);
  auto layer = TextLayer::create();
  layer->setString("Hi");
  layer->setFont({"DejaVu Sans", 10, false});
  auto grow = BasicAnimation::withKeyPath(kTextLayerFontSizeKey);
  grow->setFromValue(Value(10.0));
  grow->setToValue(Value(20.0));
  grow->setDuration(1);
  layer->addAnimation(grow, "grow");
  time.advanceMillis(500);
  auto presented = std::dynamic_pointer_cast<TextLayer>(layer->presentationLayer());
  REQUIRE(presented);
  CHECK(presented->string() == "Hi");
  // Half-way between 10 and 20 is 15, while the model layer checked next keeps 10 because only the
  // presentation copy is animated.
  CHECK(presented->font().pointSize == doctest::Approx(15));
  CHECK(layer->font().pointSize == 10);
}

}  // namespace
}  // namespace platform
