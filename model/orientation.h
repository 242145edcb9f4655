#pragma once

#include <cstdint>

#include "model/point_2d.h"

namespace krvcore::model {

// Twice the signed area of the triangle (a, b, c): positive when counter-clockwise, zero when
// the three lie on one line. Exact for coordinates strictly within +-2^30 (differences below
// 2^31, products below 2^62).
inline int64_t Orientation(Point2D a, Point2D b, Point2D c) {
  return (int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) - (int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
}

}  // namespace krvcore::model
