/*
 * Tests the weighted row with doctest. A table checks the pure width split, then the tests check
 * object weights against class weights and that a call with a missing out parameter writes
 * nothing. A real 320-wide window checks the row's height, label frames, alignment and
 * accessibility, the zero height of empty rows, and the expanding columns through ExpandingClass.
 * The frame checks expect padding and insets of 16 on every side, which leaves a 288-wide text
 * area split 144/144.
 */
#include "uikit/weighted_value_content_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

#include "platform/text/text_layout.h"
#include "platform/ui/window.h"
#include "uikit/typography.h"

namespace {

using platform::Rect;
using WeightedObject = KRVx_ZOVWeightedValueContentViewObject;
using WeightedClass = KRVx_ZOVWeightedValueContentViewClass;

// A row class whose column gives up the width its text does not need.
class ExpandingClass : public WeightedClass {
 public:
  // Overrides only the expand choice, so both expand branches can be driven on the width methods
  // directly, without a view.
  explicit ExpandingClass(int64_t expand) : expand_(expand) {}
  int64_t viewToExpandIfNecessary() const override { return expand_; }

 private:
  int64_t expand_;
};

platform::Size OneLine(const std::string& text, const platform::TextFont& font) {
  // Measuring against an unbounded size gives the single-line size, which is the width a column
  // needs to hold the text without wrapping.
  return platform::TextLayout::measure(text, font, {std::numeric_limits<double>::max(),
                                                    std::numeric_limits<double>::max()});
}

TEST_CASE("Weights split a width into two whole columns") {
  struct Case {
    double left;
    double right;
    double width;
    double expectedLeft;
    double expectedRight;
  };
  // A weight pair of -1 and 1 sums to 0 and gives two zero columns; 1 and 0 give the whole width
  // to the left; a width of 0 gives 0 and 0.
  const Case cases[] = {
      {1, 1, 288, 144, 144}, {2, 1, 100, 66, 34}, {0, 0, 100, 0, 0},  {-1, 1, 100, 0, 0},
      {1, 0, 100, 100, 0},   {0, 3, 100, 0, 100}, {1, 1, 101, 50, 51}, {1, 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    CAPTURE(c.left);
    CAPTURE(c.right);
    CAPTURE(c.width);
    const auto columns = KRVx_ZOVSplitWidthByWeights(c.left, c.right, c.width);
    CHECK(columns.left == c.expectedLeft);
    CHECK(columns.right == c.expectedRight);
  }

  // An object's weight counts unless it is negative; other objects take the class's.
  const auto& viewClass = WeightedClass::shared();
  auto object = WeightedObject::make<WeightedObject>("Units", "Metric", nullptr);
  struct WeightCase {
    double left;
    double right;
    double expectedLeft;
    double expectedRight;
  };
  // In the case -5 and 0, the left weight falls back to the class's 1 while the right 0 counts, so
  // the total is 1 and the left column gets all 100.
  const WeightCase weights[] = {
      {-1, -1, 50, 50}, {-5, 0, 100, 0}, {0, -5, 0, 100}, {2, 1, 66, 34}, {0, 0, 0, 0}};
  for (const auto& w : weights) {
    CAPTURE(w.left);
    CAPTURE(w.right);
    object->setLeftTextWeight(w.left);
    object->setRightTextWeight(w.right);
    // Starting from -1 makes a missed write visible, since every expected value is 0 or more.
    double left = -1;
    double right = -1;
    viewClass.calculateLeftTextMaxWidth(&left, &right, object.get(), 100);
    CHECK(left == w.expectedLeft);
    CHECK(right == w.expectedRight);
  }
  auto plain = KRVx_ZOVTextContentViewObject::make("Units", "Metric", nullptr);
  // A plain text object is not a weighted object, so the class weight of 1.0 applies.
  CHECK(viewClass.leftTextWeightFromObject(plain.get()) == 1.0);
  // Without both out parameters nothing is written.
  double only = -1;
  // Each call is given only one of its two out parameters, so each returns early and only stays
  // -1.
  viewClass.calculateLeftTextMaxWidth(&only, nullptr, object.get(), 100);
  viewClass.calculateTextWidth(nullptr, &only, object.get(), 100);
  CHECK(only == -1);
}

TEST_CASE("A weighted row centres its title and value in their columns") {
  auto window = platform::Window::create(Rect(0, 0, 320, 480));
  auto object = WeightedObject::make<WeightedObject>("Units", "Metric", nullptr);
  CHECK(&object->contentViewClass() == &WeightedClass::shared());
  const double line = std::ceil(OneLine("Units", KRVx_ZOVTypography::body2Font()).height);
  REQUIRE(line > 0);
  const double height = KRVx_ZOVHeightForObject(*object, 320);
  // The extra 32 is the top and bottom padding and insets together, and 44 is the tap minimum.
  CHECK(height == std::max(44.0, line + 32));

  auto view = std::static_pointer_cast<KRVx_ZOVWeightedValueContentView>(
      WeightedClass::shared().makeView(Rect(0, 0, 320, height)));
  view->updateViewWithObject(object);
  window->addSubview(view);
  window->layoutIfNeeded();
  const auto title = view->textLabel()->frame();
  const auto value = view->detailTextLabel()->frame();
  CHECK(title.minX() == 16);
  // Equal class weights split 320 − 32 = 288 into two columns of 144.
  CHECK(title.size.width == 144);
  CHECK(value.size.width == 144);
  CHECK(value.maxX() == 304);
  CHECK(title.minY() == 16 + std::floor((height - 32 - title.size.height) / 2));
  CHECK(value.minY() == 16 + std::floor((height - 32 - value.size.height) / 2));
  CHECK(view->detailTextLabel()->textAlignment() == platform::TextAlignment::kRight);

  SUBCASE("the row reads as label and value only when asked") {
    object->setAccessibilityValue("in use");
    // With the default all-labels setting, the base view joins the title and subtitle into the
    // label and uses the object's own accessibility value.
    CHECK(view->accessibilityLabel() == "Units, Metric");
    CHECK(view->accessibilityValue() == "in use");
    object->setAccessibilityLabelIsAllLabels(false);
    CHECK(view->accessibilityLabel() == "Units");
    CHECK(view->accessibilityValue() == "Metric");
  }

  SUBCASE("empty texts make no row") {
    auto empty = WeightedObject::make<WeightedObject>("", "", nullptr);
    // Both heights are 0, so heightForObject returns 0 rather than the 44 minimum.
    CHECK(KRVx_ZOVHeightForObject(*empty, 320) == 0);
  }

  SUBCASE("a column gives up what its text does not need") {
    const auto& viewClass = WeightedClass::shared();
    const double titleWidth = OneLine("Units", viewClass.textFont()).width;
    const double valueWidth = OneLine("Metric", viewClass.detailTextFont()).width;
    // Without these, neither text would be narrower than its column and the widths would stay at
    // 144, so the expand checks below would not exercise the shrinking.
    REQUIRE(titleWidth < 144);
    REQUIRE(valueWidth < 144);
    double left = 0;
    double right = 0;
    ExpandingClass(WeightedClass::kExpandSubtitle)
        .calculateTextWidth(&left, &right, object.get(), 288);
    CHECK(left == std::ceil(titleWidth));
    CHECK(right == 288 - std::ceil(titleWidth));
    ExpandingClass(WeightedClass::kExpandTitle).calculateTextWidth(&left, &right, object.get(), 288);
    CHECK(right == std::ceil(valueWidth));
    CHECK(left == 288 - std::ceil(valueWidth));
    // A text wider than its column never widens it.
    auto wide = WeightedObject::make<WeightedObject>(
        "A title far wider than its half of the row could ever be", "Metric", nullptr);
    ExpandingClass(WeightedClass::kExpandSubtitle)
        .calculateTextWidth(&left, &right, wide.get(), 288);
    // A title wider than its column keeps its 144 and is never given more width, and the two
    // columns still fill all 288.
    CHECK(left <= 144);
    CHECK(left + right == 288);
    // Sizes follow the widths; the height is the one-line height.
    platform::Size titleSize;
    platform::Size valueSize;
    ExpandingClass(WeightedClass::kExpandSubtitle)
        .calculateTextSize(&titleSize, &valueSize, nullptr, nullptr, object.get(), 288);
    // A short title fits on one line at its shrunk width, so its height equals the rounded-up
    // one-line height measured earlier.
    CHECK(titleSize == platform::Size{std::ceil(titleWidth), line});
    CHECK(valueSize.width == 288 - std::ceil(titleWidth));
  }
}

}  // namespace
