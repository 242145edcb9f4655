/*
 * Checks WrappedRectangle2D against the rules its header states: corners wrapped into [-2^29,
 * 2^29), a split across the antimeridian, full cover at one world width, containment and
 * intersection with plain and wrapped rectangles, overlap area over both pieces, resizing, and
 * conversion to and from coordinate rectangles in degrees. Each case builds its rectangles from
 * the world-unit constants below and checks the results directly, with no state carried between
 * cases.
 */
#include "model/wrapped_rectangle_2d.h"

#include <doctest/doctest.h>

#include "model/test_printers.h"

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::model::WrappedRectangle2D;

namespace {
// kRectHalf is the wrapped x bound 2^29; kRectWorld is one world width 2^30, so x and x +
// kRectWorld are the same place.
constexpr int32_t kRectHalf = 1 << 29;
constexpr int32_t kRectWorld = 1 << 30;
}  // namespace

TEST_CASE("wrapping rectangles at the antimeridian") {
  SUBCASE("one hanging over the east edge is split") {
    // The high x 2^29 + 100 wraps by one world to -2^29 + 100, which lies west of the low x 2^29 -
    // 100, so the rectangle is split.
    const WrappedRectangle2D w(Rectangle2D(kRectHalf - 100, 0, kRectHalf + 100, 10));
    CHECK(w.isSplit());
    CHECK(w.wrappedLow() == Point2D{kRectHalf - 100, 0});
    CHECK(w.wrappedHigh() == Point2D{-kRectHalf + 100, 10});
    CHECK(w.ContainsPoint({kRectHalf - 50, 5}));
    CHECK(w.ContainsPoint({-kRectHalf + 50, 5}));
    // A point one world east of a covered point is the same place and so is contained.
    CHECK(w.ContainsPoint({kRectHalf - 50 + kRectWorld, 5}));
    CHECK_FALSE(w.ContainsPoint({0, 5}));
    CHECK_FALSE(w.ContainsPoint({kRectHalf - 50, 11}));
    CHECK(w.NumberOfSegments() == 6);
    CHECK(w.StringValue() == "(536870812, 0, -536870812, 10)");
    // Segment 1 ends at -2^29 - 1 and segment 2 starts at 2^29: the top edge y = 10 is cut at the
    // antimeridian, which is why there are 6 segments rather than 4.
    CHECK(w.SegmentAtIndex(1).end == Point2D{-kRectHalf - 1, 10});
    CHECK(w.SegmentAtIndex(2).start == Point2D{kRectHalf, 10});
  }
  SUBCASE("one wholly past the edge is not split") {
    // Both corners wrap by one world, to -2^29 + 10 and -2^29 + 20; low stays west of high, so
    // there is no split.
    const WrappedRectangle2D w(Rectangle2D(kRectHalf + 10, 0, kRectHalf + 20, 10));
    CHECK_FALSE(w.isSplit());
    CHECK(w.wrappedLow().x == -kRectHalf + 10);
    CHECK(w.wrappedHigh().x == -kRectHalf + 20);
    for (int y : {0, 5, 10}) CHECK(w.ContainsPoint({-kRectHalf + 15, y}));
    CHECK_FALSE(w.ContainsPoint({-kRectHalf + 21, 5}));
    CHECK(w.NumberOfSegments() == 4);
    // The last segment ends where the first vertex is, so the boundary is closed.
    CHECK(w.SegmentAtIndex(3).end == w.VertexAtIndex(0));
  }
  SUBCASE("one world wide or more covers every x") {
    // Three rectangles at least one world wide: exactly -2^29 to 2^29, two worlds wide, and one
    // world wide starting off the centre at 12345.
    for (const Rectangle2D& r :
         {Rectangle2D(-kRectHalf, 0, kRectHalf, 10), Rectangle2D(-kRectWorld, 0, kRectWorld, 10),
          Rectangle2D(12345, 0, 12345 + kRectWorld, 10)}) {
      const WrappedRectangle2D w(r);
      for (int32_t x : {-kRectHalf, -1, 0, 12344, 12345, kRectHalf - 1}) {
        CAPTURE(x);
        CHECK(w.ContainsPoint({x, 5}));
      }
    }
    const WrappedRectangle2D world(Rectangle2D(-kRectHalf, 0, kRectHalf, 10));
    CHECK_FALSE(world.isSplit());
    CHECK(world.wrappedLow().x == -kRectHalf);
    // The high x 2^29 would wrap to -2^29, so it is stored as 2^29 - 1, the last x inside the
    // world, which keeps low west of high and the rectangle unsplit.
    CHECK(world.wrappedHigh().x == kRectHalf - 1);
  }
  SUBCASE("a rectangle west of the world") {
    // The low x -2^29 - 100 wraps to 2^29 - 100, east of the high x -2^29 + 100, so this is split
    // just like the east-edge case.
    const WrappedRectangle2D w(Rectangle2D(-kRectHalf - 100, 0, -kRectHalf + 100, 10));
    CHECK(w.isSplit());
    CHECK(w.ContainsPoint({kRectHalf - 50, 5}));
    CHECK(w.ContainsPoint({-kRectHalf + 50, 5}));
    CHECK_FALSE(w.ContainsPoint({-kRectHalf + 150, 5}));
  }
}

