/*
 * Tests Point3D distances without wrap-around, segment projection with and without clamping, and
 * the hash and text form.
 */
#include "model/point_3d.h"

#include <doctest/doctest.h>

using krvcore::model::Point3D;

TEST_CASE("3-D world points") {
  SUBCASE("distance has no wrap-around") {
    // The difference is 2^32 - 1, exact only because it is taken in 64 bits.
    CHECK(Point3D{2147483647, 0, 0}.distanceToPoint({-2147483647 - 1, 0, 0}) ==
          doctest::Approx(4294967295.0));
    CHECK(Point3D{1, 2, 2}.distanceToPoint({0, 0, 0}) == 3.0f);
  }
  SUBCASE("projection onto a segment") {
    const Point3D a{0, 0, 0}, b{0, 0, 100};
    CHECK(Point3D{5, 5, 25}.uninterpolate(a, b) == doctest::Approx(0.25f));
    CHECK(Point3D{5, 5, 25}.project(a, b, true) == Point3D{0, 0, 25});
    CHECK(Point3D{5, 5, 250}.project(a, b, true) == b);
    CHECK(Point3D{5, 5, 250}.project(a, b, false) == Point3D{0, 0, 250});
    CHECK(Point3D{5, 5, 25}.project(a, a, false) == a);
    Point3D foot;
    // z = -10 lies below a, so the foot clamps to a.
    CHECK(Point3D{3, 4, -10}.distanceToLineSegment(a, b, &foot) ==
          doctest::Approx(Point3D{3, 4, -10}.distanceToPoint(a)));
    CHECK(foot == a);
    // The foot is (0, 0, 50), which leaves 3^2 + 4^2 = 25.
    CHECK(Point3D{3, 4, 50}.distanceToLineSegment2(a, b) == 25.0f);
  }
  SUBCASE("hash and text") {
    CHECK(Point3D{0, 0, 0}.hash() == 0);
    CHECK(Point3D{1, 2, 3}.hash() == Point3D{1, 2, 3}.hash());
    CHECK(Point3D{1, 2, 3}.hash() != Point3D{3, 2, 1}.hash());
    CHECK(Point3D{1, -2, 3}.StringValue() == "(1, -2, 3)");
  }
}
