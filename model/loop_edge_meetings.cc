#include "model/loop_edge_meetings.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace krvcore::model {

namespace {

// Sign of the turn a -> b -> c, exact: coordinate differences reach 2^32, their products 2^64.
int Orientation(Point2D a, Point2D b, Point2D c) {
  const __int128 v = static_cast<__int128>(int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) -
                     static_cast<__int128>(int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
  return (v > 0) - (v < 0);
}

// Whether c, known to lie on the line through a and b, lies within their bounding box.
bool Within(Point2D a, Point2D b, Point2D c) {
  return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
         c.y <= std::max(a.y, b.y);
}

bool SegmentsMeet(Point2D a, Point2D b, Point2D c, Point2D d) {
  const int o1 = Orientation(a, b, c);
  const int o2 = Orientation(a, b, d);
  const int o3 = Orientation(c, d, a);
  const int o4 = Orientation(c, d, b);
  if (o1 != o2 && o3 != o4) return true;
  return (o1 == 0 && Within(a, b, c)) || (o2 == 0 && Within(a, b, d)) ||
         (o3 == 0 && Within(c, d, a)) || (o4 == 0 && Within(c, d, b));
}

}  // namespace

int64_t CountLoopEdgeMeetings(const Point2D* vertices, int count, int64_t limit,
                              int64_t pairBudget) {
  if (vertices == nullptr || count < 3) return 0;
  const auto n = static_cast<size_t>(count);
  auto from = [&](size_t e) { return vertices[e]; };
  auto to = [&](size_t e) { return vertices[e + 1 == n ? 0 : e + 1]; };
  auto lowX = [&](size_t e) { return std::min(from(e).x, to(e).x); };
  auto highX = [&](size_t e) { return std::max(from(e).x, to(e).x); };
  // A sweep from west to east: each edge is compared only with the earlier edges whose x range
  // still reaches it.
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lowX(a) < lowX(b); });
  std::vector<size_t> active;
  int64_t meetings = 0;
  int64_t pairs = 0;
  for (size_t e : order) {
    const int32_t x = lowX(e);
    std::erase_if(active, [&](size_t other) { return highX(other) < x; });
    for (size_t other : active) {
      if (++pairs > pairBudget) return limit + 1;
      const bool neighbours = other + 1 == e || e + 1 == other ||
                              (std::min(e, other) == 0 && std::max(e, other) == n - 1);
      if (neighbours) continue;
      if (SegmentsMeet(from(e), to(e), from(other), to(other)) && ++meetings > limit) {
        return meetings;
      }
    }
    active.push_back(e);
  }
  return meetings;
}

}  // namespace krvcore::model
