/*
 * Tests the wrapped footprint in its three modes: unsplit, split into six segments, and
 * whole-width band. Split footprints are checked point by point against an independent answer
 * built from the unwrapped quadrilateral and its copies one world to either side. The other cases
 * check segments, point and region tests, copies and equality directly.
 */
#include "model/wrapped_frustum_2d.h"

#include <doctest/doctest.h>

#include "model/test_printers.h"

using krvcore::model::Frustum2D;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::model::WrappedFrustum2D;

namespace {

// Expectations below, such as cut points at kFrustumHalf + 1, hold only when these match the
// model's half world width and world width.
constexpr int32_t kFrustumHalf = 1 << 29;
constexpr int32_t kFrustumWorld = 1 << 30;

// Independent answer: a world point lies in the footprint when it, or the same place one world
// east or west, lies in the unwrapped quadrilateral.
bool InUnwrappedCopies(const Frustum2D& f, Point2D p) {
  // The unwrapped shape may reach past either edge, so a wrapped point is also tried one world
  // east and west.
  return f.ContainsPoint(p) || f.ContainsPoint({p.x + kFrustumWorld, p.y}) ||
         f.ContainsPoint({p.x - kFrustumWorld, p.y});
}

void CheckAgainstUnwrappedCopies(Point2D p1, Point2D p2, Point2D p3, Point2D p4) {
  const WrappedFrustum2D w(p1, p2, p3, p4);
  const Frustum2D f(p1, p2, p3, p4);
  const Rectangle2D box = f.BoundingBox();
  // Odd steps keep the samples off the corners and the cut lines.
  for (int64_t x = box.low().x - 1001; x <= box.high().x + 1001; x += 397) {
    for (int64_t y = box.low().y - 503; y <= box.high().y + 503; y += 211) {
      const Point2D p =
          Point2D{static_cast<int32_t>(x), static_cast<int32_t>(y)}.wrapXToWorldBounds();
      CAPTURE(p);
      CHECK(w.ContainsPoint(p) == InUnwrappedCopies(f, p));
    }
  }
}

}  // namespace

TEST_CASE("a footprint inside the world is not split") {
  // Every corner is well inside the world, so the box is not split and the four segments follow
  // the vertices.
  const WrappedFrustum2D w({-100, 0}, {100, 0}, {-300, 400}, {300, 400});
  CHECK_FALSE(w.isSplit());
  CHECK(w.NumberOfSegments() == 4);
  for (uint64_t i = 0; i < 4; ++i) {
    CHECK(w.SegmentAtIndex(i).start == w.VertexAtIndex(i));
    CHECK(w.SegmentAtIndex(i).end == w.VertexAtIndex((i + 1) % 4));
  }
  const Frustum2D f({-100, 0}, {100, 0}, {-300, 400}, {300, 400});
  for (Point2D p :
       {Point2D{0, 0}, Point2D{0, 200}, Point2D{250, 350}, Point2D{250, 10}, Point2D{0, 400}}) {
    CHECK(w.ContainsPoint(p) == f.ContainsPoint(p));
  }
  CHECK(w.StringValue() == "[(-100, 0), (100, 0), (300, 400), (-300, 400)]");
  CHECK(w.UnwrappedBoundingBox() == Rectangle2D(-300, 0, 300, 400));
}

