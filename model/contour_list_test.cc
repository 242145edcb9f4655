/*
 * Tests plain appends and their start-offset bookkeeping, the origin-relative copy, and the
 * clamping of malformed offsets. Also covers nonzero normalisation and reversal through the
 * tessellator, an in-place operation under another winding rule, and the mesh generator's refusal
 * of more vertices than 16-bit indices can name.
 */
#include "model/contour_list.h"

#include <GL/glu.h>
#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>

#include "model/contour_generator.h"
#include "model/square_test_support.h"

using krvcore::math::Vector2f;
using krvcore::model::ContourList;
using krvcore::model::KRVContourMeshGenerator;
using krvcore::model::Point2D;
using krvcore::model::testing::Square;

namespace {

// Shoelace area of contour c, positive counter-clockwise.
double SignedArea(const ContourList& list, size_t c) {
  const auto [begin, end] = list.ContourRange(c);
  double sum = 0;
  for (size_t i = begin; i < end; ++i) {
    const Vector2f a = list.vertices_[i];
    // The last vertex pairs with begin because contours are closed implicitly.
    const Vector2f b = list.vertices_[i + 1 < end ? i + 1 : begin];
    sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return sum / 2;
}

}  // namespace

TEST_CASE("contour list appends plain contours") {
  ContourList list;
  CHECK(list.Append(Square(0, 0, 10), {0}, 0) == 0);
  CHECK(list.indices_ == std::vector<int>{0});
  CHECK(list.vertices_.size() == 4);
  CHECK(list.Append(Square(20, 0, 10), {0}, 0) == 1);
  // The second square's start 0 is shifted by the 4 vertices already stored.
  CHECK(list.indices_ == std::vector<int>{0, 4});
  // Points without starts add vertices but no contour.
  list.Append(Square(40, 0, 10), {}, 0);
  CHECK(list.ContourCount() == 2);
  CHECK(list.vertices_.size() == 12);

  SUBCASE("relative copy") {
    ContourList one;
    one.Append(std::vector<Point2D>{{150, 250}}, {0}, 0);
    const ContourList moved(one, Point2D{100, 200});
    // 150 - 100 and 250 - 200.
    CHECK(moved.vertices_[0] == Vector2f{50, 50});
  }
  SUBCASE("start offsets beyond the vertices read nothing outside the list") {
    ContourList bad;
    bad.vertices_ = {{0, 0}, {1, 0}, {1, 1}};
    bad.indices_ = {2, 1, 99};
    // With 3 vertices, contour 0's end (start 1) lies before its start 2, giving [2, 2). Contour
    // 2's start 99 clamps to 3, giving [3, 3).
    CHECK(bad.ContourRange(0) == std::pair<size_t, size_t>{2, 2});
    CHECK(bad.ContourRange(2) == std::pair<size_t, size_t>{3, 3});
    ContourList out;
    bad.PerformOperation(GLU_TESS_WINDING_NONZERO, &out, true);
    // Only contour 1 has vertices, two of them enclosing no area, so no outline comes back.
    CHECK(out.ContourCount() == 0);
  }
}

TEST_CASE("contour list normalises through the tessellator") {
  std::vector<Point2D> two = Square(0, 0, 10);
  const std::vector<Point2D> second = Square(5, 5, 10);
  two.insert(two.end(), second.begin(), second.end());

  ContourList unioned;
  // Squares [0,10]² and [5,15]² overlap in a 5x5 square, so the union has area 100 + 100 - 25 =
  // 175. Its ring has 8 vertices: 6 square corners plus 2 edge crossings.
  unioned.Append(two, {0, 4}, ContourList::kNormalize);
  REQUIRE(unioned.ContourCount() == 1);
  CHECK(unioned.vertices_.size() == 8);
  // A positive area means the outline comes back counter-clockwise.
  CHECK(SignedArea(unioned, 0) == doctest::Approx(175));

  ContourList reversed;
  reversed.Append(two, {0, 4}, ContourList::kNormalizeAndReverse);
  REQUIRE(reversed.ContourCount() == 1);
  CHECK(SignedArea(reversed, 0) == doctest::Approx(-175));
  std::vector<Vector2f> back(reversed.vertices_.rbegin(), reversed.vertices_.rend());
  // The same ring walked the other way (possibly from another start vertex).
  CHECK(std::is_permutation(back.begin(), back.end(), unioned.vertices_.begin()));

  // The nonzero rule counts winding -1 as inside, so a clockwise square still encloses its 100.
  SUBCASE("a clockwise contour keeps its area under the nonzero rule") {
    std::vector<Point2D> cw = Square(0, 0, 10);
    std::reverse(cw.begin(), cw.end());
    ContourList list;
    list.Append(cw, {0}, ContourList::kNormalize);
    REQUIRE(list.ContourCount() == 1);
    CHECK(std::fabs(SignedArea(list, 0)) == doctest::Approx(100));
  }
  SUBCASE("the output may be the list itself") {
    ContourList list;
    list.Append(two, {0, 4}, 0);
    // The absolute-winding-of-at-least-two rule keeps only the area both squares cover, the 5x5
    // overlap of area 25.
    list.PerformOperation(GLU_TESS_WINDING_ABS_GEQ_TWO, &list, true);
    REQUIRE(list.ContourCount() == 1);
    CHECK(std::fabs(SignedArea(list, 0)) == doctest::Approx(25));
  }
}

TEST_CASE("contour mesh refuses more vertices than 16-bit indices name") {
  ContourList ring;
  std::vector<Vector2f> points;
  // 70000 distinct ring points are more than the 65536 that 16-bit indices can name.
  const int n = 70000;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    points.push_back(
        {static_cast<float>(1e6 * std::cos(a)), static_cast<float>(1e6 * std::sin(a))});
  }
  ring.Append(points, {0}, 0);
  KRVContourMeshGenerator mesh(GLU_TESS_WINDING_NONZERO);
  mesh.AddContourList(ring);
  mesh.ClosePolygon();
  CHECK(mesh.overflowed());
  // The overflow empties the 16-bit index list as a whole rather than truncating it.
  CHECK(mesh.MeshIndices().empty());

  SUBCASE("a small ring meshes") {
    ContourList square;
    square.Append(Square(0, 0, 10), {0}, 0);
    KRVContourMeshGenerator small(GLU_TESS_WINDING_NONZERO);
    small.AddContourList(square);
    small.ClosePolygon();
    // The square becomes two triangles, 6 indices over its 4 merged vertices.
    CHECK(small.MeshIndices().size() == 6);
    CHECK(small.vertices().size() == 4);
  }
}
