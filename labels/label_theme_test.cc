/*
 * Checks that themes compare field by field: equal defaults, a navigation theme that differs, a
 * changed size limit, and a NaN scale that makes a theme unequal to itself.
 */
#include "labels/label_theme.h"

#include <doctest/doctest.h>

#include <limits>

namespace krvcore::vector {
namespace {

TEST_CASE("label themes compare field by field") {
  const auto map = LabelTheme::MapThemeServerSideLabeled();
  const auto navigation = LabelTheme::NavigationThemeServerSideLabeled();
  CHECK(*map == *LabelTheme::MapThemeServerSideLabeled());
  CHECK(*map != *navigation);
  CHECK(navigation->navigation);
  // The printed values are the navigation theme's bold and condensed font types.
  CHECK(navigation->StringValue() == "LabelTheme - Road Font: 5, Point Font: 2 Line Font: 5");

  LabelTheme odd = *map;
  odd.other_icon_scale = std::numeric_limits<float>::quiet_NaN();
  CHECK_FALSE(odd == odd);
  LabelTheme limited = *map;
  limited.line_text_size_limits.maximum_px = 30;
  CHECK(limited != *map);
}

}  // namespace
}  // namespace krvcore::vector
