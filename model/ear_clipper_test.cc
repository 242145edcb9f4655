/*
 * Checks that the ear clipper and the general tessellator cover the same area exactly, with the
 * same triangle count and winding, on random star rings, hand-made collinear and repeated-vertex
 * rings, and polygons with round holes. Rings and polygons the clipper refuses must leave its
 * output untouched, and the tessellator must then give the same mesh with ear clipping switched on
 * as with it off. Areas are compared as exact doubled integers, so any overlap, gap or flipped
 * triangle shows up as a mismatch.
 */
#include "model/ear_clipper.h"

#include <doctest/doctest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "model/glu_tessellator.h"
#include "model/glu_tessellator_test_support.h"
#include "model/seeded_polygon_test_support.h"
#include "model/test_printers.h"

using krvcore::model::EarClipper;
using krvcore::model::GLUTessellator;
using krvcore::model::Orientation;
using krvcore::model::Point2D;

namespace {

// Twice the ring's area, exactly.
__int128 DoubleArea(const std::vector<Point2D>& ring) {
  // 128 bits, so that summing many products of 32-bit coordinates cannot overflow.
  __int128 sum = 0;
  // Shoelace sum with j trailing i, the last vertex pairing with the first. For the square
  // (0,0),(10,0),(10,10),(0,10) the four terms are 0, 0, 100 and 100, giving 200.
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    sum +=
        static_cast<__int128>(ring[j].x) * ring[i].y - static_cast<__int128>(ring[i].x) * ring[j].y;
  }
  // The absolute value makes the result independent of the ring's direction, so reversed rings and
  // holes measure alike.
  return sum < 0 ? -sum : sum;
}

using Mesh = krvcore::model::testing::TessellatedMesh;

// The flag chooses whether the tessellator may take the ear-clipping path; the whole ring is added
// as one loop from point 0.
Mesh Tessellate(const std::vector<Point2D>& ring, bool earClipping) {
  GLUTessellator t;
  t.SetEarClipping(earClipping);
  t.SetUp(ring.data(), static_cast<int>(ring.size()));
  t.AddLoop(0, static_cast<int>(ring.size()));
  return krvcore::model::testing::ReadMesh(t);
}

// Twice the area of every triangle, exactly; the count of triangles wound clockwise.
struct Cover {
  __int128 doubleArea = 0;
  int clockwise = 0;
  // Triangles whose three corners are collinear, which add no area and would hide a bad cut.
  int flat = 0;
};

Cover Measure(const std::vector<Point2D>& ring, const std::vector<int>& indices) {
  Cover c;
  // Reads whole triples only; a trailing partial triple is ignored.
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const int64_t o = Orientation(ring[static_cast<size_t>(indices[i])],
                                  ring[static_cast<size_t>(indices[i + 1])],
                                  ring[static_cast<size_t>(indices[i + 2])]);
    // Absolute values are summed, so a clockwise triangle still adds area; it is counted
    // separately below.
    c.doubleArea += o < 0 ? -o : o;
    c.clockwise += o < 0;
    c.flat += o == 0;
  }
  return c;
}

// A star-shaped ring round the origin: sorted angles, radii between half and all of `radius`.
std::vector<Point2D> StarRing(std::mt19937& random, int n, double radius) {
  std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
  std::uniform_real_distribution<double> scale(0.5, 1);
  std::vector<double> angles(static_cast<size_t>(n));
  for (double& a : angles) a = angle(random);
  // Sorting the angles makes the ring star-shaped round the origin and counter-clockwise, which
  // keeps it simple unless rounding pinches it.
  std::sort(angles.begin(), angles.end());
  std::vector<Point2D> ring;
  for (double a : angles) {
    const double r = radius * scale(random);
    const Point2D p{static_cast<int32_t>(std::lround(r * std::cos(a))),
                    static_cast<int32_t>(std::lround(r * std::sin(a)))};
    // Rounding can map neighbouring angles to one grid point; only consecutive repeats are dropped
    // here.
    if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
  }
  return ring;
}

}  // namespace

