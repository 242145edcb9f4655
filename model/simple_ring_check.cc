#include "model/simple_ring_check.h"

#include <algorithm>

#include "model/radix_sort.h"

namespace krvcore::model {

namespace {

// Coordinates strictly inside +-2^30 keep every difference below 2^31 and so every cross
// product below 2^63.
constexpr int32_t kCoordinateBound = (int32_t{1} << 30) - 1;
// Up to this many edges every pair is tested: cheaper than sweeping.
constexpr size_t kAllPairsUpTo = 32;
// Polygons of up to this many rings are first tried ring by ring with their boxes.
constexpr int kBoxedRingsUpTo = 16;

// A ring that turns one way around a point at every edge, once round in all, is simple: every
// ray from the point meets it exactly once, so no two of its edges can meet elsewhere. Compact
// outlines (buildings, blocks, parks) often pass this linear test around the mean of their
// vertices; the others are swept.
// Coordinates are within +-2^30, so the mean is too and the cross products fit 64 bits.
bool StarShapedAroundMean(const Point2D* ring, size_t n) {
  int64_t sx = 0;
  int64_t sy = 0;
  for (size_t i = 0; i < n; ++i) {
    sx += ring[i].x;
    sy += ring[i].y;
  }
  const Point2D c{static_cast<int32_t>(sx / static_cast<int64_t>(n)),
                  static_cast<int32_t>(sy / static_cast<int64_t>(n))};
  const bool counterClockwise = Orientation(c, ring[n - 1], ring[0]) > 0;
  size_t turns = 0;
  for (size_t i = 0; i < n; ++i) {
    const Point2D a = ring[i];
    const Point2D b = ring[i + 1 == n ? 0 : i + 1];
    const int64_t o = Orientation(c, a, b);
    if (counterClockwise ? o <= 0 : o >= 0) return false;
    // Each edge that crosses the ray east of the point (half-open, so a vertex on it counts
    // once) is one turn; turning one way, an edge crosses the line y = c.y only there.
    turns += counterClockwise ? (a.y <= c.y && c.y < b.y) : (b.y <= c.y && c.y < a.y);
  }
  return turns == 1;
}

}  // namespace

bool SimpleRingCheck::IsSimple(const Point2D* ring, int count) {
  if (ring == nullptr || count < 3) return false;
  const auto n = static_cast<size_t>(count);
  next_.resize(n);
  previous_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    next_[i] = i + 1 == n ? 0 : i + 1;
    previous_[i] = i == 0 ? n - 1 : i - 1;
  }
  return Check(ring, n, true);
}

bool SimpleRingCheck::AreSimpleAndApart(const Point2D* points, const int* ringEnds, int ringCount) {
  if (points == nullptr || ringEnds == nullptr || ringCount < 1) return false;
  const auto n = static_cast<size_t>(ringEnds[ringCount - 1]);
  next_.resize(n);
  previous_.resize(n);
  size_t start = 0;
  for (int r = 0; r < ringCount; ++r) {
    const auto end = static_cast<size_t>(ringEnds[r]);
    if (end < start + 3 || end > n) return false;
    for (size_t i = start; i < end; ++i) {
      next_[i] = i + 1 == end ? start : i + 1;
      previous_[i] = i == start ? end - 1 : i - 1;
    }
    start = end;
  }
  if (ringCount == 1 || ringCount > kBoxedRingsUpTo) return Check(points, n, ringCount == 1);
  if (!EdgesSound(points, n)) return false;
  const Apart apart = ApartByBoxes(points, ringEnds, ringCount);
  return apart == Apart::kUnknown ? Sweep(points, n) : apart == Apart::kYes;
}

