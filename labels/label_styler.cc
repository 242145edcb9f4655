/*
 * Derives a label's text colour, halo colour, pixel size and font from a model style, a draw mode
 * and a label theme. Colours are 32-bit ARGB. The two fixed draw modes bypass the style. A missing
 * style, or a zero colour, falls back to opaque black text, and the halo is then computed from
 * that. Sizes either scale the style's size directly or clamp it to the theme's limits before
 * scaling.
 */
#include "labels/label_styler.h"

#include <algorithm>

#include "labels/label_font.h"
#include "tiles/model_style.h"

namespace krvcore {
namespace vector {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// Luminance above which a colour counts as light, for its halo and for the pinned colour.
constexpr uint32_t kLightHaloLuminance = 32767;
constexpr uint32_t kLightTextLuminance = 49151;

// These are bit flags in the text style's attributes, and several may be set at once.
enum TextAttribute : int32_t {
  kAttributeBold = 1,
  kAttributeItalic = 2,
  kAttributeLight = 16,
  kAttributeMedium = 32,
};

// The text size of a kind of label: the style's size times the kind's scale when the theme takes
// text sizes from the styles, else within the kind's limits.
float ThemedTextSize(const KRVModelStyle* style, const LabelTheme& theme, float text_scale,
                     const LabelTheme::SizeLimits& limits, float scale) {
  // Example: style size 12, render scale 2 and text scale 1.5 give 36 here, with no clamping; with
  // the flag at zero and limits {10, 16}, 18 is capped to 16 and then scaled, giving 32.
  if (theme.scale_text_from_style != 0) {
    // The size record is read even when the style's flag says it has no text style.
    const float size = style != nullptr ? style->textStyle().size_ : 0.0f;
    return size * scale * text_scale;
  }
  return LabelStyler::TextSizePx(style, text_scale, limits.minimum_px, limits.maximum_px, scale);
}

}  // namespace

uint32_t LabelStyler::Luminance(uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFF;
  const uint32_t g = (argb >> 8) & 0xFF;
  const uint32_t b = argb & 0xFF;
  // The weights sum to 256, so white gives 256 × 255 = 65280 and black gives 0.
  return 77 * r + 151 * g + 28 * b;
}

uint32_t LabelStyler::TextColor(const KRVModelStyle* style, LabelDrawMode mode) {
  if (mode == kDrawModeLight) return 0xFFFFFFFFu;
  if (mode == kDrawModeMuted) return 0xFFC0C0C0u;
  // A zero colour counts as unset, so a style cannot ask for fully transparent black text.
  if (style == nullptr || !style->hasTextStyle() || style->textStyle().color_ == 0) {
    return kOpaqueBlack;
  }
  return style->textStyle().color_;
}

uint32_t LabelStyler::POILabelTextColor(const KRVModelStyle* style, LabelDrawMode mode,
                                        bool pinned, bool is_ad, bool spotlight_styler) {
  // The halo's luminance is tested, not the text's, so dark text with a light halo gets the pinned
  // colour; ads and labels without spotlight styling never do.
  if (!is_ad && pinned && spotlight_styler &&
      Luminance(OutlineColor(style, mode)) > kLightHaloLuminance) {
    return kPinnedTextColor;
  }
  return TextColor(style, mode);
}

uint32_t LabelStyler::OutlineColor(const KRVModelStyle* style, LabelDrawMode mode) {
  if (mode == kDrawModeLight) return 0xA0000000u;
  if (mode == kDrawModeMuted) return 0x80000000u;
  // A zero outline colour counts as unset, and the halo is then derived from the style's text
  // colour.
  if (style != nullptr && style->hasTextStyle() && style->textStyle().outline_color_ != 0) {
    return style->textStyle().outline_color_;
  }
  return ComputeOutlineColor(TextColor(style, mode));
}

uint32_t LabelStyler::ComputeOutlineColor(uint32_t argb) {
  // Example: white has luminance 65280 and gets channel 0x80 and alpha 255 × 160 / 255 = 160,
  // giving 0xA0808080; 0x80000000 gets 128 × 160 / 255 = 80 by integer division, giving
  // 0x50FFFFFF.
  const uint32_t channel = Luminance(argb) > kLightTextLuminance ? 0x80 : 0xFF;
  const uint32_t alpha = (argb >> 24) * 160 / 255;
  return (alpha << 24) | (channel << 16) | (channel << 8) | channel;
}

float LabelStyler::TextSizePx(const KRVModelStyle* style, float factor, int32_t minimum,
                              int32_t maximum, float scale) {
  // Without a text style the size is 0, which the minimum then lifts.
  const float size =
      style != nullptr && style->hasTextStyle() ? style->textStyle().size_ * factor : 0.0f;
  // std::min runs first, so when the minimum is above the maximum the result is the minimum.
  return std::max(static_cast<float>(minimum), std::min(static_cast<float>(maximum), size)) *
         scale;
}

float LabelStyler::POILabelTextSize(const KRVModelStyle* style, const LabelTheme& theme,
                                    float scale) {
  return ThemedTextSize(style, theme, theme.point_text_scale, theme.point_text_size_limits, scale);
}

float LabelStyler::LineLabelTextSize(const KRVModelStyle* style, const LabelTheme& theme,
                                     float scale) {
  return ThemedTextSize(style, theme, theme.line_text_scale, theme.line_text_size_limits, scale);
}

int32_t LabelStyler::StylizeFont(const KRVModelStyle* style, int32_t font_type) {
  if (style == nullptr || !style->hasTextStyle()) return font_type;
  const int32_t attributes = style->textStyle().attributes_;
  // Each call takes the font already changed by the earlier ones, so italic plus bold gives the
  // bold form of the italic font.
  if (attributes & kAttributeItalic) font_type = GetItalicLabelFontType(font_type);
  if (attributes & kAttributeBold) font_type = GetBoldLabelFontType(font_type);
  if (attributes & kAttributeLight) font_type = GetLightLabelFontType(font_type);
  if (attributes & kAttributeMedium) font_type = GetMediumLabelFontType(font_type);
  return font_type;
}

}  // namespace vector
}  // namespace krvcore
