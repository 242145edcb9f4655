/*
 * Tests Point2D conversions against fixed values and an independent Web-Mercator formula, then
 * wrapping, clamping, metrics, projection, hashing and the vector and bearing factories.
 */
#include "model/point_2d.h"

#include <doctest/doctest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "model/model_constants.h"
#include "model/test_printers.h"
#include "model/world_point_utils.h"

using krvcore::model::Point2D;

namespace {

constexpr int32_t kHalfWorld = 1 << 29;
constexpr int32_t kInt32Max = 2147483647;
constexpr int32_t kInt32Min = -2147483647 - 1;

// The spherical Web-Mercator projection written independently: metres on the sphere of the
// Web-Mercator standard, scaled to a world 2^30 units wide.
double WebMercatorX(double lng) { return lng / 360.0 * 1073741824.0; }
double WebMercatorY(double lat) {
  const double phi = lat * std::numbers::pi / 180.0;
  const double metres = 6378137.0 * std::log(std::tan(std::numbers::pi / 4 + phi / 2));
  // The radius cancels between metres and circumference, so only the 2^30 world scale remains.
  return metres / (2 * std::numbers::pi * 6378137.0) * 1073741824.0;
}

}  // namespace

TEST_CASE("coordinates convert to world points by the Mercator projection") {
  SUBCASE("fixed points") {
    CHECK(Point2D::MakeWithLatLong(0, 0) == Point2D{0, 0});
    CHECK(Point2D::MakeWithLatLong(0, 180) == Point2D{kHalfWorld, 0});
    CHECK(Point2D::MakeWithLatLong(0, -180) == Point2D{-kHalfWorld, 0});
    // 90 degrees is a quarter of the world width, 2^28 units.
    CHECK(Point2D::MakeWithLatLong(0, 90) == Point2D{268435456, 0});
    // At this latitude y reaches 2^29, half the world width, the edge beyond which the tile
    // pyramid does not reach.
    CHECK(Point2D::MakeWithLatLong(85.0511287798, 0) == Point2D{0, kHalfWorld});
    // 1e-6 degrees is 1e-6 / 360 x 2^30, about 2.98 units, which rounds to 3.
    CHECK(Point2D::MakeWithLatLong(0, 0.000001) == Point2D{3, 0});
  }
  SUBCASE("saturation at the poles and far longitudes") {
    CHECK(Point2D::MakeWithLatLong(90, 0).y == kInt32Max);
    CHECK(Point2D::MakeWithLatLong(-90, 0).y == kInt32Min);
    // At 91 degrees the tangent's angle passes 90 degrees, so its value turns negative and the
    // logarithm gives NaN, which saturates to the minimum as in the NaN case below.
    CHECK(Point2D::MakeWithLatLong(91, 0).y == kInt32Min);
    // 720 degrees is 2^31 units, one past the largest int32, so x saturates instead of wrapping.
    CHECK(Point2D::MakeWithLatLong(0, 720).x == kInt32Max);
    CHECK(Point2D::MakeWithLatLong(0, -720).x == kInt32Min);
    CHECK(Point2D::MakeWithLatLong(NAN, NAN) == Point2D{kInt32Min, kInt32Min});
    CHECK(Point2D::MakeWithLatLong(0, INFINITY).x == kInt32Max);
  }
  SUBCASE("invalid coordinates give the origin") {
    CHECK(Point2D::MakeWithCoordinate({DBL_MAX, 10}) == Point2D{0, 0});
    CHECK(Point2D::MakeWithCoordinate({10, DBL_MAX}) == Point2D{0, 0});
    CHECK(Point2D::MakeWithCoordinate(kKRVCoordinateInvalid) == Point2D{0, 0});
    CHECK(Point2D::MakeWithCoordinate({10, 20}) == Point2D::MakeWithLatLong(10, 20));
  }
  SUBCASE("agrees with the independent Web-Mercator formulas") {
    for (double lat : {-85.0, -60.5, -33.86, 0.0, 12.3456, 48.8566, 51.4779, 84.9}) {
      for (double lng : {-179.99, -122.4194, -0.1276, 0.0, 2.3522, 139.6917, 179.99}) {
        CAPTURE(lat);
        CAPTURE(lng);
        const Point2D p = Point2D::MakeWithLatLong(lat, lng);
        // Half a unit allows for rounding to an integer; the small extra covers floating-point
        // differences between the two formulas.
        CHECK(std::fabs(p.x - WebMercatorX(lng)) <= 0.5 + 1e-6);
        CHECK(std::fabs(p.y - WebMercatorY(lat)) <= 0.5 + 1e-6);
      }
    }
  }
}