// The common polygon: an outer ring, and holes that each turn one way round their mean and
// whose boxes keep apart. Two such holes cannot meet, and a hole meets the outer ring only
// where an outer edge enters its box; those few edges are tested against the hole's, and the
// outer ring on its own is proven as a single ring. Anything else is left to the sweep.
SimpleRingCheck::Apart SimpleRingCheck::ApartByBoxes(const Point2D* points, const int* ringEnds,
                                                     int ringCount) {
  struct Box {
    int32_t x0, y0, x1, y1;
    bool Meets(Point2D a, Point2D b) const {
      return std::max(a.x, b.x) >= x0 && std::min(a.x, b.x) <= x1 && std::max(a.y, b.y) >= y0 &&
             std::min(a.y, b.y) <= y1;
    }
  };
  Box boxes[kBoxedRingsUpTo];
  for (int r = 1; r < ringCount; ++r) {
    const auto start = static_cast<size_t>(ringEnds[r - 1]);
    const auto end = static_cast<size_t>(ringEnds[r]);
    if (!StarShapedAroundMean(points + start, end - start)) return Apart::kUnknown;
    Box& box = boxes[r];
    box = {points[start].x, points[start].y, points[start].x, points[start].y};
    for (size_t i = start; i < end; ++i) {
      box.x0 = std::min(box.x0, points[i].x);
      box.y0 = std::min(box.y0, points[i].y);
      box.x1 = std::max(box.x1, points[i].x);
      box.y1 = std::max(box.y1, points[i].y);
    }
    for (int q = 1; q < r; ++q) {
      if (box.x0 <= boxes[q].x1 && boxes[q].x0 <= box.x1 && box.y0 <= boxes[q].y1 &&
          boxes[q].y0 <= box.y1) {
        return Apart::kUnknown;
      }
    }
  }
  const auto outer = static_cast<size_t>(ringEnds[0]);
  const size_t n = static_cast<size_t>(ringEnds[ringCount - 1]);
  // Pairs of edges tested one by one, at most a few per vertex; beyond that the sweep is cheaper.
  size_t budget = 4 * n;
  for (size_t i = 0; i < outer; ++i) {
    const Point2D a = points[i];
    const Point2D b = points[next_[i]];
    for (int r = 1; r < ringCount; ++r) {
      if (!boxes[r].Meets(a, b)) continue;
      const auto start = static_cast<size_t>(ringEnds[r - 1]);
      const auto end = static_cast<size_t>(ringEnds[r]);
      if (budget < end - start) return Apart::kUnknown;
      budget -= end - start;
      for (size_t j = start; j < end; ++j) {
        if (SegmentsMeet(a, b, points[j], points[next_[j]])) return Apart::kNo;
      }
    }
  }
  // The outer ring starts at 0 and its links stay within it: it is checked as a ring alone.
  if (outer > 3 && StarShapedAroundMean(points, outer)) return Apart::kYes;
  return Sweep(points, outer) ? Apart::kYes : Apart::kNo;
}

bool SimpleRingCheck::Check(const Point2D* ring, size_t n, bool oneRing) {
  if (!EdgesSound(ring, n)) return false;
  // Even a small ring passes the linear test in less time than its pairs take.
  if (oneRing && n > 3 && StarShapedAroundMean(ring, n)) return true;
  return Sweep(ring, n);
}

// No coordinate beyond the bound, no zero-length edge, no edge folding back over the one
// before it.
bool SimpleRingCheck::EdgesSound(const Point2D* ring, size_t n) const {
  auto next = [this](size_t i) { return next_[i]; };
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
  }
  return true;
}

