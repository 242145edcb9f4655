/*
 * Sets up the grouped-table card look on top of the base background. The constructor fixes the
 * border, shadow, divider pattern and light highlight, and the theme setter swaps the inside
 * colour and highlight. The overrides place the divider and encode each row shape, with the
 * divider inset included, as a cache key and a tag.
 */
#include "uikit/card_style.h"

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/color_object.h"
#include "uikit/resources.h"

namespace {

// Converts each resource colour to a colour object, keeping their order.
std::vector<platform::ColorObject> CardStyleColorObjects(const std::vector<platform::Color>& colors) {
  return {colors.begin(), colors.end()};
}

}  // namespace

KRVx_ZOVCardStyle::KRVx_ZOVCardStyle() {
  const auto& resources = KRVx_ZOVResources::sharedInstance();
  setBorderRadius(1.5);
  setShadowWidth(1.0);
  setShadowColor(platform::ColorObject::white(0, double(0.1f)));
  setBorderColor(platform::ColorObject::white(0, double(0.05f)));
  setHighlightedInnerGradientColors(CardStyleColorObjects(resources->gradientColorsForHighlight()));
  setDividerColor(platform::ColorObject::pattern(resources->cellDividerImage()));
}

void KRVx_ZOVCardStyle::setUsesDarkTheme(bool usesDarkTheme) {
  // Because of this early return, a fresh style set to light keeps the base's inside colour, and a
  // repeated call leaves edits to the gradient in place.
  if (usesDarkTheme == usesDarkTheme_) return;
  usesDarkTheme_ = usesDarkTheme;
  const auto& resources = KRVx_ZOVResources::sharedInstance();
  if (usesDarkTheme) {
    setInnerBackgroundColor(platform::ColorObject::white(0));
    setHighlightedInnerGradientColors(CardStyleColorObjects(resources->gradientColorsForDarkHighlight()));
  } else {
    setInnerBackgroundColor(platform::ColorObject::white(1));
    setHighlightedInnerGradientColors(CardStyleColorObjects(resources->gradientColorsForHighlight()));
  }
}

platform::EdgeInsets KRVx_ZOVCardStyle::dividerInsets() {
  return KRVx_ZOVResources::sharedInstance()->cardContentPadding();
}

void KRVx_ZOVCardStyle::_applyDividerPathToContext(platform::BitmapContext& context,
                                                   const platform::Rect& rect) const {
  // For the row (10, 5, 100, 20) this gives y 25.5 and x from 10.5 to 109.5, or from 26.5 to 93.5
  // with a padding of 16.
  const double left = rect.minX() + 0.5, right = rect.maxX() - 0.5, y = rect.maxY() + 0.5;
  const platform::EdgeInsets insets =
      shouldInsetCellDividers_ ? dividerInsets() : platform::EdgeInsets{};
  context.moveTo(left + insets.left, y);
  context.lineTo(right - insets.right, y);
  context.closePath();
}

platform::Value KRVx_ZOVCardStyle::cacheKeyForFirst(bool first, bool last, bool highlighted,
                                                    bool drawDivider) const {
  // Each flag takes its own bit, so the 32 combinations give the distinct keys 0 to 31.
  return platform::Value(int64_t(first) + 2 * int64_t(last) + 4 * int64_t(highlighted) +
                         8 * int64_t(drawDivider) + 16 * int64_t(shouldInsetCellDividers_));
}

int64_t KRVx_ZOVCardStyle::backgroundTagForFirst(bool first, bool last, bool drawDivider) const {
  // Bit 2 is always set, and bits 3 and 4 mark no divider and no inset. First, last and divider,
  // without inset, gives 1 + 2 + 16 + 4 = 23.
  return int64_t(last) + 2 * int64_t(first) + (drawDivider ? 0 : 8) +
         (shouldInsetCellDividers_ ? 0 : 16) + 4;
}
