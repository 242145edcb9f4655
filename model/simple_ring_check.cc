#include "model/simple_ring_check.h"

#include <algorithm>

namespace krvcore::model {

namespace {

// Coordinates strictly inside +-2^30 keep every difference below 2^31 and so every cross
// product below 2^63.
constexpr int32_t kCoordinateBound = (int32_t{1} << 30) - 1;
// Edge pairs examined per vertex beyond a fixed allowance: outlines of maps open a handful of
// edges at any height; a ring that keeps hundreds open (a comb, a spiral) goes to the general
// tessellator, which handles it anyway.
constexpr int64_t kPairsPerVertex = 32;
constexpr int64_t kPairsBase = 4096;

int Sign(int64_t v) { return (v > 0) - (v < 0); }

// p lies on the segment [a, b], given that it lies on its line.
bool WithinBox(Point2D a, Point2D b, Point2D p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Whether the closed segments [a, b] and [c, d] share any point.
bool SegmentsMeet(Point2D a, Point2D b, Point2D c, Point2D d) {
  const int o1 = Sign(Orientation(a, b, c));
  const int o2 = Sign(Orientation(a, b, d));
  const int o3 = Sign(Orientation(c, d, a));
  const int o4 = Sign(Orientation(c, d, b));
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && WithinBox(a, b, c)) || (o2 == 0 && WithinBox(a, b, d)) ||
         (o3 == 0 && WithinBox(c, d, a)) || (o4 == 0 && WithinBox(c, d, b));
}

}  // namespace

bool SimpleRingCheck::IsSimple(const Point2D* ring, int count) {
  if (ring == nullptr || count < 3) return false;
  const auto n = static_cast<size_t>(count);
  auto next = [n](size_t i) { return i + 1 == n ? 0 : i + 1; };
  edges_.clear();
  edges_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Point2D a = ring[i];
    const Point2D b = ring[next(i)];
    const Point2D c = ring[next(next(i))];
    if (a.x < -kCoordinateBound || a.x > kCoordinateBound || a.y < -kCoordinateBound ||
        a.y > kCoordinateBound) {
      return false;
    }
    if (a == b) return false;
    // Consecutive edges share b; they meet elsewhere only when c turns straight back onto a-b.
    if (Orientation(a, b, c) == 0 &&
        (int64_t{b.x} - a.x) * (int64_t{c.x} - b.x) + (int64_t{b.y} - a.y) * (int64_t{c.y} - b.y) <=
            0) {
      return false;
    }
    edges_.push_back({std::min(a.y, b.y), std::max(a.y, b.y), std::min(a.x, b.x),
                      std::max(a.x, b.x), static_cast<int>(i)});
  }
  // A triangle is settled by the checks above: its three edges are all consecutive pairs.
  if (n == 3) return true;
  std::sort(edges_.begin(), edges_.end(),
            [](const Edge& l, const Edge& r) { return l.minY < r.minY; });
  open_.clear();
  int64_t budget = kPairsPerVertex * static_cast<int64_t>(n) + kPairsBase;
  for (size_t e = 0; e < n; ++e) {
    const Edge& edge = edges_[e];
    const auto i = static_cast<size_t>(edge.from);
    for (size_t k = 0; k < open_.size();) {
      const Edge& other = edges_[static_cast<size_t>(open_[k])];
      if (other.maxY < edge.minY) {
        open_[k] = open_.back();
        open_.pop_back();
        continue;
      }
      ++k;
      if (--budget < 0) return false;
      if (other.maxX < edge.minX || other.minX > edge.maxX) continue;
      const auto j = static_cast<size_t>(other.from);
      if (next(i) == j || next(j) == i) continue;  // consecutive: settled above
      if (SegmentsMeet(ring[i], ring[next(i)], ring[j], ring[next(j)])) return false;
    }
    open_.push_back(static_cast<int>(e));
  }
  return true;
}

}  // namespace krvcore::model
