#pragma once

#include <functional>

#include "labels/gl_label_group.h"
#include "labels/gl_label_group_element.h"

namespace krvcore {
namespace vector {

// Called for each element a group draws with the element's left edge (padding included) and the
// top of its content, in the group's frame: x to the right from the group's left edge, y up from
// its bottom.
using PlacedElementVisitor =
    std::function<void(const GLLabelGroupElement& element, float left, float content_top)>;

// Walks the group's rows from the top down and each row's elements from left to right, placing
// every row by the group's justification and every element in its row by the group's vertical
// alignment. Blank elements take their width but are not visited.
void ForEachPlacedElement(const GLLabelGroup& group, const PlacedElementVisitor& visit);

}  // namespace vector
}  // namespace krvcore
