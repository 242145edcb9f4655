/*
 * Maps a label font type number to its bundle font name by indexing directly into a table ordered
 * like the LabelFontType values.
 */
#include "vector/label_font_type.h"

#include <array>

namespace krvcore::vector {

std::string GetFontNameForLabelFont(int32_t type) {
  static constexpr std::array<const char*, 9> kNames = {
      "Tessly-Regular",     "Tessly-Italic",      "TesslyCondensed-Regular",
      "Tessly-Light",       "Tessly-Medium",      "Tessly-Bold",
      "Tessly-LightItalic", "Tessly-MediumItalic", "Tessly-BoldItalic",
  };
  // Negative and too-large values return an empty string and never index the table.
  if (type < 0 || static_cast<size_t>(type) >= kNames.size()) return std::string();
  return kNames[static_cast<size_t>(type)];
}

}  // namespace krvcore::vector
