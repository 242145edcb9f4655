#pragma once

// The triangulation benchmark's polygons, from its seeded generator, so that the tests check
// exactly the polygons the benchmark times (included by tests and benchmarks only).

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "model/point_2d.h"

namespace krvcore::model::testing {

// A polygon: its points, ring after ring, and where each ring ends (the first is the outer).
struct SeededPolygon {
  std::vector<Point2D> points;
  std::vector<int> ends;
};

struct SeededPolygonCase {
  const char* shape;
  int size;
  std::vector<SeededPolygon> polygons;
  long vertices = 0;
};

// An outline like a park's or a lake's: the radius wanders a little from vertex to vertex.
inline std::vector<Point2D> SeededOutlineRing(std::mt19937& random, int n) {
  std::uniform_real_distribution<double> step(-0.02, 0.02);
  std::vector<Point2D> ring;
  double r = 1;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    r = std::clamp(r + step(random), 0.7, 1.3);
    ring.push_back({static_cast<int32_t>(std::lround(4e6 * r * std::cos(a))),
                    static_cast<int32_t>(std::lround(4e6 * r * std::sin(a)))});
  }
  return ring;
}

// A star whose every vertex jumps in or out: the hardest simple rings for both sides.
inline std::vector<Point2D> SeededStarRing(std::mt19937& random, int n) {
  std::uniform_real_distribution<double> scale(0.6, 1);
  std::vector<Point2D> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.5 * scale(random)) / n;
    const double r = 4e6 * scale(random);
    ring.push_back({static_cast<int32_t>(std::lround(r * std::cos(a))),
                    static_cast<int32_t>(std::lround(r * std::sin(a)))});
  }
  return ring;
}

// Four round holes, each of `n` vertices, well inside an outline of radius 0.7 or more.
inline void AddSeededHoles(int n, std::vector<Point2D>* points, std::vector<int>* ends) {
  for (int h = 0; h < 4; ++h) {
    const double cx = (h % 2 ? 1 : -1) * 0.35 * 4e6;
    const double cy = (h / 2 ? 1 : -1) * 0.35 * 4e6;
    for (int i = 0; i < n; ++i) {
      const double a = -2 * std::numbers::pi * i / n;
      points->push_back({static_cast<int32_t>(std::lround(cx + 0.15 * 4e6 * std::cos(a))),
                         static_cast<int32_t>(std::lround(cy + 0.15 * 4e6 * std::sin(a)))});
    }
    ends->push_back(static_cast<int>(points->size()));
  }
}

// Outlines, spiky stars and outlines with four holes of 10 to 10,000 vertices, 20,000 vertices
// of each kind and size, from seed 47.
inline std::vector<SeededPolygonCase> SeededPolygonCases() {
  std::mt19937 random(47);
  std::vector<SeededPolygonCase> cases;
  for (int kind = 0; kind < 3; ++kind) {
    const char* names[] = {"outline", "spiky star", "outline, 4 holes"};
    for (int size : {10, 100, 1000, 10000}) {
      // With holes, a fifth of the vertices go to the holes (three at least each).
      const int holeSize = std::max(3, size / 20);
      const int outerSize = kind == 2 ? std::max(4, size - 4 * holeSize) : size;
      SeededPolygonCase c{names[kind], size, {}};
      const int count = 20000 / size;
      for (int k = 0; k < count; ++k) {
        SeededPolygon s;
        s.points =
            kind == 1 ? SeededStarRing(random, outerSize) : SeededOutlineRing(random, outerSize);
        s.ends.push_back(static_cast<int>(s.points.size()));
        if (kind == 2) AddSeededHoles(holeSize, &s.points, &s.ends);
        c.vertices += static_cast<long>(s.points.size());
        c.polygons.push_back(std::move(s));
      }
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

}  // namespace krvcore::model::testing