TEST_CASE("wrapped rectangles against regions and each other") {
  const WrappedRectangle2D split(Rectangle2D(kRectHalf - 100, 0, kRectHalf + 100, 10));
  CHECK(split.ContainsRegion2D(Rectangle2D(kRectHalf - 90, 1, kRectHalf - 80, 9)));
  CHECK(split.ContainsRegion2D(Rectangle2D(-kRectHalf + 10, 1, -kRectHalf + 20, 9)));
  // A region given unwrapped across the edge, 2^29 - 10 to 2^29 + 10, still counts as contained.
  CHECK(split.ContainsRegion2D(Rectangle2D(kRectHalf - 10, 1, kRectHalf + 10, 9)));
  // Its top y of 11 lies above the rectangle's top at 10.
  CHECK_FALSE(split.ContainsRegion2D(Rectangle2D(kRectHalf - 10, 1, kRectHalf + 10, 11)));
  CHECK_FALSE(split.ContainsRegion2D(Rectangle2D(0, 1, 10, 9)));
  // Meets the western piece, which starts at -2^29, where y 5 to 10 overlaps.
  CHECK(split.IntersectsRectangle2D(Rectangle2D(-kRectHalf, 5, -kRectHalf + 1, 20)));
  CHECK_FALSE(split.IntersectsRectangle2D(Rectangle2D(-kRectHalf, 11, -kRectHalf + 1, 20)));
  CHECK(split.IntersectsRegion2D(Rectangle2D(kRectHalf - 200, 5, kRectHalf - 50, 6)));

  const WrappedRectangle2D plain(Rectangle2D(-kRectHalf + 50, 20, -kRectHalf + 150, 30));
  // plain shares x with the western piece, but its y of 20 to 30 lies above 0 to 10.
  CHECK_FALSE(split.IntersectsWrappedRectangle2D(plain));
  const WrappedRectangle2D plainLow(Rectangle2D(-kRectHalf + 50, 5, -kRectHalf + 150, 30));
  CHECK(split.IntersectsWrappedRectangle2D(plainLow));
  // Checked in both directions, so the answer is the same whichever rectangle asks.
  CHECK(plainLow.IntersectsWrappedRectangle2D(split));
  CHECK_FALSE(split.IntersectsWrappedRectangle2D(WrappedRectangle2D(Rectangle2D(0, 0, 10, 10))));
  CHECK(split.IntersectsWrappedRectangle2D(
      WrappedRectangle2D(Rectangle2D(kRectHalf - 10, 5, kRectHalf + 10, 6))));
}

TEST_CASE("intersection area counts both pieces of a split rectangle") {
  const WrappedRectangle2D split(Rectangle2D(kRectHalf - 100, 0, kRectHalf + 100, 10));
  const WrappedRectangle2D wide(Rectangle2D(-kRectHalf + 50, 0, kRectHalf - 50, 10));
  // 50 units in each piece, 10 high.
  CHECK(WrappedRectangle2D::IntersectionArea(split, wide) == 1000);
  CHECK(WrappedRectangle2D::IntersectionArea(wide, split) == 1000);
  // A split rectangle against itself: both pieces, 200 wide in all by 10 high, give 2000.
  CHECK(WrappedRectangle2D::IntersectionArea(split, split) == 2000);
  const WrappedRectangle2D a(Rectangle2D(0, 0, 100, 100));
  const WrappedRectangle2D b(Rectangle2D(50, 50, 300, 300));
  // The overlap is 50 to 100 on each axis: 50 by 50 gives 2500.
  CHECK(WrappedRectangle2D::IntersectionArea(a, b) == 2500);
  // The y ranges 0 to 100 and 200 to 300 do not meet, so the area is 0.
  CHECK(WrappedRectangle2D::IntersectionArea(a, WrappedRectangle2D(Rectangle2D(0, 200, 10, 300))) ==
        0);
}