TEST_CASE("ear clipping covers a simple ring as the general tessellator does") {
  std::mt19937 random(47);
  // Sizes straddle 64 and reach thousands, and the two radii give a coarse grid with many
  // near-collinear points and a fine one.
  for (int n : {3, 4, 7, 10, 63, 64, 100, 1000, 3000}) {
    for (double radius : {1e3, 5e8}) {
      for (bool clockwise : {false, true}) {
        std::vector<Point2D> ring = StarRing(random, n, radius);
        if (clockwise) std::reverse(ring.begin(), ring.end());
        CAPTURE(n);
        CAPTURE(radius);
        CAPTURE(clockwise);
        std::vector<int> indices;
        EarClipper clipper;
        if (!clipper.Triangulate(ring.data(), static_cast<int>(ring.size()), 0, &indices)) {
          // A random star can pinch a vertex onto an edge; such a ring is the other path's.
          CHECK(n >= 100);
          continue;
        }
        const Mesh general = Tessellate(ring, false);
        REQUIRE(general.synthetic.empty());
        // n distinct vertices give n - 2 triangles.
        CHECK(indices.size() == 3 * (ring.size() - 2));
        CHECK(general.indices.size() == indices.size());
        const Cover ears = Measure(ring, indices);
        const Cover glu = Measure(ring, general.indices);
        CHECK(ears.doubleArea == DoubleArea(ring));
        CHECK(glu.doubleArea == DoubleArea(ring));
        CHECK(ears.clockwise == glu.clockwise);
        // Both covers must equal the ring's own area, so together with this they show no overlap
        // and no degenerate triangle.
        CHECK(ears.flat == 0);
      }
    }
  }
}

TEST_CASE("ear clipping keeps collinear vertices and merges repeated ones") {
  SUBCASE("a square with a vertex in every side") {
    // Eight vertices, four of them collinear midpoints, give six triangles of total doubled area
    // 200.
    const std::vector<Point2D> ring{{0, 0},   {5, 0},  {10, 0}, {10, 5},
                                    {10, 10}, {5, 10}, {0, 10}, {0, 5}};
    std::vector<int> indices;
    EarClipper clipper;
    REQUIRE(clipper.Triangulate(ring.data(), 8, 0, &indices));
    CHECK(indices.size() == 3 * 6);
    const Cover c = Measure(ring, indices);
    CHECK(c.doubleArea == 200);
    CHECK(c.flat == 0);
  }
  SUBCASE("a comb whose teeth tips lie on one line") {
    // Every tip is collinear with its neighbours' tips; the cuts between them must not run
    // along that line through a tip.
    std::vector<Point2D> ring{{0, 0}};
    for (int t = 0; t < 20; ++t) {
      ring.push_back({10 * t, 10});
      ring.push_back({10 * t + 5, 20});
    }
    ring.push_back({200, 10});
    ring.push_back({200, 0});
    std::vector<int> indices;
    EarClipper clipper;
    REQUIRE(clipper.Triangulate(ring.data(), static_cast<int>(ring.size()), 0, &indices));
    CHECK(indices.size() == 3 * (ring.size() - 2));
    CHECK(Measure(ring, indices).doubleArea == DoubleArea(ring));
    CHECK(Measure(ring, indices).flat == 0);
  }
  SUBCASE("repeats, the closing one included, count once and are offset by the start") {
    // Positions 0, 1 and 6 are one vertex and 3 and 4 another, leaving four distinct vertices and
    // so two triangles.
    const std::vector<Point2D> ring{{0, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}, {0, 0}};
    // Pre-filled, to show that triangles are appended after existing contents rather than
    // replacing them.
    std::vector<int> indices{7, 7, 7};
    EarClipper clipper;
    // With first = 100, indices must fall in [100, 107).
    REQUIRE(clipper.Triangulate(ring.data(), 7, 100, &indices));
    REQUIRE(indices.size() == 3 + 6);
    for (size_t i = 3; i < indices.size(); ++i) {
      CHECK(indices[i] >= 100);
      CHECK(indices[i] < 107);
      CHECK(indices[i] != 101);  // the first of each run stands for it
      CHECK(indices[i] != 104);
      CHECK(indices[i] != 106);
    }
    const Mesh general = Tessellate(ring, false);
    CHECK(general.indices.size() == 6);
  }
  // A bow tie whose edges cross must be refused, with the indices left as they were.
  SUBCASE("a ring that is not simple is left alone") {
    const std::vector<Point2D> eight{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    std::vector<int> indices{1, 2, 3};
    EarClipper clipper;
    CHECK_FALSE(clipper.Triangulate(eight.data(), 4, 0, &indices));
    CHECK(indices == std::vector<int>{1, 2, 3});
  }
}

TEST_CASE("rings the ear clipper refuses come out of the tessellator as before") {
  std::mt19937 random(4747);
  std::uniform_int_distribution<int32_t> coordinate(-1000, 1000);
  // A bow tie; two squares meeting at a repeated, non-consecutive vertex; a vertex landing on
  // another edge; and an edge that doubles back on itself.
  const std::vector<std::vector<Point2D>> fixed{
      {{0, 0}, {10, 10}, {10, 0}, {0, 10}},
      {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}},
      {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}},
      {{0, 0}, {10, 0}, {5, 0}, {5, 10}},
  };
  std::vector<std::vector<Point2D>> rings = fixed;
  for (int k = 0; k < 20; ++k) {
    std::vector<Point2D> ring;
    // Twelve random points almost always give crossing edges.
    for (int i = 0; i < 12; ++i) ring.push_back({coordinate(random), coordinate(random)});
    rings.push_back(ring);
  }
  for (const auto& ring : rings) {
    EarClipper clipper;
    std::vector<int> unused;
    // Rings the clipper accepts are skipped; only refused ones are compared below.
    if (clipper.Triangulate(ring.data(), static_cast<int>(ring.size()), 0, &unused)) continue;
    const Mesh now = Tessellate(ring, true);
    const Mesh before = Tessellate(ring, false);
    // Switching ear clipping on must not change the result for a refused ring.
    CHECK(now.indices == before.indices);
    CHECK(now.synthetic == before.synthetic);
  }
}

