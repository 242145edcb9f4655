#pragma once

#include <cstdint>
#include <vector>

#include "model/point_2d.h"

namespace krvcore::model {

// Proves a closed ring simple: no zero-length edge, no edge that folds back over the one before
// it, and no two edges that meet anywhere except consecutive edges at their shared vertex (a
// vertex touching another edge, or repeated later on the ring, is a meeting). Edges are swept
// by their lowest y against the edges still open at that height, so a map outline costs close
// to n log n; a ring whose sweep would examine more than a fixed multiple of n edge pairs is not
// proven and answers false, like any ring with coordinates outside +-2^30 (exclusive), so that every cross
// product of the checks fits 64 bits. Its buffers are kept between calls.
class SimpleRingCheck {
 public:
  bool IsSimple(const Point2D* ring, int count);

 private:
  struct Edge {
    int32_t minY;
    int32_t maxY;
    int32_t minX;
    int32_t maxX;
    int from;  // the edge runs from vertex `from` to the next one on the ring
  };
  std::vector<Edge> edges_;
  std::vector<int> open_;
};

// Twice the signed area of the triangle (a, b, c): positive when counter-clockwise. Exact for
// coordinates strictly within +-2^30.
inline int64_t Orientation(Point2D a, Point2D b, Point2D c) {
  return (int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) - (int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
}

}  // namespace krvcore::model
