#pragma once

#include <cstdint>

#include "platform/foundation/value.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/grouped_table_cell_background.h"

// The kit's card look for the rows of a grouped table: a thin translucent border, a one-point
// shadow, nearly square corners, dividers that start and end inside the card's content padding,
// and a light or dark theme. Main thread only.
class KRVx_ZOVCardStyle : public platform::GroupedTableCellBackground {
 public:
  KRVx_ZOVCardStyle();

  bool usesDarkTheme() const { return usesDarkTheme_; }
  // Dark: black inside, the dark highlight; light: white inside, the light highlight. Setting
  // the theme already in use changes nothing.
  void setUsesDarkTheme(bool usesDarkTheme);
  bool shouldInsetCellDividers() const { return shouldInsetCellDividers_; }
  void setShouldInsetCellDividers(bool inset) { shouldInsetCellDividers_ = inset; }

  // The kit's card content padding.
  static platform::EdgeInsets dividerInsets();
  static double shadowPlusBorderWidthForCardStyle(const KRVx_ZOVCardStyle& style) {
    return style.shadowWidth() + 1.0;
  }

  // The divider runs half a point inside the row's ends, just below it, inset by the padding
  // when dividers are inset.
  void _applyDividerPathToContext(platform::BitmapContext& context,
                                  const platform::Rect& rect) const override;
  // Images drawn with and without inset dividers never share a slot.
  platform::Value cacheKeyForFirst(bool first, bool last, bool highlighted,
                                   bool drawDivider) const override;
  // 4 to 31.
  int64_t backgroundTagForFirst(bool first, bool last, bool drawDivider) const override;

 private:
  bool usesDarkTheme_ = false;
  bool shouldInsetCellDividers_ = true;
};
