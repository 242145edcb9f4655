/*
 * Doctest checks of the PointUtil2D predicates against hand-worked cases. They cover line sides,
 * segment crossings run in both argument orders, line/segment meeting points with their expected
 * positions, half-open upward-ray crossings and bearing wrap-around.
 */
#include "model/point_util_2d.h"

#include <doctest/doctest.h>

#include "model/test_printers.h"

using krvcore::model::Point2D;
namespace PU = krvcore::model::PointUtil2D;

TEST_CASE("side of a directed line") {
  CHECK(PU::Sign({0, 0}, {10, 0}, {5, 5}) == 1);
  CHECK(PU::Sign({0, 0}, {10, 0}, {5, -5}) == -1);
  // (20, 0) lies on the line beyond b, so the side is 0, since Sign tests the line and not the
  // segment.
  CHECK(PU::Sign({0, 0}, {10, 0}, {20, 0}) == 0);
}

TEST_CASE("world segment intersections") {
  struct Case {
    Point2D a0, a1, b0, b1;
    bool meet;
  };
  // Each case is asserted twice with a and b swapped, so the point-like and parallel branches are
  // reached from both sides.
  const Case cases[] = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {{0, 0}, {10, 0}, {5, 0}, {15, 0}, true},    // collinear overlap
      {{0, 0}, {10, 0}, {10, 0}, {20, 0}, true},   // collinear, shared end
      {{0, 0}, {10, 0}, {11, 0}, {20, 0}, false},  // collinear apart
      {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false},   // parallel
      {{0, 0}, {10, 0}, {5, 0}, {5, 10}, true},    // touch
      {{0, 0}, {10, 0}, {5, 1}, {5, 10}, false},
      {{5, 5}, {5, 5}, {0, 0}, {10, 0}, false},  // a point off b
      {{5, 0}, {5, 5}, {5, 0}, {5, 0}, true},    // same start
      {{0, 0}, {10, 0}, {4, 0}, {4, 0}, true},   // b a point on a
      {{-(1 << 29), 3}, {1 << 29, 5}, {0, -(1 << 29)}, {1, 1 << 29}, true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.a0);
    CAPTURE(c.b0);
    CHECK(PU::SegmentsIntersect(c.a0, c.a1, c.b0, c.b1) == c.meet);
    CHECK(PU::SegmentsIntersect(c.b0, c.b1, c.a0, c.a1) == c.meet);
  }
  // The ratio is 50 / 200, so b meets a's line a quarter of the way from (5, -5) to (5, 15).
  CHECK(PU::SegmentsIntersectionRatio({0, 0}, {10, 0}, {5, -5}, {5, 15}) == doctest::Approx(0.25));
}

TEST_CASE("line against segment with meeting points") {
  Point2D out{-1, -1};
  // t = 50 / 100 = 0.5 along the segment gives (5, 0).
  CHECK(PU::LineAndSegmentIntersect({0, 0}, {10, 0}, {5, -5}, {5, 5}, &out));
  CHECK(out == Point2D{5, 0});
  // t = -10 / 40 = -0.25 lies before s0, so the bounded call fails while the unbounded one still
  // finds (5, 0).
  CHECK_FALSE(PU::LineAndSegmentIntersect({0, 0}, {10, 0}, {5, 1}, {5, 5}, &out));
  CHECK(PU::LineAndSegmentIntersect({0, 0}, {10, 0}, {5, 1}, {5, 5}, &out, true));
  CHECK(out == Point2D{5, 0});
  // The segment is parallel and on the line, so s0 is reported.
  CHECK(PU::LineAndSegmentIntersect({0, 0}, {10, 0}, {20, 0}, {30, 0}, &out));
  CHECK(out == Point2D{20, 0});
  // The segment is not parallel and t comes out exactly 1, so the closed range accepts it at s1.
  CHECK(PU::LineAndSegmentIntersect({0, 0}, {10, 0}, {20, 5}, {30, 0}, &out));
  CHECK(out == Point2D{30, 0});
  // A null out pointer is accepted, and a parallel segment off the line gives false.
  CHECK_FALSE(PU::LineAndSegmentIntersect({0, 0}, {10, 0}, {20, 5}, {30, 5}, nullptr));
}

TEST_CASE("upward ray crossings") {
  // Edge from (0, 10) to (10, 10) is above (5, 0); the x range is half-open.
  CHECK(PU::CrossesAbove({0, 10}, {10, 10}, {5, 0}));
  CHECK(PU::CrossesAbove({10, 10}, {0, 10}, {5, 0}));
  // The left end x = 0 counts and the right end x = 10 does not.
  CHECK(PU::CrossesAbove({0, 10}, {10, 10}, {0, 0}));
  CHECK_FALSE(PU::CrossesAbove({0, 10}, {10, 10}, {10, 0}));
  // An edge at p's own height is not strictly above it.
  CHECK_FALSE(PU::CrossesAbove({0, 10}, {10, 10}, {5, 10}));
  CHECK_FALSE(PU::CrossesAbove({0, 0}, {10, 10}, {5, 6}));
  CHECK(PU::CrossesAbove({0, 0}, {10, 10}, {5, 4}));
}

TEST_CASE("bearings of offsets") {
  CHECK(PU::GetBearing(1, 0) == 90);
  CHECK(PU::GetBearing(0, -1) == 180);
  CHECK(PU::GetBearing(-1, 0) == 270);
  CHECK(PU::GetBearing(0, 1) == 0);
  CHECK(PU::ComputeBearingDifference(350, 10) == 20);
  CHECK(PU::ComputeBearingDifference(10, 100) == 90);
  CHECK(PU::SignedBearingDifference(350, 10) == 20);
  CHECK(PU::SignedBearingDifference(10, 350) == -20);
  // 1e9 is first reduced by fmod, then folded once into [-180, 180].
  CHECK(PU::SignedBearingDifference(0, 1e9) == doctest::Approx(std::fmod(1e9, 360.0) - 360));
  // An infinite difference becomes NaN through fmod and passes through both loops unchanged.
  CHECK(std::isnan(PU::SignedBearingDifference(0, INFINITY)));
}
