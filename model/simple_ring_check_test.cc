#include "model/simple_ring_check.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using krvcore::model::Point2D;
using krvcore::model::SimpleRingCheck;

TEST_CASE("simple ring check") {
  constexpr int32_t kFar = (1 << 30) - 2;
  struct Case {
    const char* name;
    std::vector<Point2D> ring;
    bool simple;
  };
  const Case cases[] = {
      {"a square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
      {"a clockwise square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true},
      {"a triangle", {{0, 0}, {10, 0}, {0, 10}}, true},
      {"a vertex on a straight side", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
      {"a figure-eight", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},
      {"a zero-length edge", {{0, 0}, {10, 0}, {10, 0}, {10, 10}}, false},
      {"a spike folding back over its edge", {{0, 0}, {10, 0}, {5, 0}, {5, 10}}, false},
      {"a spike folding back onto its start", {{0, 0}, {10, 0}, {0, 0}, {0, 10}}, false},
      {"all on one line", {{0, 0}, {10, 0}, {20, 0}}, false},
      // Two squares joined at one corner: the vertex comes twice.
      {"a vertex repeated later",
       {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}},
       false},
      // A notch whose tip lands on the opposite side.
      {"a vertex touching a far edge", {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}, false},
      // The same notch stopping one unit short.
      {"a vertex one unit from a far edge", {{0, 0}, {10, 0}, {10, 10}, {5, 1}, {0, 10}}, true},
      {"two far edges overlapping along one line",
       {{0, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}, {10, 0}, {10, 10}, {0, 10}},
       false},
      {"a crossing near the world's edges",
       {{-kFar, -kFar}, {kFar, kFar}, {kFar, -kFar}, {-kFar, kFar}},
       false},
      {"a thin sliver near the world's edges",
       {{-kFar, -kFar}, {kFar, kFar - 1}, {kFar, kFar}},
       true},
      {"a vertex beyond 2^30", {{0, 0}, {1 << 30, 0}, {0, 10}}, false},
      {"fewer than three vertices", {{0, 0}, {10, 0}}, false},
  };
  SimpleRingCheck check;
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK(check.IsSimple(c.ring.data(), static_cast<int>(c.ring.size())) == c.simple);
  }
}

namespace {

int Sign(int64_t v) { return (v > 0) - (v < 0); }

bool OnSegment(Point2D a, Point2D b, Point2D p) {
  return krvcore::model::Orientation(a, b, p) == 0 && std::min(a.x, b.x) <= p.x &&
         p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Every pair of edges, the plain way: the oracle for rings past the size tested pair by pair.
bool SimpleByAllPairs(const std::vector<Point2D>& r) {
  using krvcore::model::Orientation;
  const size_t n = r.size();
  for (size_t i = 0; i < n; ++i) {
    const Point2D a = r[i], b = r[(i + 1) % n], c = r[(i + 2) % n];
    if (a == b) return false;
    if (Orientation(a, b, c) == 0 && OnSegment(a, b, c)) return false;
    if (Orientation(a, b, c) == 0 && OnSegment(b, c, a)) return false;
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;
      const Point2D a = r[i], b = r[(i + 1) % n], c = r[j], d = r[(j + 1) % n];
      const int o1 = Sign(Orientation(a, b, c)), o2 = Sign(Orientation(a, b, d));
      const int o3 = Sign(Orientation(c, d, a)), o4 = Sign(Orientation(c, d, b));
      if (o1 * o2 < 0 && o3 * o4 < 0) return false;
      if (OnSegment(a, b, c) || OnSegment(a, b, d) || OnSegment(c, d, a) || OnSegment(c, d, b)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

TEST_CASE("simple ring check of large rings agrees with testing every pair") {
  // Rings on a coarse lattice, so that touching vertices, shared lines and vertical or
  // horizontal edges come up often; a star shape keeps many of them simple.
  std::mt19937 random(147);
  std::uniform_int_distribution<int> jitter(0, 6);
  int simple = 0, notSimple = 0;
  for (int k = 0; k < 300; ++k) {
    const int n = 33 + k % 60;
    std::vector<Point2D> ring;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * i / n;
      const double r = 10 + jitter(random);
      ring.push_back({static_cast<int32_t>(std::lround(r * std::cos(a))),
                      static_cast<int32_t>(std::lround(r * std::sin(a)))});
    }
    if (k % 3 == 0) ring[static_cast<size_t>(k % n)] = ring[static_cast<size_t>((k * 7) % n)];
    SimpleRingCheck check;
    const bool expected = SimpleByAllPairs(ring);
    CAPTURE(k);
    CHECK(check.IsSimple(ring.data(), n) == expected);
    (expected ? simple : notSimple) += 1;
  }
  // Both answers must have come up for the comparison to mean anything.
  CHECK(simple > 20);
  CHECK(notSimple > 20);
}

TEST_CASE("a ring turning one way round its centre is simple only when it goes round once") {
  // 60 vertices on circles round the origin, each edge turning the same way about it.
  auto ring = [](int turns, bool clockwise) {
    std::vector<Point2D> r;
    const int n = 60;
    for (int i = 0; i < n; ++i) {
      const double a = (clockwise ? -1 : 1) * 2 * std::numbers::pi * turns * i / n;
      const double radius = 1000 + 10 * i;  // no vertex repeats when going round twice
      r.push_back({static_cast<int32_t>(std::lround(radius * std::cos(a))),
                   static_cast<int32_t>(std::lround(radius * std::sin(a)))});
    }
    return r;
  };
  SimpleRingCheck check;
  for (bool clockwise : {false, true}) {
    CAPTURE(clockwise);
    // Once round: a spiral closed by one long edge back to its start.
    const auto once = ring(1, clockwise);
    CHECK(check.IsSimple(once.data(), 60) == SimpleByAllPairs(once));
    CHECK(check.IsSimple(once.data(), 60));
    const auto twice = ring(2, clockwise);
    CHECK_FALSE(SimpleByAllPairs(twice));
    CHECK_FALSE(check.IsSimple(twice.data(), 60));
  }
}

TEST_CASE("rings winding in and out are swept, and agree with testing every pair") {
  // Outlines whose radius wanders, on lattices coarse enough that vertices land on other
  // vertices and edges: mostly not star-shaped, so the sweep decides, and long runs of vertices
  // that it passes straight through. Each ring is also checked beside a small far triangle,
  // which always takes the sweep.
  std::mt19937 random(4711);
  SimpleRingCheck check;
  int simple = 0, notSimple = 0;
  for (int k = 0; k < 2000; ++k) {
    const int n = 33 + static_cast<int>(random() % 90);
    const double radius = 30 + static_cast<double>(random() % (k % 2 ? 300 : 3000));
    const double step = 0.005 + static_cast<double>(random() % 300) / 1000;
    std::uniform_real_distribution<double> wander(-step, step);
    std::vector<Point2D> ring;
    double r = 1;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * i / n;
      r = std::clamp(r + wander(random), 0.5, 1.5);
      const Point2D p{static_cast<int32_t>(std::lround(radius * r * std::cos(a))),
                      static_cast<int32_t>(std::lround(radius * r * std::sin(a)))};
      if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
    }
    if (ring.front() == ring.back()) ring.pop_back();
    const size_t m = ring.size();
    const size_t i = random() % m;
    const size_t j = random() % m;
    if (k % 3 == 0) ring[i] = ring[j];
    if (k % 3 == 1) {
      ring[i] = {(ring[j].x + ring[(j + 1) % m].x) / 2, (ring[j].y + ring[(j + 1) % m].y) / 2};
    }
    if (k % 5 == 0) std::reverse(ring.begin(), ring.end());
    const bool expected = SimpleByAllPairs(ring);
    CAPTURE(k);
    CHECK(check.IsSimple(ring.data(), static_cast<int>(m)) == expected);
    std::vector<Point2D> withFar = ring;
    withFar.insert(withFar.end(), {{100000, 100000}, {100010, 100000}, {100000, 100010}});
    const int ends[2] = {static_cast<int>(m), static_cast<int>(m + 3)};
    CHECK(check.AreSimpleAndApart(withFar.data(), ends, 2) == expected);
    (expected ? simple : notSimple) += 1;
  }
  CHECK(simple > 500);
  CHECK(notSimple > 500);
}

TEST_CASE("rings of a polygon are apart exactly when no two of their edges meet") {
  // An outline with holes of every size thrown over it: some inside and apart, some crossing
  // the outline or one another, some glued to it or with a vertex repeated.
  auto wiggly = [](std::mt19937& random, double cx, double cy, double radius, int n, double step,
                   bool clockwise) {
    std::uniform_real_distribution<double> wander(-step, step);
    std::vector<Point2D> ring;
    double r = 1;
    for (int i = 0; i < n; ++i) {
      const double a = (clockwise ? -1 : 1) * 2 * std::numbers::pi * i / n;
      r = std::clamp(r + wander(random), 0.5, 1.5);
      const Point2D p{static_cast<int32_t>(std::lround(cx + radius * r * std::cos(a))),
                      static_cast<int32_t>(std::lround(cy + radius * r * std::sin(a)))};
      if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
    }
    if (ring.size() > 2 && ring.front() == ring.back()) ring.pop_back();
    return ring;
  };
  auto midpoint = [](const std::vector<Point2D>& ring, size_t j) {
    const Point2D a = ring[j];
    const Point2D b = ring[(j + 1) % ring.size()];
    return Point2D{(a.x + b.x) / 2, (a.y + b.y) / 2};
  };
  std::mt19937 random(4712);
  std::uniform_real_distribution<double> unit(0, 1);
  SimpleRingCheck check;
  int apart = 0, notApart = 0;
  for (int k = 0; k < 1500; ++k) {
    const double radius = 100 + static_cast<double>(random() % 3000);
    // Each draw in its own statement: the order of a call's arguments is not fixed.
    const int outerSize = 3 + static_cast<int>(random() % 120);
    const double outerStep = 0.005 + 0.1 * unit(random);
    std::vector<std::vector<Point2D>> rings{
        wiggly(random, 0, 0, radius, outerSize, outerStep, k % 2 == 1)};
    const int holes = 1 + static_cast<int>(random() % 6);
    for (int h = 0; h < holes; ++h) {
      const double cx = (unit(random) - 0.5) * 1.6 * radius;
      const double cy = (unit(random) - 0.5) * 1.6 * radius;
      const double r = radius * (0.02 + 0.3 * unit(random));
      const int size = 3 + static_cast<int>(random() % 40);
      const double step = 0.1 * unit(random);
      const bool clockwise = unit(random) < 0.5;
      rings.push_back(wiggly(random, cx, cy, r, size, step, clockwise));
    }
    if (std::any_of(rings.begin(), rings.end(), [](const auto& r) { return r.size() < 3; })) {
      continue;
    }
    std::vector<Point2D>& outer = rings[0];
    std::vector<Point2D>& hole = rings[1 + random() % static_cast<size_t>(holes)];
    const size_t j = random() % outer.size();
    if (k % 4 == 0) hole[random() % hole.size()] = k % 8 == 0 ? outer[j] : midpoint(outer, j);
    if (k % 4 == 1) outer[random() % outer.size()] = k % 8 == 1 ? outer[j] : midpoint(outer, j);
    if (k % 4 == 2) hole[random() % hole.size()] = hole[random() % hole.size()];
    std::vector<Point2D> points;
    std::vector<int> ends;
    bool expected = true;
    for (size_t a = 0; a < rings.size(); ++a) {
      expected = expected && SimpleByAllPairs(rings[a]);
      for (size_t b = a + 1; b < rings.size() && expected; ++b) {
        const auto& ra = rings[a];
        const auto& rb = rings[b];
        for (size_t i = 0; i < ra.size() && expected; ++i) {
          for (size_t m = 0; m < rb.size() && expected; ++m) {
            expected = !krvcore::model::SegmentsMeet(ra[i], ra[(i + 1) % ra.size()], rb[m],
                                                     rb[(m + 1) % rb.size()]);
          }
        }
      }
      points.insert(points.end(), rings[a].begin(), rings[a].end());
      ends.push_back(static_cast<int>(points.size()));
    }
    CAPTURE(k);
    CHECK(check.AreSimpleAndApart(points.data(), ends.data(), static_cast<int>(ends.size())) ==
          expected);
    (expected ? apart : notApart) += 1;
  }
  CHECK(apart > 100);
  CHECK(notApart > 100);
}