namespace {

// A ring of n vertices round (cx, cy), counter-clockwise unless told otherwise.
std::vector<Point2D> Circle(double cx, double cy, double r, int n, bool clockwise = false) {
  std::vector<Point2D> ring;
  for (int i = 0; i < n; ++i) {
    // A negative step walks the circle clockwise.
    const double a = (clockwise ? -2 : 2) * std::numbers::pi * i / n;
    ring.push_back({static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
                    static_cast<int32_t>(std::lround(cy + r * std::sin(a)))});
  }
  return ring;
}

struct Polygon {
  std::vector<Point2D> points;
  std::vector<int> ends;
  void Add(const std::vector<Point2D>& ring) {
    points.insert(points.end(), ring.begin(), ring.end());
    // Each end is the running point count, the same convention as ringEnds.
    ends.push_back(static_cast<int>(points.size()));
  }
  // Twice the area the odd rule fills: the outer ring less the holes.
  __int128 DoubleArea() const {
    __int128 sum = 0;
    // Each ring starts where the previous one ended.
    for (size_t r = 0, start = 0; r < ends.size(); start = static_cast<size_t>(ends[r++])) {
      const std::vector<Point2D> ring(points.begin() + static_cast<long>(start),
                                      points.begin() + ends[r]);
      // The outer ring adds and holes subtract, each by absolute area, so hole direction does not
      // matter.
      sum += r == 0 ? ::DoubleArea(ring) : -::DoubleArea(ring);
    }
    return sum;
  }
};

Mesh TessellatePolygon(const Polygon& p, bool earClipping) {
  GLUTessellator t;
  t.SetEarClipping(earClipping);
  t.SetUp(p.points.data(), static_cast<int>(p.points.size()));
  t.AddPolygon(0, p.ends.data(), static_cast<int>(p.ends.size()));
  return krvcore::model::testing::ReadMesh(t);
}

}  // namespace

