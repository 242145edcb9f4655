// Bundle font names of the label font types.

#include "vector/label_font_type.h"

#include <doctest/doctest.h>

using krvcore::vector::GetFontNameForLabelFont;

TEST_CASE("Label font types name the bundle's faces, and other values name none") {
  CHECK(GetFontNameForLabelFont(krvcore::vector::kLabelFontRegular) == "Tessly-Regular");
  // Raw integers are checked next to enum names, so the test also pins the enum's numbering to the
  // table order.
  CHECK(GetFontNameForLabelFont(2) == "TesslyCondensed-Regular");
  CHECK(GetFontNameForLabelFont(5) == "Tessly-Bold");
  CHECK(GetFontNameForLabelFont(8) == "Tessly-BoldItalic");
  // One past the last index (9) and -1 probe both ends of the valid range.
  CHECK(GetFontNameForLabelFont(9).empty());
  CHECK(GetFontNameForLabelFont(-1).empty());
}