bool SimpleRingCheck::Sweep(const Point2D* ring, size_t n) {
  auto next = [this](size_t i) { return next_[i]; };
  auto consecutive = [&](size_t i, size_t j) { return next(i) == j || next(j) == i; };
  auto meet = [&](size_t i, size_t j) {
    return !consecutive(i, j) && SegmentsMeet(ring[i], ring[next(i)], ring[j], ring[next(j)]);
  };
  if (n <= kAllPairsUpTo) {
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) {
        if (meet(i, j)) return false;
      }
    }
    return true;
  }

  // A sweep in (x, y) order keeps the edges it crosses sorted from bottom to top; any meeting
  // first shows between two edges that are neighbours in that order at some vertex, so only
  // neighbours are tested: n log n, plus keeping the order, which is short for outlines.
  // The vertices are sorted by one 64-bit key each: x then y, both as offsets from their
  // minimum, so that the high bytes the sort skips are those a small ring leaves zero.
  int32_t minX = ring[0].x;
  int32_t minY = ring[0].y;
  for (size_t i = 0; i < n; ++i) {
    minX = std::min(minX, ring[i].x);
    minY = std::min(minY, ring[i].y);
  }
  order_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key =
        (uint64_t{static_cast<uint32_t>(ring[i].x) - static_cast<uint32_t>(minX)} << 32) |
        (static_cast<uint32_t>(ring[i].y) - static_cast<uint32_t>(minY));
    order_[i] = {key, static_cast<int>(i)};
  }
  SortByKey(&order_, &scratch_, [](const Keyed& k) { return k.key; });
  for (size_t k = 1; k < n; ++k) {
    if (order_[k].key == order_[k - 1].key) return false;  // a vertex repeated
  }
  auto lexLess = [](Point2D a, Point2D b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
  // Edge i's end points in sweep order.
  low_.resize(n);
  high_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Point2D a = ring[i];
    const Point2D b = ring[next(i)];
    const bool forward = lexLess(a, b);
    low_[i] = forward ? a : b;
    high_[i] = forward ? b : a;
  }
  auto low = [this](size_t i) { return low_[i]; };
  auto high = [this](size_t i) { return high_[i]; };
  // The same test of two edges as above, from the end points at hand.
  auto sweptMeet = [&](size_t i, size_t j) {
    return SegmentsMeet(low_[i], high_[i], low_[j], high_[j]) && !consecutive(i, j);
  };
  bool touched = false;
  // Below(a, b): at the sweep's position edge a lies under edge b. The edge that started later
  // decides by the side of the other that its start lies on: the order the two took when it was
  // added, which holds until some edges meet (and the sweep stops at the first meeting).
  auto below = [&](int a, int b) {
    if (a == b) return false;
    const auto ia = static_cast<size_t>(a);
    const auto ib = static_cast<size_t>(b);
    const Point2D la = low(ia);
    const Point2D lb = low(ib);
    auto sign = [](int64_t v) { return (v > 0) - (v < 0); };
    int above;  // > 0: a lies above b
    if (lexLess(lb, la)) {
      above = sign(Orientation(lb, high(ib), la));
    } else if (lexLess(la, lb)) {
      above = -sign(Orientation(la, high(ia), lb));
    } else {
      above = sign(Orientation(lb, high(ib), high(ia)));
    }
    if (above == 0) {
      touched = true;  // a start on another edge, or two edges along one line
      return a < b;
    }
    return above < 0;
  };
  // The edges the sweep crosses, bottom to top. A plain vector: outlines keep a handful in it.
  status_.clear();
  auto test = [&](size_t p, size_t q) {
    return p < status_.size() && q < status_.size() &&
           sweptMeet(static_cast<size_t>(status_[p]), static_cast<size_t>(status_[q]));
  };
  for (const Keyed& keyed : order_) {
    const auto vi = static_cast<size_t>(keyed.index);
    const size_t edges[2] = {previous_[vi], vi};
    // Where the ring runs on through the vertex in sweep order, the edge that starts here takes
    // the place of the one that ends: both lie between the same neighbours, so only those are
    // tested, and neither neighbour ever sits next to the other to be tested. It must lie
    // strictly between them, as any edge placed anew.
    const bool inFirst = high(edges[0]) == ring[vi];
    if (inFirst != (high(edges[1]) == ring[vi])) {
      const size_t in = edges[inFirst ? 0 : 1];
      const size_t out = edges[inFirst ? 1 : 0];
      const auto it = std::find(status_.begin(), status_.end(), static_cast<int>(in));
      if (it != status_.end()) {
        const auto at = static_cast<size_t>(it - status_.begin());
        *it = static_cast<int>(out);
        if (at > 0 && !below(status_[at - 1], static_cast<int>(out))) return false;
        if (at + 1 < status_.size() && !below(static_cast<int>(out), status_[at + 1])) {
          return false;
        }
        if (touched || test(at, at + 1) || (at > 0 && test(at, at - 1))) return false;
        continue;
      }
    }
    // Both edges end here: they lie next to each other (anything between would pass through
    // the vertex), and leave together; their outer neighbours become neighbours.
    if (high(edges[0]) == ring[vi] && high(edges[1]) == ring[vi]) {
      const auto it = std::find(status_.begin(), status_.end(), static_cast<int>(edges[0]));
      if (it != status_.end()) {
        const auto at = static_cast<size_t>(it - status_.begin());
        const int other = static_cast<int>(edges[1]);
        const bool otherAbove = at + 1 < status_.size() && status_[at + 1] == other;
        if (otherAbove || (at > 0 && status_[at - 1] == other)) {
          const size_t lo = otherAbove ? at : at - 1;
          if (lo > 0 && test(lo - 1, lo + 2)) return false;
          status_.erase(status_.begin() + static_cast<ptrdiff_t>(lo),
                        status_.begin() + static_cast<ptrdiff_t>(lo + 2));
          continue;
        }
      }
    }
    // Both edges start here: they go in next to each other, found by one search, and must lie
    // strictly below the edge above them, as each would placed alone.
    if (low(edges[0]) == ring[vi] && low(edges[1]) == ring[vi]) {
      const bool firstBelow = below(static_cast<int>(edges[0]), static_cast<int>(edges[1]));
      const int lower = static_cast<int>(edges[firstBelow ? 0 : 1]);
      const int upper = static_cast<int>(edges[firstBelow ? 1 : 0]);
      const auto it = std::lower_bound(status_.begin(), status_.end(), lower, below);
      if (touched) return false;
      const auto at = static_cast<size_t>(it - status_.begin());
      if (at < status_.size() && !below(upper, status_[at])) return false;
      if (touched) return false;
      const int pair[2] = {lower, upper};
      status_.insert(it, pair, pair + 2);
      if (test(at + 1, at + 2)) return false;
      if (at > 0 && test(at, at - 1)) return false;
      continue;
    }
    // Edges ending here leave first; their neighbours become neighbours.
    for (size_t e : edges) {
      if (!(high(e) == ring[vi])) continue;
      const auto it = std::find(status_.begin(), status_.end(), static_cast<int>(e));
      if (it == status_.end()) continue;
      const auto at = static_cast<size_t>(it - status_.begin());
      if (at > 0 && test(at - 1, at + 1)) return false;
      status_.erase(it);
    }
    for (size_t e : edges) {
      if (!(low(e) == ring[vi])) continue;
      const auto it = std::lower_bound(status_.begin(), status_.end(), static_cast<int>(e), below);
      if (touched) return false;
      const auto at =
          static_cast<size_t>(status_.insert(it, static_cast<int>(e)) - status_.begin());
      if (test(at, at + 1)) return false;
      if (at > 0 && test(at, at - 1)) return false;
    }
  }
  return true;
}

}  // namespace krvcore::model