TEST_CASE("a footprint across the antimeridian answers on both sides") {
  SUBCASE("the square over the east edge") {
    // p1 and p3 stay put while p2 and p4 wrap to the far west, which gives two crossings and six
    // segments.
    const WrappedFrustum2D w({kFrustumHalf - 100, 0}, {kFrustumHalf + 100, 0},
                             {kFrustumHalf - 100, 100}, {kFrustumHalf + 100, 100});
    CHECK(w.isSplit());
    CHECK_FALSE(w.isWholeWorldWidth());
    CHECK(w.NumberOfSegments() == 6);
    CHECK(w.ContainsPoint({kFrustumHalf - 50, 50}));
    CHECK(w.ContainsPoint({-kFrustumHalf + 50, 50}));
    // x = 0 lies in neither piece, and y = 150 is above both.
    CHECK_FALSE(w.ContainsPoint({0, 50}));
    CHECK_FALSE(w.ContainsPoint({kFrustumHalf - 50, 150}));
    // p1 to p2 crosses the east cut at y = 0, so segment 0 stops one unit past the half width and
    // segment 1 resumes one unit before its negation.
    CHECK(w.SegmentAtIndex(0).end == Point2D{kFrustumHalf + 1, 0});
    CHECK(w.SegmentAtIndex(1).start == Point2D{-kFrustumHalf - 1, 0});
    CHECK(w.SegmentAtIndex(5).end == w.VertexAtIndex(0));
    CHECK(w.ContainsRegion2D(Rectangle2D(-kFrustumHalf + 10, 10, -kFrustumHalf + 20, 20)));
    // The western piece reaches only to -kFrustumHalf + 100, so a region out to -kFrustumHalf +
    // 200 has vertices outside.
    CHECK_FALSE(w.ContainsRegion2D(Rectangle2D(-kFrustumHalf + 10, 10, -kFrustumHalf + 200, 20)));
    CHECK(w.IntersectsRegion2D(Rectangle2D(-kFrustumHalf + 50, 90, 0, 200)));
    CHECK_FALSE(w.IntersectsRegion2D(Rectangle2D(0, 0, 10, 10)));
  }
  SUBCASE("camera trapezoids on either edge agree with the unwrapped shape") {
    // Camera-like trapezoids straddling the east edge and then the west edge; in the second, the
    // left corners start west of the world.
    CheckAgainstUnwrappedCopies({kFrustumHalf - 3000, -1000}, {kFrustumHalf + 1000, -1000},
                                {kFrustumHalf - 6000, 4000}, {kFrustumHalf + 4000, 4000});
    CheckAgainstUnwrappedCopies({-kFrustumHalf - 3000, -1000}, {-kFrustumHalf + 1000, -1000},
                                {-kFrustumHalf - 6000, 4000}, {-kFrustumHalf + 4000, 4000});
    // Rotated: the near edge itself crosses.
    CheckAgainstUnwrappedCopies({kFrustumHalf - 2000, 0}, {kFrustumHalf + 1000, 2500},
                                {kFrustumHalf - 4500, 3000}, {kFrustumHalf - 1500, 5500});
  }
  SUBCASE("a corner exactly on the antimeridian") {
    // Two corners sit exactly on kFrustumHalf, where wrapping moves them, which exercises
    // addSplit's choice of the east cut.
    CheckAgainstUnwrappedCopies({kFrustumHalf - 3000, 0}, {kFrustumHalf, 500},
                                {kFrustumHalf - 3000, 3000}, {kFrustumHalf, 3500});
  }
}

TEST_CASE("a footprint wider than the world becomes a whole-width band") {
  SUBCASE("wider than the world") {
    // Spans more than a world in x, so the six-segment walk is skipped and every x between y 0 and
    // 500 is inside.
    const WrappedFrustum2D w({-kFrustumHalf - 1000, 0}, {kFrustumHalf + 1000, 0},
                             {-kFrustumHalf - 2000, 500}, {kFrustumHalf + 2000, 500});
    CHECK(w.isSplit());
    CHECK(w.isWholeWorldWidth());
    for (int32_t x : {-kFrustumHalf, -1, 0, 12345, kFrustumHalf - 1}) {
      CAPTURE(x);
      CHECK(w.ContainsPoint({x, 250}));
      CHECK_FALSE(w.ContainsPoint({x, 501}));
      CHECK_FALSE(w.ContainsPoint({x, -1}));
    }
    CHECK(w.NumberOfSegments() <= 6);
  }
  SUBCASE("corners crossing the antimeridian four times round the loop") {
    // The loop p1, p2, p4, p3 alternates inside and wrapped corners, four crossings in all, so the
    // walk is not tried.
    const WrappedFrustum2D w({kFrustumHalf - 10, 0}, {kFrustumHalf + 10, 0},
                             {kFrustumHalf + 10, 10}, {kFrustumHalf - 10, 10});
    CHECK(w.isWholeWorldWidth());
    CHECK(w.ContainsPoint({0, 5}));
  }
  SUBCASE("copies keep the band") {
    const WrappedFrustum2D w({-kFrustumHalf - 1000, 0}, {kFrustumHalf + 1000, 0},
                             {-kFrustumHalf - 2000, 500}, {kFrustumHalf + 2000, 500});
    // The defaulted copy keeps whole_width_; Clone rebuilds from the unwrapped corners and reaches
    // the band again.
    const WrappedFrustum2D copy = w;
    CHECK(copy.ContainsPoint({0, 250}));
    CHECK(w.Clone()->ContainsPoint({0, 250}));
  }
}

TEST_CASE("wrapped frusta compare by their wrapped corners") {
  const WrappedFrustum2D a({10, 0}, {20, 0}, {10, 10}, {20, 10});
  // Each corner one world east wraps to the same place as in a.
  const WrappedFrustum2D b({10 + kFrustumWorld, 0}, {20 + kFrustumWorld, 0},
                           {10 + kFrustumWorld, 10}, {20 + kFrustumWorld, 10});
  CHECK(a == b);
  CHECK(a != WrappedFrustum2D({11, 0}, {20, 0}, {10, 10}, {20, 10}));
  const WrappedFrustum2D& empty = WrappedFrustum2D::EmptyWrappedFrustum2D();
  CHECK(&empty == &WrappedFrustum2D::EmptyWrappedFrustum2D());
  CHECK(empty.VertexAtIndex(0) == Point2D{0, 0});
  CHECK(*a.Clone() == a);
  CHECK(a.BoundingBox().unwrapped() == Rectangle2D(10, 0, 20, 10));
  CHECK(a.UnwrappedRegion()->BoundingBox() == Rectangle2D(10, 0, 20, 10));
}
