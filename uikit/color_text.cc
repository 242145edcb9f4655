/*
 * Adapts the colour-group text picker to fonts and common backgrounds: each function turns the
 * font into the large-text option, obtains a background from a colour, an image region or a group
 * tone, and passes it to textColorOnColor at body, caption or the label's own opacity. A
 * background that cannot be obtained returns none before the picker runs.
 */
#include "uikit/color_text.h"

#include "uikit/color_utils.h"
#include "uikit/typography.h"

namespace {

// Fonts the typography judges large lower the needed ratio to 3.0; every other font gets no
// options.
uint64_t OptionsForFont(const platform::TextFont& font) {
  return KRVx_ZOVTypography::isLargeForContrastRatios(font) ? KRVx_VNTTextColorOptionLargeText
                                                            : KRVx_VNTTextColorOptionNone;
}

}  // namespace

std::optional<ColorRef> KRVx_VNTTextColorOnColor(const ColorRef& background, double textAlpha,
                                                 const platform::TextFont& font) {
  return KRVx_VNTColorGroup::textColorOnColor(background, textAlpha, OptionsForFont(font));
}

std::optional<ColorRef> KRVx_VNTBodyTextColorOnColor(const ColorRef& background,
                                                     const platform::TextFont& font) {
  // The body-text opacity is only the starting alpha, which the picker may raise to reach the
  // ratio.
  return KRVx_VNTTextColorOnColor(background, KRVx_WKCTypography::body1FontOpacity(), font);
}

std::optional<ColorRef> KRVx_VNTBodyTextColorOnBackgroundImage(const platform::Image& image,
                                                               const platform::Rect& region,
                                                               const platform::TextFont& font) {
  auto average = KRVx_VNTAverageColorOfOpaqueImage(image, region);
  if (!average) return std::nullopt;
  return KRVx_VNTBodyTextColorOnColor(*average, font);
}

std::optional<ColorRef> KRVx_VNTBodyTextColorOnTone(const KRVx_VNTColorGroup& group, int64_t tone,
                                                    const platform::TextFont& font) {
  auto color = group.colorWithTone(tone);
  if (!color) return std::nullopt;
  return KRVx_VNTBodyTextColorOnColor(*color, font);
}

std::optional<ColorRef> KRVx_VNTLightBodyTextColorOnTone(const KRVx_VNTColorGroup& group,
                                                         int64_t tone,
                                                         const platform::TextFont& font) {
  auto color = group.colorWithTone(tone);
  if (!color) return std::nullopt;
  // Same path as the body-text version but starting from caption opacity.
  return KRVx_VNTTextColorOnColor(*color, KRVx_WKCTypography::captionFontOpacity(), font);
}

void KRVx_vnt_setAccessibleTextColorForBackgroundColor(platform::Label& label,
                                                       const ColorRef& background) {
  // The label's current text alpha is where the picker starts, and it may come back raised.
  const double alpha = label.textColor().alpha;
  auto color = KRVx_VNTColorGroup::textColorOnColor(background, alpha, OptionsForFont(label.font()));
  // When no choice is legible the clear colour is used, and its components become the label's text
  // colour.
  const KRVx_VNTColorRGBA rgba = KRVx_VNTCopyRGBAComponents(color.value_or(ColorRef::clear()));
  label.setTextColor({rgba.red, rgba.green, rgba.blue, rgba.alpha});
}
