/*
 * Checks which edges a triangle owns, the degenerate case, the box, vertex access, the text form
 * and vertex-wise equality.
 */
#include "model/triangle_2d.h"

#include <doctest/doctest.h>

#include "model/test_printers.h"

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::model::Triangle2D;

TEST_CASE("triangle containment owns two edges") {
  const Triangle2D t({0, 0}, {10, 0}, {0, 10});
  CHECK(t.ContainsPoint({0, 0}));
  CHECK(t.ContainsPoint({5, 0}));
  CHECK(t.ContainsPoint({0, 5}));
  CHECK(t.ContainsPoint({2, 2}));
  // The point (5, 5) lies on edge b-c: u = v = 0.5, so u + v reaches 1 and the test fails.
  CHECK_FALSE(t.ContainsPoint({5, 5}));
  CHECK_FALSE(t.ContainsPoint({-1, 1}));
  CHECK_FALSE(Triangle2D({0, 0}, {5, 5}, {10, 10}).ContainsPoint({5, 5}));
  CHECK(t.BoundingBox() == Rectangle2D(0, 0, 10, 10));
  CHECK(t.VertexAtIndex(1) == Point2D{10, 0});
  CHECK(t.VertexAtIndex(3) == Point2D{0, 0});
  CHECK(t.LastVertex() == Point2D{0, 10});
  CHECK(t.StringValue() == "[(0, 0), (10, 0), (0, 10)]");
  CHECK(t == Triangle2D({0, 0}, {10, 0}, {0, 10}));
  // Rotating the same corners by one place gives a triangle that compares unequal.
  CHECK(t != Triangle2D({10, 0}, {0, 10}, {0, 0}));
}