TEST_CASE("resizing a wrapped rectangle") {
  const WrappedRectangle2D w(Rectangle2D(-100, -50, 100, 50));
  // Factor 2 about the centre (0, 0): half-width 100 becomes 200 and half-height 50 becomes 100.
  const WrappedRectangle2D doubled = w.ExpandByFactor(2, 2);
  CHECK(doubled.unwrapped() == Rectangle2D(-200, -100, 200, 100));
  CHECK(w.ExpandByFactor(1, 1).unwrapped() == w.unwrapped());
  // A half-height of 2^30 + 5 passes the cap, and y is then held to [-2^29, 2^29].
  const WrappedRectangle2D tall = w.ResizeAroundCenter(10, kRectWorld + 5);
  CHECK(tall.unwrapped() == Rectangle2D(-10, -kRectHalf, 10, kRectHalf));
  // A half-width of 2^30 is capped at 2^29, giving a rectangle exactly one world wide.
  CHECK(w.ResizeAroundCenter(kRectWorld, 1).unwrapped() ==
        Rectangle2D(-kRectHalf, -1, kRectHalf, 1));
  CHECK(w.hash() == w.unwrapped().hash());
}

TEST_CASE("wrapped rectangles and coordinate rectangles") {
  SUBCASE("a rectangle across the antimeridian") {
    // Longitude 190 lies past the antimeridian, yet the coordinate rectangle reports span 20
    // centred on -180.
    const WrappedRectangle2D w(Rectangle2D::MakeWithTwoPoints(Point2D::MakeWithLatLong(-1, 170),
                                                              Point2D::MakeWithLatLong(1, 190)));
    const KRVCoordinateRectangle c = KRVCoordinateRectangleMakeFromWrappedRectangle2D(w);
    CHECK(c.span.longitude == doctest::Approx(20));
    CHECK(c.center.longitude == -180);
    CHECK(c.center.latitude == doctest::Approx(0).scale(1));
    CHECK(c.span.latitude == doctest::Approx(2).epsilon(1e-6));
  }
  SUBCASE("round trip of a coordinate rectangle crossing the antimeridian") {
    // Centre longitude 175 with span 20 runs from 165 to 185, crossing 180.
    const KRVCoordinateRectangle in = KRVCoordinateRectangleMake({10, 175}, {4, 20});
    const WrappedRectangle2D w = WrappedRectangle2D::WrappedRectFromKRVCoordinateRect(in);
    CHECK(w.isSplit());
    CHECK(w.ContainsPoint(Point2D::MakeWithLatLong(10, 179)));
    // Longitude -176 is the same place as 184, which lies inside 165 to 185.
    CHECK(w.ContainsPoint(Point2D::MakeWithLatLong(10, -176)));
    CHECK_FALSE(w.ContainsPoint(Point2D::MakeWithLatLong(10, 0)));
    // Longitude 160 lies west of the western edge at 165.
    CHECK_FALSE(w.ContainsPoint(Point2D::MakeWithLatLong(10, 160)));
    CHECK(w.AreaMeters2() > 0);
    const KRVCoordinateRectangle out = KRVCoordinateRectangleMakeFromWrappedRectangle2D(w);
    CHECK(out.center.longitude == doctest::Approx(175).epsilon(1e-6));
    CHECK(out.span.longitude == doctest::Approx(20).epsilon(1e-6));
    CHECK(out.center.latitude == doctest::Approx(10).epsilon(1e-3));
  }
  SUBCASE("a rectangle inside the world keeps its extent") {
    const KRVCoordinateRectangle in = KRVCoordinateRectangleMake({45, 10}, {2, 4});
    const WrappedRectangle2D w = WrappedRectangle2D::WrappedRectFromKRVCoordinateRect(in);
    CHECK_FALSE(w.isSplit());
    const KRVCoordinateRectangle out = KRVCoordinateRectangleMakeFromWrappedRectangle2D(w);
    CHECK(out.center.longitude == doctest::Approx(10).epsilon(1e-6));
    CHECK(out.span.longitude == doctest::Approx(4).epsilon(1e-6));
    CHECK(out.span.latitude == doctest::Approx(2).epsilon(1e-6));
    // About 444 km by 222 km at 45 degrees north.
    CHECK(w.AreaMeters2() ==
          doctest::Approx(4 * 111195.0 * std::cos(0.785398) * 2 * 111195.0).epsilon(0.01));
  }
  SUBCASE("a span of the whole globe covers every longitude") {
    // A longitude span of 400 exceeds 360 degrees, so every longitude is covered.
    const WrappedRectangle2D w = WrappedRectangle2D::WrappedRectFromKRVCoordinateRect(
        KRVCoordinateRectangleMake({0, 30}, {10, 400}));
    for (double lng : {-179.9, -30.0, 0.0, 29.0, 179.9})
      CHECK(w.ContainsPoint(Point2D::MakeWithLatLong(0, lng)));
  }
}
