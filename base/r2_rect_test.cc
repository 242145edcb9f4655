/*
 * Doctest cases for the rectangle type, run only through its public calls. They cover building
 * from a centre or from two points, closed versus interior containment and intersection, growing
 * and shrinking, projection, approximate comparison and printing. Empty rectangles are checked in
 * each group because their rules differ from non-empty ones.
 */
#include "base/r2_rect.h"

#include <doctest/doctest.h>

#include <sstream>

namespace {

using R1Interval = KRVx_R2Rect::R1Interval;

// Takes the low corner (x0, y0) and then the high corner (x1, y1), so R2Rect(2, 1, 4, 7) spans x
// in [2, 4] and y in [1, 7].
KRVx_R2Rect R2Rect(double x0, double y0, double x1, double y1) {
  return KRVx_R2Rect(KRVx_R2Rect::Vector2{x0, y0}, KRVx_R2Rect::Vector2{x1, y1});
}

TEST_CASE("R2 rectangles are built from centres and point pairs") {
  CHECK(KRVx_R2Rect().is_empty());
  // The canonical empty rectangle has an x interval whose low end 1 lies above its high end 0.
  CHECK(KRVx_R2Rect::Empty().x() == R1Interval(1, 0));
  // Centre (3, 4) with size (2, 6) reaches 1 either side in x and 3 either side in y, which gives
  // corners (2, 1) and (4, 7).
  CHECK(KRVx_R2Rect::FromCenterSize({3, 4}, {2, 6}) == R2Rect(2, 1, 4, 7));
  // Each axis takes the smaller and the larger of the two coordinates, so the order of the points
  // does not matter.
  CHECK(KRVx_R2Rect::FromPointPair({5, -1}, {1, 3}) == R2Rect(1, -1, 5, 3));
}

TEST_CASE("R2 rectangle containment and intersection keep closed and open bounds apart") {
  const KRVx_R2Rect r = R2Rect(0, 0, 4, 4);
  const KRVx_R2Rect edge = R2Rect(0, 1, 2, 4);
  CHECK(r.Contains(edge));
  // edge lies on r's border at x = 0 and y = 4, so it is inside the closed rectangle but not
  // inside the open one.
  CHECK_FALSE(r.InteriorContains(edge));
  CHECK(r.InteriorContains(R2Rect(1, 1, 3, 3)));
  // An empty rectangle counts as contained, even in the interior.
  CHECK(r.Contains(KRVx_R2Rect()));
  CHECK(r.InteriorContains(KRVx_R2Rect()));
  CHECK(r.Contains(KRVx_R2Rect::Vector2{4, 0}));
  CHECK_FALSE(r.Contains(KRVx_R2Rect::Vector2{4.5, 0}));

  const KRVx_R2Rect touching = R2Rect(4, 0, 6, 4);
  CHECK(r.Intersects(touching));
  CHECK(touching.Intersects(r));
  // The two rectangles share only the line x = 4, so the closed forms meet and the open forms do
  // not.
  CHECK_FALSE(r.InteriorIntersects(touching));
  CHECK(r.InteriorIntersects(R2Rect(3, 3, 6, 6)));
  CHECK_FALSE(r.Intersects(KRVx_R2Rect()));
  CHECK_FALSE(KRVx_R2Rect().Intersects(r));
  CHECK_FALSE(r.InteriorIntersects(KRVx_R2Rect()));

  CHECK(r.Intersection(R2Rect(2, 2, 9, 9)) == R2Rect(2, 2, 4, 4));
  CHECK(r.Intersection(R2Rect(5, 5, 9, 9)).is_empty());
  // A disjoint intersection is not only empty but compares equal to Empty() itself.
  CHECK(r.Intersection(R2Rect(5, 0, 9, 4)) == KRVx_R2Rect::Empty());
}

TEST_CASE("R2 rectangles grow by points and rectangles") {
  KRVx_R2Rect r;
  r.AddPoint({2, 3});
  // The first point added to an empty rectangle gives a rectangle of zero size at that point.
  CHECK(r == R2Rect(2, 3, 2, 3));
  r.AddPoint({-1, 5});
  CHECK(r == R2Rect(-1, 3, 2, 5));
  const KRVx_R2Rect before = r;
  r.AddRect(KRVx_R2Rect());
  CHECK(r == before);
  KRVx_R2Rect empty;
  empty.AddRect(before);
  CHECK(empty == before);
  CHECK(before.Union(R2Rect(10, 10, 11, 11)) == R2Rect(-1, 3, 11, 11));
  CHECK(KRVx_R2Rect().Union(KRVx_R2Rect()).is_empty());

  // Each side moves outward by the margin, so x grows from [0, 4] to [-1, 5].
  CHECK(R2Rect(0, 0, 4, 2).Expanded(1) == R2Rect(-1, -1, 5, 3));
  CHECK(R2Rect(0, 0, 4, 2).Expanded(-0.5) == R2Rect(0.5, 0.5, 3.5, 1.5));
  // Shrinking past half the height empties the whole rectangle, though x stays non-empty.
  CHECK(R2Rect(0, 0, 4, 2).Expanded(-1.5) == KRVx_R2Rect::Empty());
  CHECK(KRVx_R2Rect().Expanded(3).is_empty());

  // Each coordinate is clamped to its interval: -3 becomes 0 and 9 becomes 4.
  CHECK(R2Rect(0, 0, 4, 4).Project({-3, 9}) == KRVx_R2Rect::Vector2{0, 4});
  CHECK(R2Rect(0, 0, 4, 4).Project({1, 2}) == KRVx_R2Rect::Vector2{1, 2});
}

TEST_CASE("R2 rectangles compare approximately and print their corners") {
  // Every bound differs by at most 0.05, which is within the 0.1 allowed.
  CHECK(R2Rect(0, 0, 1, 1).ApproxEquals(R2Rect(0.05, -0.05, 1.05, 1), 0.1));
  CHECK_FALSE(R2Rect(0, 0, 1, 1).ApproxEquals(R2Rect(0.2, 0, 1, 1), 0.1));
  // An empty interval equals one no longer than twice the error.
  CHECK(KRVx_R2Rect().ApproxEquals(R2Rect(0, 0, 0.2, 0.2), 0.1));
  CHECK_FALSE(KRVx_R2Rect().ApproxEquals(R2Rect(0, 0, 0.3, 0.2), 0.1));
  CHECK(R2Rect(0, 0, 0.2, 0.2).ApproxEquals(KRVx_R2Rect(), 0.1));

  std::ostringstream out;
  out << R2Rect(1.5, -2, 3, 4);
  // Output prints the low corner and then the high corner.
  CHECK(out.str() == "[Lo[1.5, -2], Hi[3, 4]]");
}

}  // namespace
