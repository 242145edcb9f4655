/*
 * Exercises GLUTessellator through ReadMesh, which collects its indices and synthetic vertices.
 * The tests check triangle counts, how indices are numbered across loops, and that the triangles
 * keep the loop's area. Then they check that the added-vertex bound refuses crossing-heavy loops
 * before tessellating them, and how the triangle lists group points and bound them.
 */
#include "model/glu_tessellator.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/glu_tessellator_test_support.h"
#include "model/test_printers.h"
#include "model/triangle_list_2d.h"

using krvcore::model::GLUTessellator;
using krvcore::model::IndexedTriangleList2D;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::model::TriangleList2D;

namespace {

using Mesh = krvcore::model::testing::TessellatedMesh;
using krvcore::model::testing::ReadMesh;

Mesh Read(const GLUTessellator& t) { return ReadMesh(t); }

double TriangleArea(Point2D a, Point2D b, Point2D c) {
  // The area is half the absolute cross product; the coordinates are widened to double so products
  // of 32-bit values cannot overflow.
  return std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) -
                   (double(c.x) - a.x) * (double(b.y) - a.y)) /
         2;
}

// Sum of the triangles' areas over the given vertices plus the synthetic ones.
double MeshArea(const std::vector<Point2D>& vertices, const Mesh& m) {
  std::vector<Point2D> all = vertices;
  // Synthetic vertices are appended after the originals, matching the tessellator's numbering of
  // vertex count + k.
  all.insert(all.end(), m.synthetic.begin(), m.synthetic.end());
  double sum = 0;
  // A trailing incomplete triple is ignored.
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    sum += TriangleArea(all[m.indices[i]], all[m.indices[i + 1]], all[m.indices[i + 2]]);
  }
  return sum;
}

}  // namespace

