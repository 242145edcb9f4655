/*
 * Checks the rectangle helpers on one rectangle with centre (10, 20) and span (2, 4), whose
 * corners are (9, 18) and (11, 22), against neighbours that touch it, clear it, or sit inside it,
 * and against the invalid sentinel.
 */
#include "model/coordinate_rectangle.h"

#include <doctest/doctest.h>

#include <cfloat>

TEST_CASE("coordinate rectangles") {
  const KRVCoordinateRectangle r = KRVCoordinateRectangleMake({10, 20}, {2, 4});
  CHECK(KRVCoordinateRectangleContainsCoordinate(r, {11, 22}));
  // A corner counts as inside.
  CHECK(KRVCoordinateRectangleContainsCoordinate(r, {9, 18}));
  CHECK_FALSE(KRVCoordinateRectangleContainsCoordinate(r, {11.1, 20}));
  const KRVCoordinate lo = KRVCoordinateRectangleLow(r), hi = KRVCoordinateRectangleHigh(r);
  CHECK(lo.latitude == 9);
  CHECK(lo.longitude == 18);
  CHECK(hi.latitude == 11);
  CHECK(hi.longitude == 22);
  // Latitude 11 to 13 shares the edge at 11 with r, so the two intersect but neither contains the
  // other.
  const KRVCoordinateRectangle touching = KRVCoordinateRectangleMakeCenterSpan({12, 20}, {2, 2});
  CHECK(KRVCoordinateRectanglesIntersect(r, touching));
  // Latitude 12.1 to 14.1 leaves a gap above 11.
  CHECK_FALSE(KRVCoordinateRectanglesIntersect(r, KRVCoordinateRectangleMake({13.1, 20}, {2, 2})));
  CHECK(KRVCoordinateRectangleContainsCoordinateRectangle(
      r, KRVCoordinateRectangleMake({10, 21}, {2, 2})));
  CHECK_FALSE(KRVCoordinateRectangleContainsCoordinateRectangle(r, touching));
  CHECK_FALSE(KRVCoordinateRectangleIsValid(kKRVCoordinateRectangleInvalid));
  // A single DBL_MAX span field is enough to make the rectangle invalid.
  CHECK_FALSE(KRVCoordinateRectangleIsValid(KRVCoordinateRectangleMake({1, 1}, {1, DBL_MAX})));
  CHECK(KRVCoordinateRectangleIsValid(r));
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateRectangleLow(kKRVCoordinateRectangleInvalid)));
  CHECK(KRVCoordinateIsInvalid(
      KRVCoordinateRectangleHigh(KRVCoordinateRectangleMake({DBL_MAX, 1}, {1, 1}))));
}
