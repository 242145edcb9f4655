/*
 * Doctest cases for the rectangle and the default region behaviour it inherits. They cover
 * construction, inclusive containment and intersection, unions seeded with the invalid rectangle,
 * expansion and text, half-open world bounds, and rotation into a polygon. Each expected rectangle
 * is a hand-worked corner pair. The triangle and empty-polygon cases reach the shared region code
 * through other subclasses.
 */
#include "model/rectangle_2d.h"

#include <doctest/doctest.h>

#include <numbers>

#include "model/polygon_2d.h"
#include "model/test_printers.h"
#include "model/triangle_2d.h"
#include "model/world_point_utils.h"

using krvcore::model::Point2D;
using krvcore::model::Polygon2D;
using krvcore::model::Rectangle2D;
using krvcore::model::Triangle2D;

TEST_CASE("rectangle construction") {
  CHECK(Rectangle2D() == Rectangle2D(0, 0, 0, 0));
  CHECK(Rectangle2D::MakeWithTwoPoints({5, -1}, {-3, 7}) == Rectangle2D(-3, -1, 5, 7));
  // Only MakeWithTwoPoints sorts; this constructor keeps the corners exactly as passed.
  CHECK(Rectangle2D(Point2D{5, -1}, Point2D{-3, 7}).low() == Point2D{5, -1});
  CHECK(Rectangle2D(Point2D{10, 20}, 5) == Rectangle2D(5, 15, 15, 25));
  CHECK(Rectangle2D(std::vector<Point2D>{{3, 9}, {-1, 4}, {2, 12}}) == Rectangle2D(-1, 4, 3, 12));
  SUBCASE("no points give the zero rectangle") {
    const Rectangle2D empty{std::vector<Point2D>{}};
    CHECK(empty == Rectangle2D());
  }
}

TEST_CASE("rectangle containment and intersection are inclusive") {
  const Rectangle2D r(0, 0, 10, 10);
  for (uint64_t i = 0; i < 4; ++i) CHECK(r.ContainsPoint(r.VertexAtIndex(i)));
  CHECK(r.VertexAtIndex(0) == Point2D{10, 0});
  CHECK(r.VertexAtIndex(2) == Point2D{0, 10});
  // Index 4 is past the last vertex and falls back to the origin, which here also equals
  // LastVertex.
  CHECK(r.VertexAtIndex(4) == Point2D{0, 0});
  CHECK(r.LastVertex() == Point2D{0, 0});
  CHECK_FALSE(r.ContainsPoint({11, 5}));
  const Rectangle2D corner(10, 10, 20, 20);
  CHECK(r.IntersectsRectangle2D(corner));
  // A shared corner counts as an intersection, and the result is that single point.
  CHECK(r.IntersectionWithRectangle(corner) == Rectangle2D(10, 10, 10, 10));
  CHECK(r.IntersectionWithRectangle(Rectangle2D(11, 0, 20, 5)) == Rectangle2D());
  CHECK(r.IntersectionWithRectangle(Rectangle2D(5, -5, 20, 5)) == Rectangle2D(5, 0, 10, 5));
  CHECK_FALSE(r.IntersectsRectangle2D(Rectangle2D(11, 0, 20, 5)));
  SUBCASE("contains a region by its bounding box") {
    CHECK(r.ContainsRegion2D(Rectangle2D(0, 0, 10, 10)));
    // The first triangle's box, (0, 0)-(10, 10), fits exactly. The second reaches x = 11.
    CHECK(r.ContainsRegion2D(Triangle2D({0, 0}, {10, 0}, {0, 10})));
    CHECK_FALSE(r.ContainsRegion2D(Triangle2D({0, 0}, {11, 0}, {0, 10})));
  }
  SUBCASE("segments") {
    CHECK(r.OverlapsLineSegment({5, 5}, {50, 50}));
    CHECK(r.OverlapsLineSegment({-5, 5}, {15, 5}));
    // This diagonal has no end point inside but crosses the edges.
    CHECK(r.OverlapsLineSegment({-5, 15}, {15, -5}));
    // At y = 12 the segment passes above the top edge, so no edge test succeeds.
    CHECK_FALSE(r.OverlapsLineSegment({-5, 12}, {15, 12}));
  }
}

TEST_CASE("rectangle unions expansion and text") {
  const Rectangle2D r(0, 0, 10, 3);
  CHECK(r.UnionWithRectangle(Rectangle2D::InvalidRectangle()) == r);
  CHECK(Rectangle2D::InvalidRectangle().UnionWithRectangle(r) == r);
  CHECK(Rectangle2D::InvalidRectangle().UnionWithPoint({4, 5}) == Rectangle2D(4, 5, 4, 5));
  CHECK(r.UnionWithPoint({-2, 7}) == Rectangle2D(-2, 0, 10, 7));
  CHECK(r.Expand(2) == Rectangle2D(-2, -2, 12, 5));
  CHECK(r.Expand(1, 0) == Rectangle2D(-1, 0, 11, 3));
  // Width 10 × 0.5 adds 5 per side. Height 3 × 0.5 truncates to 1.
  CHECK(r.ExpandByFactor(0.5f) == Rectangle2D(-5, -1, 15, 4));
  CHECK(r.StringValue() == "(x:0, y:0, w:10, h:3)");
  CHECK(r.hash() == Point2D{0, 0}.hash() + 31 * Point2D{10, 3}.hash());
  CHECK(r.Clone()->BoundingBox() == r);
}

TEST_CASE("world bounds") {
  constexpr int32_t kHalf = 1 << 29;
  // The world range is half-open: x = 2^29 is out, and 2^29 - 1 is the largest coordinate in. A
  // polygon with no vertices has nothing to test.
  CHECK(Rectangle2D(0, 0, kHalf, 10).IsOutOfWorldBounds());
  CHECK_FALSE(Rectangle2D(-kHalf, -kHalf, kHalf - 1, kHalf - 1).IsOutOfWorldBounds());
  CHECK_FALSE(Polygon2D({}).IsOutOfWorldBounds());
}

TEST_CASE("rotation about the center") {
  const Rectangle2D r(0, 0, 10, 10);
  const auto rotated = r.rotateAboutCenter(std::numbers::pi / 2);
  REQUIRE(rotated->NumberOfVertices() == 4);
  // The centre is (5, 5). Vertex 0, (10, 0), is offset (5, -5) and turns to (5, 5), giving (10,
  // 10).
  CHECK(rotated->VertexAtIndex(0) == Point2D{10, 10});
  // A quarter turn keeps the square's bounds.
  CHECK(rotated->BoundingBox() == r);
  // This helper rotates about the given point, here the origin, so the corner at the origin stays
  // put as corner 2.
  const auto corners = krvcore::utils::krvutils::Rectangle2DRotate(r, {0, 0}, std::numbers::pi / 2);
  REQUIRE(corners.size() == 4);
  CHECK(corners[0] == Point2D{-10, 10});
  CHECK(corners[2] == Point2D{0, 0});
  CHECK(Polygon2D({}).rotateAboutCenter(1.0)->NumberOfVertices() == 0);
}
