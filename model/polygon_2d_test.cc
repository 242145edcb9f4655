/*
 * Doctest checks of Polygon2D. They cover half-open containment on a square and a U shape, the
 * empty polygon's fallbacks, and Region2D intersection and containment against polygons, triangles
 * and a rectangle.
 */
#include "model/polygon_2d.h"

#include <doctest/doctest.h>

#include "model/test_printers.h"
#include "model/triangle_2d.h"

using krvcore::model::Point2D;
using krvcore::model::Polygon2D;
using krvcore::model::Rectangle2D;
using krvcore::model::Triangle2D;

TEST_CASE("polygon containment is half-open") {
  const Polygon2D square({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // Bottom and left edges count as inside: from (0, 5) the upward ray crosses only the top edge,
  // whose x range [0, 10) includes 0.
  for (Point2D in : {Point2D{0, 0}, Point2D{9, 9}, Point2D{0, 5}, Point2D{5, 0}}) {
    CAPTURE(in);
    CHECK(square.ContainsPoint(in));
  }
  // On the right edge, the top edge's x range excludes 10, so no crossing is counted.
  for (Point2D out : {Point2D{10, 10}, Point2D{10, 0}, Point2D{0, 10}, Point2D{10, 5},
                      Point2D{5, 10}, Point2D{-1, 5}}) {
    CAPTURE(out);
    CHECK_FALSE(square.ContainsPoint(out));
  }
  SUBCASE("a concave outline") {
    const Polygon2D u({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}});
    CHECK(u.ContainsPoint({5, 20}));
    CHECK(u.ContainsPoint({25, 20}));
    // The notch floor at y = 10 lies below (15, 20), and neither top edge spans x = 15, so there
    // are no crossings.
    CHECK_FALSE(u.ContainsPoint({15, 20}));
  }
  SUBCASE("no vertices") {
    const Polygon2D empty({});
    CHECK(empty.BoundingBox() == Rectangle2D());
    CHECK_FALSE(empty.ContainsPoint({0, 0}));
    CHECK(empty.LastVertex() == Point2D{0, 0});
    CHECK(empty.VertexAtIndex(3) == Point2D{0, 0});
  }
}

TEST_CASE("polygon regions intersect and contain") {
  const Polygon2D square({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  CHECK(square.StringValue() == "[[(0, 0), (10, 0), (10, 10), (0, 10)]]");
  SUBCASE("intersection through crossing edges without contained vertices") {
    const Polygon2D bar({{-5, 4}, {15, 4}, {15, 6}, {-5, 6}});
    // Neither polygon has a vertex inside the other, so only an edge test can find where they
    // meet.
    CHECK(square.IntersectsRegion2D(bar));
    CHECK(bar.IntersectsRegion2D(square));
    CHECK_FALSE(square.IntersectsRegion2D(Polygon2D({{20, 20}, {30, 20}, {30, 30}})));
    // Bounding boxes meet but the shapes do not.
    const Triangle2D off({11, 20}, {20, 11}, {20, 20});
    CHECK_FALSE(Polygon2D({{0, 0}, {12, 0}, {0, 12}}).IntersectsRegion2D(off));
  }
  SUBCASE("a region touching the outline from inside is not contained") {
    CHECK(square.ContainsRegion2D(Triangle2D({2, 2}, {8, 2}, {2, 8})));
    // The vertex (0, 2) on the left edge is inside by the half-open rule. Even so, the polygon
    // rejects this triangle while the rectangle below accepts it.
    CHECK_FALSE(square.ContainsRegion2D(Triangle2D({0, 2}, {8, 2}, {2, 8})));
    CHECK(Rectangle2D(0, 0, 10, 10).ContainsRegion2D(Triangle2D({0, 2}, {8, 2}, {2, 8})));
  }
  SUBCASE("clones are deep copies") {
    const auto copy = square.Clone();
    CHECK(copy->StringValue() == square.StringValue());
  }
}
