#pragma once

#include <string>

#include "model/point_2d.h"

namespace krvcore::model {

// Where a point label is anchored, with an optional rotated bound. 1.0 marks a missing
// rotation and, in the bound fields, a missing bound.
struct AbsolutePosition {
  Point2D position;
  float rotation = 1.0f;
  Point2D bound_center;
  float bound_rotation = 1.0f;
  float bound_height = 1.0f;
  float bound_width = 1.0f;

  // Floats compare as floats, so a NaN field is never equal.
  bool operator==(const AbsolutePosition& other) const;
  bool operator!=(const AbsolutePosition& other) const { return !(*this == other); }

  // "position: (x, y)", then the rotation and the bound when they are not the marker.
  std::string StringValue() const;
};

}  // namespace krvcore::model
