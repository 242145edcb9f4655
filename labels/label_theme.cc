/*
 * Builds the two stock label themes and a text form of their fonts. The map theme keeps every
 * default. The navigation theme takes bold road and line fonts, a condensed point font, text
 * scaled by 1.2, road shields scaled by 1.5, and the navigation flag.
 */
#include "labels/label_theme.h"

#include "base/string_printf.h"

namespace krvcore {
namespace vector {

std::unique_ptr<LabelTheme> LabelTheme::MapThemeServerSideLabeled() {
  return std::make_unique<LabelTheme>();
}

std::unique_ptr<LabelTheme> LabelTheme::NavigationThemeServerSideLabeled() {
  auto theme = std::make_unique<LabelTheme>();
  theme->road_font = kLabelFontBold;
  theme->point_font = kLabelFontCondensedRegular;
  theme->point_text_scale = 1.2f;
  theme->line_font = kLabelFontBold;
  theme->line_text_scale = 1.2f;
  theme->road_shield_icon_scale = 1.5f;
  theme->navigation = true;
  return theme;
}

std::string LabelTheme::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf(
      "LabelTheme - Road Font: %d, Point Font: %d Line Font: %d", road_font, point_font, line_font);
}

}  // namespace vector
}  // namespace krvcore
