/*
 * Doctest cases for LineAndSegmentIntersect and SegmentsIntersect. They check whether a line meets
 * a segment and what is written to the out point, and how the parallel and end-point flags change
 * the answer for a pair of segments.
 */
#include "model/segment_intersection.h"

#include <doctest/doctest.h>

using krvcore::math::LineAndSegmentIntersect;
using krvcore::math::SegmentsIntersect;
using krvcore::math::Vector2f;

TEST_CASE("line and segment meeting points") {
  Vector2f out{-9, -9};
  CHECK(LineAndSegmentIntersect({0, 0}, {1, 0}, {0.5f, -1}, {0.5f, 1}, &out, false));
  CHECK(out == Vector2f{0.5f, 0});
  out = {-9, -9};
  // The segment from (0.5, 1) to (0.5, 2) stays above y = 0, so with the last flag false there is
  // no meeting and out keeps its earlier value.
  CHECK_FALSE(LineAndSegmentIntersect({0, 0}, {1, 0}, {0.5f, 1}, {0.5f, 2}, &out, false));
  CHECK(out == Vector2f{-9, -9});
  // With the flag true, the same inputs meet at (0.5, 0), where the segment's own line x = 0.5
  // crosses y = 0.
  CHECK(LineAndSegmentIntersect({0, 0}, {1, 0}, {0.5f, 1}, {0.5f, 2}, &out, true));
  CHECK(out == Vector2f{0.5f, 0});
  SUBCASE("parallel") {
    // A segment lying along the line itself counts as meeting, and out gets the segment's first
    // end, (5, 0). A null out pointer is also accepted.
    CHECK(LineAndSegmentIntersect({0, 0}, {1, 0}, {5, 0}, {6, 0}, &out, false));
    CHECK(out == Vector2f{5, 0});
    CHECK_FALSE(LineAndSegmentIntersect({0, 0}, {1, 0}, {5, 1}, {6, 1}, &out, false));
    CHECK(LineAndSegmentIntersect({0, 0}, {1, 0}, {5, 0}, {6, 0}, nullptr, false));
  }
}

TEST_CASE("segment pairs with the parallel and end point flags") {
  struct Case {
    Vector2f a1, a2, b1, b2;
    bool parallelNever, excludeEnds, expected;
  };
  // parallelNever turns collinear contact into no meeting. excludeEnds drops meetings that happen
  // only at end points, so the collinear overlap from x = 1 to 2 still counts.
  const Case cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, false, false, true},
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, true, true},
      {{0, 0}, {1, 0}, {1, 0}, {2, 0}, false, false, true},
      {{0, 0}, {1, 0}, {1, 0}, {2, 0}, true, false, false},
      {{0, 0}, {1, 0}, {1, 0}, {2, 0}, false, true, false},
      {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false, true, true},    // collinear overlap
      {{0, 0}, {1, 0}, {0, 1}, {1, 1}, false, false, false},  // parallel apart
      {{0, 0}, {1, 1}, {2, 0}, {3, -1}, false, false, false},
      {{0, 0}, {2, 0}, {1, 0}, {1, 1}, false, false, true},  // touch at b1
      {{0, 0}, {2, 0}, {1, 0}, {1, 1}, false, true, false},
      {{0, 0}, {0, 0}, {0, 0}, {1, 1}, true, false, false},  // same start point
      {{0, 0}, {0, 0}, {0, 0}, {1, 1}, false, false, true},
      {{0, 0}, {4, 0}, {2, 0}, {2, 0}, false, false, true},   // b is a point on a
      {{1, 5}, {1, 5}, {0, 0}, {4, 0}, false, false, false},  // a is a point off b's line
      {{2, 0}, {2, 0}, {0, 0}, {4, 0}, false, false, true},   // a is a point on b
  };
  for (const Case& c : cases) {
    CAPTURE(c.a1.x);
    CAPTURE(c.a1.y);
    CAPTURE(c.b1.x);
    CAPTURE(c.parallelNever);
    CAPTURE(c.excludeEnds);
    CHECK(SegmentsIntersect(c.a1, c.a2, c.b1, c.b2, c.parallelNever, c.excludeEnds) == c.expected);
  }
}