TEST_CASE("glu tessellator triangulates loops") {
  SUBCASE("a closed square gives two triangles over its four corners") {
    const std::vector<Point2D> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    GLUTessellator t;
    t.SetUp(square.data(), static_cast<int>(square.size()));
    t.AddLoop(0, 5);
    const Mesh m = Read(t);
    REQUIRE(m.indices.size() == 6);
    for (int i : m.indices) CHECK(i < 4);
    CHECK(m.synthetic.empty());
    CHECK(MeshArea(square, m) == doctest::Approx(100));
  }
  SUBCASE("a figure-eight uses one synthetic vertex at its crossing") {
    // The edges (0,0)-(10,10) and (10,0)-(0,10) cross at (5,5), which becomes index 4, the vertex
    // count plus 0. The two triangles of 25 each add up to 50.
    const std::vector<Point2D> eight{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    GLUTessellator t;
    t.SetUp(eight.data(), 4);
    t.AddLoop(0, 4);
    const Mesh m = Read(t);
    REQUIRE(m.synthetic.size() == 1);
    CHECK(m.synthetic[0] == Point2D{5, 5});
    CHECK(m.indices.size() == 6);
    CHECK(std::count(m.indices.begin(), m.indices.end(), 4) == 2);
    CHECK(MeshArea(eight, m) == doctest::Approx(50));
  }
  SUBCASE("a second loop is offset by its start and numbers its crossings after the first") {
    const std::vector<Point2D> v{{0, 0},  {10, 10}, {10, 0}, {0, 10},
                                 {20, 0}, {30, 10}, {30, 0}, {20, 10}};
    GLUTessellator t;
    t.SetUp(v.data(), 8);
    t.AddLoop(0, 4);
    t.AddLoop(4, 8);
    const Mesh m = Read(t);
    REQUIRE(m.synthetic.size() == 2);
    CHECK(m.synthetic[1] == Point2D{25, 5});
    REQUIRE(m.indices.size() == 12);
    // The second loop's indices are offset by its start of 4. Index 8 is the first loop's
    // crossing, which the second loop never uses; its own crossing is 9.
    for (size_t i = 6; i < 12; ++i) CHECK((m.indices[i] >= 4 && m.indices[i] != 8));
    CHECK(std::count(m.indices.begin() + 6, m.indices.end(), 9) == 2);
  }
  SUBCASE("degenerate or out-of-range loops add nothing") {
    const std::vector<Point2D> v{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    GLUTessellator t;
    t.SetUp(v.data(), 4);
    // These loops are refused for having too few vertices, a negative start, and an end past the
    // four vertices.
    t.AddLoop(0, 2);
    t.AddLoop(-1, 3);
    t.AddLoop(1, 5);
    CHECK(t.GetIndicesCount() == 0);
  }
}

TEST_CASE("glu tessellator work stays within its added-vertex bound") {
  // 2,000 points of a circle, joined every 999th: about two million crossings, which would
  // take the tessellator seconds and most of a gigabyte.
  const int n = 2000;
  std::vector<Point2D> star, round;
  for (int i = 0; i < n; ++i) {
    // 999 and 2000 share no factor, so the star visits every circle point exactly once.
    const double a = 2 * std::numbers::pi * ((i * 999) % n) / n;
    const double b = 2 * std::numbers::pi * i / n;
    star.push_back({static_cast<int32_t>(std::lround(1e6 * std::cos(a))),
                    static_cast<int32_t>(std::lround(1e6 * std::sin(a)))});
    round.push_back({static_cast<int32_t>(std::lround(1e6 * std::cos(b))),
                     static_cast<int32_t>(std::lround(1e6 * std::sin(b)))});
  }
  GLUTessellator crossed;
  crossed.SetUp(star.data(), n);
  crossed.SetAddedVertexLimit(n);
  crossed.AddLoop(0, n);
  // The meetings counted before tessellating exceed the bound of 2000, so GLU never runs and
  // nothing is produced.
  CHECK(crossed.exceededAddedVertexLimit());
  CHECK(crossed.GetSyntheticVerticesCount() == 0);
  CHECK(crossed.GetIndicesCount() == 0);
  // A well-formed outline of the same size is tessellated in full under the same bound.
  GLUTessellator plain;
  plain.SetUp(round.data(), n);
  plain.SetAddedVertexLimit(n);
  plain.AddLoop(0, n);
  CHECK_FALSE(plain.exceededAddedVertexLimit());
  // A convex 2000-gon gives 3 * (n - 2) indices and no added vertex, so it stays within the bound.
  CHECK(plain.GetIndicesCount() == 3 * (n - 2));
  // A bound below what a loop needs refuses it, and every loop after it.
  const std::vector<Point2D> eights{{0, 0},  {10, 10}, {10, 0}, {0, 10},
                                    {20, 0}, {30, 10}, {30, 0}, {20, 10}};
  GLUTessellator small;
  small.SetUp(eights.data(), 8);
  // A bound of 1 fits the first figure-eight's single crossing exactly, leaving 0 for the second.
  small.SetAddedVertexLimit(1);
  small.AddLoop(0, 4);
  CHECK(small.GetSyntheticVerticesCount() == 1);
  small.AddLoop(4, 8);
  CHECK(small.exceededAddedVertexLimit());
  CHECK(small.GetSyntheticVerticesCount() == 1);
  CHECK(small.GetIndicesCount() == 6);
}

TEST_CASE("triangle lists") {
  const std::vector<Point2D> seven{{0, 0}, {1, 0}, {0, 1}, {5, 5}, {6, 5}, {5, 8}, {9, 9}};
  // Points are taken in consecutive triples, so the seventh point is dropped. The bounding
  // rectangle covers only the six triangle points and leaves out (9, 9).
  const TriangleList2D plain(seven.data(), seven.size());
  CHECK(plain.triangles().size() == 2);
  CHECK(plain.BoundingRectangle() == Rectangle2D(0, 0, 6, 8));
  CHECK(TriangleList2D(nullptr, 0).BoundingRectangle() == Rectangle2D());

  const IndexedTriangleList2D indexed(std::vector<Point2D>(seven), {0, 1, 2, 3, 4, 5, 6});
  CHECK(TriangleList2D(indexed).triangles().size() == 2);
  // For the indexed list the bounds reach (9, 9) through the trailing seventh index, although only
  // two triangles are formed.
  CHECK(indexed.BoundingRectangle() == Rectangle2D(0, 0, 9, 9));
  const IndexedTriangleList2D partial(std::vector<Point2D>(seven), {0, 1, 2});
  CHECK(partial.BoundingRectangle() == Rectangle2D(0, 0, 1, 1));
  // VertexBoundingRectangle covers every vertex, while BoundingRectangle covers only the indexed
  // ones.
  CHECK(partial.VertexBoundingRectangle() == Rectangle2D(0, 0, 9, 9));
  // An index outside the vertices reads (0, 0) rather than past the vector.
  const IndexedTriangleList2D bad(std::vector<Point2D>(seven), {0, 1, 70});
  CHECK(TriangleList2D(bad).triangles()[0].c() == Point2D{0, 0});

  krvcore::model::CollidableSet2D set(true);
  plain.AddToCollidableSet(&set);
  CHECK(set.members().size() == 2);
  // (5, 6) lies on the edge x = 5 of the second triangle, so the set counts boundary points as
  // contained.
  CHECK(set.ContainsPoint({5, 6}));
}
