/*
 * Builds a label group from one or more elements. Every constructor goes through Initialize, which
 * fills the elements, the alignment and the derived text.
 */
#include "model/label_group.h"

namespace krvcore::model {

LabelGroup::LabelGroup(LabelElement&& element) {
  std::vector<LabelElement> elements;
  elements.push_back(std::move(element));
  Initialize(std::move(elements), kDefaultLabelAlignment);
}

LabelGroup::LabelGroup(std::vector<LabelElement>&& elements, const Alignment& alignment) {
  Initialize(std::move(elements), alignment);
}

void LabelGroup::Initialize(std::vector<LabelElement>&& elements, const Alignment& alignment) {
  elements_ = std::move(elements);
  alignment_ = alignment;
  for (const LabelElement& element : elements_) {
    // When the type has the line-break bit set, one element can add both its text and a line feed,
    // with the text first.
    if (!element.text.empty()) text_ += element.text;
    if ((element.type & LabelElement::kLineBreak) != 0) text_ += '\n';
  }
}

bool LabelGroup::operator==(const LabelGroup& other) const {
  return text_ == other.text_ && alignment_ == other.alignment_ && elements_ == other.elements_;
}

}  // namespace krvcore::model
