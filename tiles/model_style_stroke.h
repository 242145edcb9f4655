#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krvcore::model {

// One stroke of a line, area outline, arrow or label box. Widths and offsets travel in eighths
// of a pixel; width_ is the same width in pixels for the drawing code.
struct Stroke {
  uint32_t color_ = 0;
  uint16_t width_eighths_ = 0;
  // On/off lengths; empty for a solid stroke.
  std::vector<int16_t> dashes_;
  uint8_t end_caps_ = 0;
  float width_ = 0;
  int32_t orthogonal_offset_eighths_ = 0;

  // width_ follows width_eighths_ and is not compared.
  bool operator==(const Stroke& other) const;
  // Dash values do not enter the hash; only their number does.
  uint32_t Hash() const;
  std::string StringValue() const;
};

}  // namespace krvcore::model
