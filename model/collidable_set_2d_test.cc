/*
 * Exercises bounds, point and region queries, equality and ownership of collidable sets, with each
 * expected box worked out from the members' corners.
 */
#include "model/collidable_set_2d.h"

#include <doctest/doctest.h>

#include "model/polygon_2d.h"
#include "model/test_printers.h"

using krvcore::model::CollidableSet2D;
using krvcore::model::Point2D;
using krvcore::model::Polygon2D;
using krvcore::model::Rectangle2D;

TEST_CASE("a collidable set answers for its members") {
  const Rectangle2D a(0, 0, 10, 10), b(20, 0, 30, 10);
  CollidableSet2D set(false);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int32_t.
  constexpr int32_t kMin = -2147483647 - 1;
  CHECK(set.BoundingBox() == Rectangle2D(kMin, kMin, kMin, kMin));
  CHECK_FALSE(set.ContainsPoint({0, 0}));
  CHECK_FALSE(set.IntersectsRegion2D(a));
  set.Add(&a);
  set.Add(&b);
  CHECK(set.BoundingBox() == Rectangle2D(0, 0, 30, 10));
  CHECK(set.ContainsPoint({5, 5}));
  CHECK(set.ContainsPoint({30, 10}));
  // (15, 5) is inside the bounds but in the gap between a and b, so no member contains it.
  CHECK_FALSE(set.ContainsPoint({15, 5}));
  CHECK(set.IntersectsRegion2D(Rectangle2D(25, 5, 40, 40)));
  // This rectangle overlaps the bounds with area but lies in the gap, so the members decide.
  CHECK_FALSE(set.IntersectsRegion2D(Rectangle2D(12, 2, 18, 8)));
  // Touching the bounds along one edge is no intersection.
  CHECK_FALSE(set.IntersectsRegion2D(Rectangle2D(30, 0, 40, 10)));
  CHECK(set.StringValue() == "([(x:0, y:0, w:10, h:10), (x:20, y:0, w:10, h:10)])");
  SUBCASE("equality is by member identity in any order") {
    CollidableSet2D other(false);
    other.Add(&b);
    other.Add(&a);
    CHECK(set == other);
    // copy has a's corners at another address, so the sets differ.
    const Rectangle2D copy = a;
    CollidableSet2D third(false);
    third.Add(&copy);
    third.Add(&b);
    CHECK_FALSE(set == third);
  }
}

TEST_CASE("a zero-area first member still counts") {
  // A horizontal segment, then a member with area: the segment is inside the bounds either way.
  const Polygon2D segment({{-50, 5}, {-40, 5}});
  const Rectangle2D box(0, 0, 10, 10);
  for (bool segmentFirst : {true, false}) {
    CollidableSet2D set(false);
    if (segmentFirst) {
      set.Add(&segment);
      CHECK(set.BoundingBox() == Rectangle2D(-50, 5, -40, 5));
    }
    set.Add(&box);
    if (!segmentFirst) set.Add(&segment);
    CAPTURE(segmentFirst);
    // The segment's x -50 and the box's x 10 and y 0 to 10 make the same union in either order.
    CHECK(set.BoundingBox() == Rectangle2D(-50, 0, 10, 10));
    // x -45 to -44 crosses the segment at y 5, outside the box.
    CHECK(set.IntersectsRegion2D(Rectangle2D(-45, 0, -44, 10)));
  }
}

TEST_CASE("an owning set deletes its members") {
  // Under the address sanitizer a leak or a double delete fails this test.
  CollidableSet2D set(true);
  set.Add(new Rectangle2D(0, 0, 1, 1));
  set.Add(new Polygon2D({{0, 0}, {2, 0}, {0, 2}}));
  CHECK(set.members().size() == 2);
}
