#pragma once

#include <algorithm>
#include <cstdint>

#include "model/point_2d.h"

namespace krvcore::model {

// Twice the signed area of the triangle (a, b, c): positive when counter-clockwise, zero when
// the three lie on one line. Exact for coordinates strictly within +-2^30 (differences below
// 2^31, products below 2^62).
inline int64_t Orientation(Point2D a, Point2D b, Point2D c) {
  return (int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) - (int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
}

// Whether the closed segments [a, b] and [c, d] share any point (crossing, touching or
// overlapping), exactly under the same bound.
inline bool SegmentsMeet(Point2D a, Point2D b, Point2D c, Point2D d) {
  if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
      std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y)) {
    return false;
  }
  auto sign = [](int64_t v) { return (v > 0) - (v < 0); };
  // q lies on the segment [s, t], given that it lies on its line.
  auto within = [](Point2D s, Point2D t, Point2D q) {
    return std::min(s.x, t.x) <= q.x && q.x <= std::max(s.x, t.x) && std::min(s.y, t.y) <= q.y &&
           q.y <= std::max(s.y, t.y);
  };
  const int o1 = sign(Orientation(a, b, c));
  const int o2 = sign(Orientation(a, b, d));
  const int o3 = sign(Orientation(c, d, a));
  const int o4 = sign(Orientation(c, d, b));
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) ||
         (o3 == 0 && within(c, d, a)) || (o4 == 0 && within(c, d, b));
}

}  // namespace krvcore::model