TEST_CASE("world points convert back to coordinates") {
  CHECK(Point2D{kHalfWorld, 0}.longitude() == 180.0);
  CHECK(Point2D{-kHalfWorld, 0}.longitude() == -180.0);
  // 2^29 + 2^28 is 270 degrees, which wraps once to -90.
  CHECK(Point2D{kHalfWorld + (1 << 28), 0}.longitude() == doctest::Approx(-90.0));
  CHECK(Point2D{0, kHalfWorld}.latitude() == doctest::Approx(85.0511287798066).epsilon(1e-12));
  SUBCASE("round trip within one world unit") {
    for (double lat : {-80.0, -45.5, -0.001, 0.0, 33.3, 70.25}) {
      for (double lng : {-170.0, -3.25, 0.0, 45.0, 179.5}) {
        const Point2D p = Point2D::MakeWithLatLong(lat, lng);
        const KRVCoordinate c = p.coordinate();
        // Converting there and back must land on the very same integer point, not just near it.
        CHECK(Point2D::MakeWithCoordinate(c) == p);
        const double degreesPerUnitX = 360.0 / 1073741824.0;
        CHECK(std::fabs(c.longitude - lng) <= degreesPerUnitX);
      }
    }
  }
  SUBCASE("fixed-point forms use the world rounding rule") {
    const Point2D p = Point2D::MakeWithLatLong(37.4219999, -122.0840575);
    CHECK(p.latitudeE6() == std::lround(p.latitude() * 1e6));
    CHECK(p.latitudeE5() == std::lround(p.latitude() * 1e5));
    CHECK(p.longitudeE5() == std::lround(p.longitude() * 1e5));
  }
}

TEST_CASE("wrapping and clamping to the world") {
  struct Case {
    Point2D in, wrapped;
  };
  // Each case maps x into [-2^29, 2^29): 2^29 itself goes to -2^29, and 3 x 2^29 + 7 drops one
  // world width to -2^29 + 7.
  const Case cases[] = {
      {{kHalfWorld, 5}, {-kHalfWorld, 5}},
      {{-kHalfWorld - 1, 5}, {kHalfWorld - 1, 5}},
      {{-kHalfWorld, 5}, {-kHalfWorld, 5}},
      {{kHalfWorld - 1, 5}, {kHalfWorld - 1, 5}},
      {{kInt32Max, 0}, {-1, 0}},
      {{kInt32Min, 0}, {0, 0}},
      {{3 * kHalfWorld + 7, 0}, {-kHalfWorld + 7, 0}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.in.x);
    const Point2D w = c.in.wrapXToWorldBounds();
    CHECK(w == c.wrapped);
    // The same place: the difference is a whole number of world widths.
    CHECK((static_cast<int64_t>(c.in.x) - w.x) % 1073741824 == 0);
  }
  CHECK(Point2D{0, kHalfWorld}.wrapXAndClampYToWorldBounds() == Point2D{0, kHalfWorld - 1});
  // kInt32Min clamps up to -2^29, while x = 2^29 wraps to -2^29.
  CHECK(Point2D{kHalfWorld, kInt32Min}.wrapXAndClampYToWorldBounds() ==
        Point2D{-kHalfWorld, -kHalfWorld});
}

