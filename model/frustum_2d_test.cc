/*
 * Checks that the corner order becomes the loop p1, p2, p4, p3. It also checks that point
 * containment matches a polygon with the same outline over a grid, and that region containment
 * needs every vertex inside.
 */
#include "model/frustum_2d.h"

#include <doctest/doctest.h>

#include "model/polygon_2d.h"
#include "model/test_printers.h"

using krvcore::model::Frustum2D;
using krvcore::model::Point2D;
using krvcore::model::Polygon2D;
using krvcore::model::Rectangle2D;

TEST_CASE("a frustum is the loop of its near and far corners") {
  // A camera trapezoid: near corners, then far corners, left to right.
  const Frustum2D f({-10, 0}, {10, 0}, {-30, 40}, {30, 40});
  CHECK(f.VertexAtIndex(0) == Point2D{-10, 0});
  CHECK(f.VertexAtIndex(1) == Point2D{10, 0});
  // The third vertex is the fourth argument, the far right corner.
  CHECK(f.VertexAtIndex(2) == Point2D{30, 40});
  CHECK(f.VertexAtIndex(3) == Point2D{-30, 40});
  CHECK(f.VertexAtIndex(4) == Point2D{0, 0});
  CHECK(f.LastVertex() == Point2D{-30, 40});
  CHECK(f.BoundingBox() == Rectangle2D(-30, 0, 30, 40));
  CHECK(f.StringValue() == "[(-10, 0), (10, 0), (30, 40), (-30, 40)]");
  SUBCASE("containment agrees with the same outline as a polygon") {
    const Polygon2D outline({{-10, 0}, {10, 0}, {30, 40}, {-30, 40}});
    for (int x = -35; x <= 35; x += 5) {
      for (int y = -5; y <= 45; y += 5) {
        CAPTURE(x);
        CAPTURE(y);
        CHECK(f.ContainsPoint({x, y}) == outline.ContainsPoint({x, y}));
      }
    }
    // Points on the bottom edge count as inside and points on the top edge, at y = 40, as outside.
    CHECK(f.ContainsPoint({0, 0}));
    CHECK_FALSE(f.ContainsPoint({0, 40}));
  }
  SUBCASE("contains regions by their vertices") {
    CHECK(f.ContainsRegion2D(Rectangle2D(-5, 5, 5, 30)));
    // The corner (-15, 1) lies left of the slanted left edge, which is at x = -10.5 when y = 1.
    CHECK_FALSE(f.ContainsRegion2D(Rectangle2D(-15, 1, 5, 30)));
    CHECK_FALSE(f.ContainsRegion2D(Rectangle2D(100, 100, 110, 110)));
    CHECK(f.IntersectsRegion2D(Rectangle2D(25, 30, 100, 100)));
    CHECK(f.Clone()->StringValue() == f.StringValue());
  }
}
