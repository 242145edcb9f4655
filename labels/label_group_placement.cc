/*
 * Computes each drawn element's position from row sizes alone. A row is as tall as its tallest
 * content and as wide as its elements' summed widths, and rows stack downward starting from the
 * group's height less its top overhang.
 */
#include "labels/label_group_placement.h"

#include <algorithm>

namespace krvcore {
namespace vector {

void ForEachPlacedElement(const GLLabelGroup& group, const PlacedElementVisitor& visit) {
  float top = group.height() - group.top_overhang();
  for (const GLLabelGroup::Row& row : group.rows()) {
    float row_height = 0;
    float row_width = 0;
    for (const auto& element : row) {
      row_height = std::max(row_height, element->GetContentHeight());
      row_width += element->GetElementWidth();
    }
    float x = 0;
    if (group.justification() == GLLabelGroup::kJustifyCenter) {
      x = (group.width() - row_width) / 2;
    } else if (group.justification() == GLLabelGroup::kJustifyRight) {
      x = group.width() - row_width;
    }
    for (const auto& element : row) {
      if (element->element_type() != GLLabelGroupElement::kElementBlank) {
        const float c = element->GetContentHeight();
        // Centred by default: with a 20-high row, 10-high content and top 100, y is 95; top
        // alignment gives 100 and bottom alignment gives 90.
        float y = top - (row_height - c) / 2;
        if (group.vertical_alignment() == GLLabelGroup::kAlignTop) {
          y = top;
        } else if (group.vertical_alignment() == GLLabelGroup::kAlignBottom) {
          y = top - (row_height - c);
        }
        visit(*element, x, y);
      }
      x += element->GetElementWidth();
    }
    top -= row_height;
  }
}

}  // namespace vector
}  // namespace krvcore
