#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/label_element.h"

namespace krvcore::model {

// How the lines of a label group are justified. The tile reader stores the wire justification
// with bit 4 set; 5 is the default justification 1 with that bit.
using Alignment = uint8_t;
inline constexpr Alignment kDefaultLabelAlignment = 5;

// What one label shows: its elements in order, their alignment, and the text they spell with a
// line feed for every line break.
class LabelGroup {
 public:
  // No elements and no text.
  LabelGroup() = default;
  explicit LabelGroup(LabelElement&& element);
  LabelGroup(std::vector<LabelElement>&& elements, const Alignment& alignment);
  LabelGroup(LabelGroup&&) noexcept = default;
  LabelGroup& operator=(LabelGroup&&) noexcept = default;
  LabelGroup(const LabelGroup&) = default;
  LabelGroup& operator=(const LabelGroup&) = default;

  // Replaces the elements and alignment and appends their text to the group text, which is not
  // cleared first.
  void Initialize(std::vector<LabelElement>&& elements, const Alignment& alignment);

  bool operator==(const LabelGroup& other) const;

  const std::vector<LabelElement>& elements() const { return elements_; }
  Alignment alignment() const { return alignment_; }
  const std::string& text() const { return text_; }

 private:
  std::vector<LabelElement> elements_;
  Alignment alignment_ = kDefaultLabelAlignment;
  std::string text_;
};

}  // namespace krvcore::model
