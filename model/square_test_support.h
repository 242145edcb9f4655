#pragma once

#include <cstdint>
#include <vector>

#include "model/point_2d.h"

namespace krvcore::model::testing {

// The square of the given side with its corner at (x, y), counter-clockwise.
inline std::vector<Point2D> Square(int32_t x, int32_t y, int32_t size) {
  return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

}  // namespace krvcore::model::testing
