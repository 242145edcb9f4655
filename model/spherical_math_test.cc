/*
 * Checks the spherical helpers against known values and against the conventional formulas they
 * must agree with. It covers the haversine and central angle of two equator points pi apart,
 * bearings due east, north and south, and power-of-two rounding at 0, at 2^31 and just past it.
 */
#include "model/spherical_math.h"

#include <doctest/doctest.h>

#include <cmath>
#include <numbers>

namespace spherical_math_cases {

using namespace krvcore::math;

TEST_CASE("spherical distances and bearings") {
  constexpr double pi = std::numbers::pi;
  // Two equator points pi apart in longitude give hav(pi) = (1 - cos pi) / 2 = 1.
  CHECK(HaversineDistance(0, 0, pi) == doctest::Approx(1));
  CHECK(DistanceUnitRadius(0, 0, 0, pi) == doctest::Approx(pi));
  CHECK(DistanceUnitRadius(0.3, 0.2, 0.3, 0.2) == 0);
  CHECK(InitialBearing(0, 0, 0, 0.1) == doctest::Approx(pi / 2));
  CHECK(InitialBearing(0, 0, 0.1, 0) == doctest::Approx(0).scale(1));
  // Due south is pi, the closed end of the (-pi, pi] range.
  CHECK(InitialBearing(0, 0, -0.1, 0) == doctest::Approx(pi));
  // The central angle is the angle whose haversine HaversineDistance gives.
  const double lat1 = 0.6, lng1 = -2.0, lat2 = -0.3, lng2 = 1.2;
  const double h = HaversineDistance(lat1, lat2, lng2 - lng1);
  CHECK(DistanceUnitRadius(lat1, lng1, lat2, lng2) == doctest::Approx(2 * std::asin(std::sqrt(h))));
  // The conventional form of the bearing gives the same angle.
  CHECK(InitialBearing(lat1, lng1, lat2, lng2) ==
        doctest::Approx(std::atan2(std::sin(lng2 - lng1) * std::cos(lat2),
                                   std::cos(lat1) * std::sin(lat2) -
                                       std::sin(lat1) * std::cos(lat2) * std::cos(lng2 - lng1))));
}

TEST_CASE("round up to a power of two") {
  const uint32_t cases[][2] = {
      {0, 1},          {1, 1}, {2, 2}, {3, 4}, {4, 4}, {1025, 2048}, {0x80000000u, 0x80000000u},
      {0x80000001u, 0}};
  for (const auto& c : cases) {
    CAPTURE(c[0]);
    CHECK(RoundUpToPowerOfTwo(c[0]) == c[1]);
  }
}

}  // namespace spherical_math_cases