TEST_CASE("metrics between world points") {
  const Point2D o{0, 0};
  SUBCASE("bearings") {
    CHECK(o.bearingToPoint({1, 0}) == 90);
    CHECK(o.bearingToPoint({0, -1}) == 180);
    CHECK(o.bearingToPoint({-1, 0}) == 270);
    CHECK(o.bearingToPoint({0, 1}) == 0);
    CHECK(o.bearingToPoint(o) == 0);
  }
  SUBCASE("distances") {
    CHECK(o.distanceToPoint({3, 4}) == 5.0f);
    CHECK(Point2D{1, 1}.manhattanDistance({-2, 5}) == Point2D{3, 4});
    // The wrapping absolute value leaves -2^31 unchanged.
    CHECK(Point2D{kInt32Min, 0}.manhattanDistance({0, 0}) == Point2D{kInt32Min, 0});
    const Point2D east = Point2D::MakeWithLatLong(0, 179);
    const Point2D west = Point2D::MakeWithLatLong(1, -179);
    // dLng is 358, taken as 2, and dLat is 1, so the larger value is 2.
    CHECK(east.distanceInfiniteNormWith(west) == doctest::Approx(2.0).epsilon(1e-6));
  }
  SUBCASE("projection onto a segment") {
    const Point2D a{0, 0}, b{100, 0};
    // (30 x 100 + 40 x 0) / 100^2 = 0.3.
    CHECK(Point2D{30, 40}.uninterpolate(a, b) == doctest::Approx(0.3f));
    CHECK(Point2D{30, 40}.uninterpolate(a, a) == 0);
    CHECK(Point2D{30, 40}.project(a, b, false) == Point2D{30, 0});
    // Without clamping, the foot may fall beyond b on the segment's line.
    CHECK(Point2D{130, 40}.project(a, b, false) == Point2D{130, 0});
    CHECK(Point2D{130, 40}.project(a, b, true) == b);
    CHECK(Point2D{-30, 40}.project(a, b, true) == a);
    CHECK(Point2D{7, 9}.project(a, a, false) == a);
    Point2D foot;
    // The clamped foot is b, so the distance runs from (130, 40) to (100, 0): sqrt(900 + 1600) =
    // 50.
    CHECK(Point2D{130, 40}.distanceToLineSegment(a, b, &foot) == 50.0f);
    CHECK(foot == b);
    // The squared distance from (30, 40) to its foot (30, 0).
    CHECK(Point2D{30, 40}.distanceToLineSegment2(a, b) == 1600.0f);
  }
  SUBCASE("hashes") {
    CHECK(o.hash() == 0);
    // h = (y >> 13) ^ (x - y); (h << 8) ^ (y - h), written out for one point.
    const int32_t x = 123456, y = -98765;
    const uint32_t h = static_cast<uint32_t>(y >> 13) ^ static_cast<uint32_t>(x - y);
    CHECK(Point2D{x, y}.hash() == ((h << 8) ^ (static_cast<uint32_t>(y) - h)));
    // A list hash must equal 31 times the first point's hash plus the second point's hash.
    CHECK(krvcore::utils::krvutils::Hash({{1, 2}, {3, 4}}) ==
          uint64_t{Point2D{1, 2}.hash()} * 31 + Point2D{3, 4}.hash());
  }
  SUBCASE("scale with latitude") {
    CHECK(Point2D::worldUnitsPerMeterAtLatitude(0) ==
          doctest::Approx(536870912.0 / (std::numbers::pi * 6371009.0)));
    // cos 60 degrees is 0.5, so the scale doubles.
    CHECK(Point2D::worldUnitsPerMeterAtLatitude(60) ==
          doctest::Approx(2 * Point2D::worldUnitsPerMeterAtLatitude(0)));
  }
}

TEST_CASE("world points from vectors bearings and rotation") {
  CHECK(Point2D::MakeWithWorldCenterVector({0, 0, 0}) == Point2D{0, 0});
  // The x axis points to latitude 0, longitude 0.
  CHECK(Point2D::MakeWithWorldCenterVector({1, 0, 0}) == Point2D{0, 0});
  CHECK(Point2D::MakeWithWorldCenterVector({0, 1, 0}) == Point2D::MakeWithLatLong(0, 90));
  // Equal planar and vertical parts give 45 degrees of latitude.
  CHECK(Point2D::MakeWithWorldCenterVector({1, 0, 1}) == Point2D::MakeWithLatLong(45, 0));
  CHECK(Point2D::MakeWithBearingAndLength(90, 100) == Point2D{100, 0});
  CHECK(Point2D::MakeWithBearingAndLength(180, 100) == Point2D{0, -100});
  // A positive quarter turn takes (10, 0) to (0, 10).
  CHECK(krvcore::utils::krvutils::Point2DRotate({10, 0}, std::numbers::pi / 2) == Point2D{0, 10});
  CHECK(Point2D{-3, 7}.StringValue() == "(-3, 7)");
}
