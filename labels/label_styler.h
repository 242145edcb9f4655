#pragma once

#include <cstdint>

#include "labels/gl_label.h"
#include "labels/label_theme.h"

class KRVModelStyle;

namespace krvcore {
namespace vector {

// How label text is coloured, sized and given its font from a model style and a label theme.
// Draw modes 2 and 3 have fixed colours; every other mode takes the style's.
class LabelStyler {
 public:
  LabelStyler() = delete;

  static constexpr LabelDrawMode kDrawModeLight = 2;
  static constexpr LabelDrawMode kDrawModeMuted = 3;
  // The text colour of a pinned point label whose halo is light.
  static constexpr uint32_t kPinnedTextColor = 0xFF820101u;

  // The weighted sum 77 R + 151 G + 28 B of a colour's channels: 0 to 65280.
  static uint32_t Luminance(uint32_t argb);

  static uint32_t TextColor(const KRVModelStyle* style, LabelDrawMode mode);
  static uint32_t LineLabelTextColor(const KRVModelStyle* style, LabelDrawMode mode) {
    return TextColor(style, mode);
  }
  static uint32_t POILabelTextColor(const KRVModelStyle* style, LabelDrawMode mode, bool pinned,
                                    bool is_ad, bool spotlight_styler);
  static uint32_t OutlineColor(const KRVModelStyle* style, LabelDrawMode mode);
  // A halo that stands out against the colour: grey for light colours, white for dark ones, at
  // 160/255 of the colour's alpha.
  static uint32_t ComputeOutlineColor(uint32_t argb);

  // The style's size times the factor, clamped to the limits (the minimum wins over a smaller
  // maximum), times the render scale.
  static float TextSizePx(const KRVModelStyle* style, float factor, int32_t minimum,
                          int32_t maximum, float scale);
  static float POILabelTextSize(const KRVModelStyle* style, const LabelTheme& theme, float scale);
  static float LineLabelTextSize(const KRVModelStyle* style, const LabelTheme& theme,
                                 float scale);

  // The font type with the style's italic, bold, light and medium attributes applied in turn.
  static int32_t StylizeFont(const KRVModelStyle* style, int32_t font_type);
  static int32_t POILabelFont(const KRVModelStyle* style, const LabelTheme& theme) {
    return StylizeFont(style, theme.point_font);
  }
  static int32_t LineLabelFont(const KRVModelStyle* style, const LabelTheme& theme) {
    return StylizeFont(style, theme.line_font);
  }
};

}  // namespace vector
}  // namespace krvcore
