/*
 * Checks the geometry helpers against hand-computed frames: centres, the null rectangle, each of
 * the nine gravities in both argument orders, the strict tolerance boundary, and bounding boxes.
 */
#include "base/geometry_utils.h"

#include <doctest/doctest.h>

#include <string>

namespace {

TEST_CASE("Rect centre and the null rectangle") {
  CHECK(KRVRectCenter(platform::Rect(10, 20, 30, 40)) == platform::Point{25, 40});
  // A zero-size rectangle's centre is its origin.
  CHECK(KRVRectCenter(platform::Rect(-10, -10, 0, 0)) == platform::Point{-10, -10});
  CHECK(KRVRectIsNull(KRVNullRect()));
  CHECK_FALSE(KRVRectIsNull(platform::Rect()));
  // Huge but finite coordinates are not null; only infinity marks the null rectangle.
  CHECK_FALSE(KRVRectIsNull(platform::Rect(1e300, -1e300, 0, 0)));
}

TEST_CASE("Contents gravity inferred from two frames") {
  const platform::Rect base(0, 0, 100, 50);
  struct Case {
    platform::Rect other;
    const char* gravity;
  };
  // Each frame shares exactly the one anchor named (or, for the centre, is the same frame).
  const Case cases[] = {
      {base, kKRVContentsGravityCenter},
      {platform::Rect(25, 12.5, 50, 25), kKRVContentsGravityCenter},
      {platform::Rect(0, 5, 50, 40), kKRVContentsGravityLeft},
      {platform::Rect(60, 15, 40, 20), kKRVContentsGravityRight},
      {platform::Rect(40, 0, 20, 10), kKRVContentsGravityTop},
      {platform::Rect(40, 40, 20, 10), kKRVContentsGravityBottom},
      {platform::Rect(0, 0, 10, 10), kKRVContentsGravityTopLeft},
      {platform::Rect(90, 0, 10, 10), kKRVContentsGravityTopRight},
      {platform::Rect(0, 40, 10, 10), kKRVContentsGravityBottomLeft},
      {platform::Rect(90, 40, 10, 10), kKRVContentsGravityBottomRight},
      // Differences just inside the tolerance still agree.
      {platform::Rect(0.00009, -0.00009, 10, 10), kKRVContentsGravityTopLeft},
  };
  for (const Case& c : cases) {
    CAPTURE(c.gravity);
    const auto gravity = KRVInferContentsGravityFromFrames(base, c.other);
    REQUIRE(gravity.has_value());
    CHECK(*gravity == c.gravity);
    // The relation is symmetric.
    CHECK(KRVInferContentsGravityFromFrames(c.other, base) == gravity);
  }
  SUBCASE("no shared anchor") {
    CHECK_FALSE(KRVInferContentsGravityFromFrames(base, platform::Rect(3, 7, 11, 13)));
    // A difference of exactly the tolerance does not agree.
    // Only the top-left corners come close, and they differ by exactly the tolerance.
    const platform::Rect small(0, 0, 10, 10);
    // Left fails on y (5 against 10), and top-left has dx exactly 0.0001, which the strict
    // comparison rejects.
    CHECK_FALSE(KRVInferContentsGravityFromFrames(small, platform::Rect(0.0001, 0, 20, 20)));
    CHECK(KRVInferContentsGravityFromFrames(small, platform::Rect(0.00009, 0, 20, 20)) ==
          std::string(kKRVContentsGravityTopLeft));
  }
}

TEST_CASE("Bounding box of platform points") {
  using krvcore::utils::krvutils::BoundingBoxForPoints;
  CHECK(KRVRectIsNull(BoundingBoxForPoints({})));
  CHECK(BoundingBoxForPoints({{3, -2}}) == platform::Rect(3, -2, 0, 0));
  const std::vector<platform::Point> points = {{5, 1}, {-2, 8}, {4, -3}, {0, 0}};
  const platform::Rect box = BoundingBoxForPoints(points);
  // Min x -2, max x 5 gives width 7; min y -3, max y 8 gives height 11.
  CHECK(box == platform::Rect(-2, -3, 7, 11));
  for (const platform::Point& p : points) {
    CHECK(p.x >= box.minX());
    CHECK(p.x <= box.maxX());
    CHECK(p.y >= box.minY());
    CHECK(p.y <= box.maxY());
  }
}

}  // namespace
