#pragma once

#include <cstdint>
#include <string>

namespace krvcore::vector {

// The fonts of label text, as the styles name them.
enum LabelFontType : int32_t {
  kLabelFontRegular = 0,
  kLabelFontItalic = 1,
  kLabelFontCondensedRegular = 2,
  kLabelFontLight = 3,
  kLabelFontMedium = 4,
  kLabelFontBold = 5,
  kLabelFontLightItalic = 6,
  kLabelFontMediumItalic = 7,
  kLabelFontBoldItalic = 8,
};

// The PostScript name of the type's font in the resource bundle; empty for a value that names no
// label font. The platform text layer maps the names to installed faces.
std::string GetFontNameForLabelFont(int32_t type);

}  // namespace krvcore::vector