TEST_CASE("polygons with holes are clipped into ears as the general tessellator fills them") {
  SUBCASE("a square with a square hole, the hole either way round") {
    for (bool clockwise : {false, true}) {
      Polygon p;
      p.Add({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
      std::vector<Point2D> hole{{3, 3}, {7, 3}, {7, 7}, {3, 7}};
      if (clockwise) std::reverse(hole.begin(), hole.end());
      p.Add(hole);
      std::vector<int> indices;
      EarClipper clipper;
      REQUIRE(clipper.TriangulatePolygon(p.points.data(), p.ends.data(), 2, 0, &indices));
      // Eight vertices and one hole give 8 + 2 - 2 = 8 triangles, with doubled area 2 * (100 - 16)
      // = 168.
      CHECK(indices.size() == 3 * (8 + 2 - 2));
      const Cover c = Measure(p.points, indices);
      CHECK(c.doubleArea == 2 * (100 - 16));
      // The output is counter-clockwise whichever way the hole was given.
      CHECK(c.clockwise == 0);
    }
  }
  SUBCASE("round outlines with round holes, against the general tessellator") {
    std::mt19937 random(4700);
    std::uniform_real_distribution<double> unit(0, 1);
    int clipped = 0;
    for (int k = 0; k < 40; ++k) {
      const int holes = 1 + k % 8;
      Polygon p;
      // Between 12 and 311 vertices on a circle of radius 1e6.
      p.Add(Circle(0, 0, 1e6, 12 + static_cast<int>(unit(random) * 300)));
      // Holes on a grid of cells well inside the outline, one per cell at most.
      for (int h = 0; h < holes; ++h) {
        // Centres sit on a 3-by-3 grid of spacing 4e5, each jittered at most 5e4 per axis; with
        // radius at most 1.5e5 a hole reaches at most about 6e5 from the origin, inside the
        // outline.
        const double cx = -4e5 + (h % 3) * 4e5 + (unit(random) - 0.5) * 1e5;
        const double cy = -4e5 + (h / 3) * 4e5 + (unit(random) - 0.5) * 1e5;
        p.Add(Circle(cx, cy, 5e4 + unit(random) * 1e5, 3 + static_cast<int>(unit(random) * 40),
                     unit(random) < 0.5));
      }
      CAPTURE(k);
      const size_t n = p.points.size();
      const Mesh ears = TessellatePolygon(p, true);
      const Mesh glu = TessellatePolygon(p, false);
      REQUIRE(glu.synthetic.empty());
      CHECK(Measure(p.points, glu.indices).doubleArea == p.DoubleArea());
      CHECK(Measure(p.points, ears.indices).doubleArea == p.DoubleArea());
      // The count n + 2h - 2 for h = 1 to 8 holes.
      CHECK(ears.indices.size() == 3 * (n + 2 * static_cast<size_t>(holes) - 2));
      CHECK(Measure(p.points, ears.indices).clockwise == 0);
      std::vector<int> unused;
      EarClipper clipper;
      clipped += clipper.TriangulatePolygon(p.points.data(), p.ends.data(),
                                            static_cast<int>(p.ends.size()), 0, &unused);
    }
    // Every one of these is proven and clipped, none left to the general tessellator.
    CHECK(clipped == 40);
  }
  SUBCASE("holes that touch, cross, nest or lie outside stay with the general tessellator") {
    const std::vector<Point2D> outer{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const std::vector<std::vector<std::vector<Point2D>>> cases{
        {{{10, 10}, {30, 10}, {30, 30}, {10, 30}}, {{0, 50}, {20, 40}, {20, 60}}},   // touches
        {{{80, 40}, {120, 40}, {120, 60}, {80, 60}}},                                // crosses
        {{{200, 40}, {220, 40}, {220, 60}}},                                         // outside
        {{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{40, 40}, {60, 40}, {60, 60}}},  // nested
        {{{10, 10}, {30, 10}, {30, 30}}, {{10, 10}, {30, 30}, {10, 30}}},  // share an edge
    };
    for (const auto& holes : cases) {
      Polygon p;
      p.Add(outer);
      for (const auto& hole : holes) p.Add(hole);
      std::vector<int> unused;
      EarClipper clipper;
      CHECK_FALSE(clipper.TriangulatePolygon(p.points.data(), p.ends.data(),
                                             static_cast<int>(p.ends.size()), 0, &unused));
      // A refusal appends nothing.
      CHECK(unused.empty());
      const Mesh now = TessellatePolygon(p, true);
      const Mesh before = TessellatePolygon(p, false);
      // As for refused rings, the fast path switched on must leave the general result unchanged.
      CHECK(now.indices == before.indices);
      CHECK(now.synthetic == before.synthetic);
    }
  }
}

TEST_CASE("every polygon the triangulation benchmark times is covered exactly by both paths") {
  for (const auto& c : krvcore::model::testing::SeededPolygonCases()) {
    for (size_t k = 0; k < c.polygons.size(); ++k) {
      const auto& polygon = c.polygons[k];
      CAPTURE(c.shape);
      CAPTURE(c.size);
      CAPTURE(k);
      __int128 area = 0;
      // Outer area less the hole areas, as Polygon::DoubleArea computes it.
      for (size_t r = 0, start = 0; r < polygon.ends.size(); start = polygon.ends[r++]) {
        const std::vector<Point2D> ring(polygon.points.begin() + static_cast<long>(start),
                                        polygon.points.begin() + polygon.ends[r]);
        area += r == 0 ? DoubleArea(ring) : -DoubleArea(ring);
      }
      // h = ends.size() - 1 holes, so n + 2h - 2 triangles of three indices each.
      const size_t expected = 3 * (polygon.points.size() + 2 * (polygon.ends.size() - 1) - 2);
      for (bool earClipping : {true, false}) {
        CAPTURE(earClipping);
        GLUTessellator t;
        t.SetEarClipping(earClipping);
        t.SetUp(polygon.points.data(), static_cast<int>(polygon.points.size()));
        t.AddPolygon(0, polygon.ends.data(), static_cast<int>(polygon.ends.size()));
        const Mesh mesh = krvcore::model::testing::ReadMesh(t);
        REQUIRE(mesh.synthetic.empty());
        CHECK(mesh.indices.size() == expected);
        CHECK(Measure(polygon.points, mesh.indices).doubleArea == area);
      }
      // The fast path really takes these: each is proven simple and clipped into ears.
      std::vector<int> indices;
      EarClipper clipper;
      // Every benchmark polygon must be accepted by the clipper.
      CHECK(clipper.TriangulatePolygon(polygon.points.data(), polygon.ends.data(),
                                       static_cast<int>(polygon.ends.size()), 0, &indices));
    }
  }
}
