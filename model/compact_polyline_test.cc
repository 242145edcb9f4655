/*
 * Checks decoding against hand-made arrays whose second longitude step crosses the antimeridian,
 * the nullopt cases for empty or mismatched arrays, a latitude sum past INT32_MAX, and an
 * encode-then-decode round trip that drops a repeated vertex and keeps 10^-5 degree precision.
 */
#include "model/compact_polyline.h"

#include <doctest/doctest.h>

#include <cmath>

using krvcore::model::DecodeCompactPolyline;
using krvcore::model::EncodeCompactPolyline;
using krvcore::model::Point2D;

TEST_CASE("compact polylines decode with the antimeridian fold and encode back") {
  // Running sums: latitude 100 then 105, i.e. 1e-5 and 1.05e-5 degrees; longitude 1799999990, then
  // 1800000010, which folds to -1799999990.
  const auto coords = DecodeCompactPolyline({100, 5}, {1799999990, 20});
  REQUIRE(coords);
  REQUIRE(coords->size() == 2);
  CHECK((*coords)[0].latitude == doctest::Approx(1e-5));
  CHECK((*coords)[0].longitude == doctest::Approx(179.999999));
  CHECK((*coords)[1].latitude == doctest::Approx(1.05e-5));
  CHECK((*coords)[1].longitude == doctest::Approx(-179.999999));

  // Empty arrays, arrays of unequal length and an empty point list are each refused.
  CHECK_FALSE(DecodeCompactPolyline({}, {}));
  CHECK_FALSE(DecodeCompactPolyline({1, 2}, {1}));
  CHECK_FALSE(EncodeCompactPolyline({}));
  // Latitude sums wrap in 32 bits instead of overflowing.
  CHECK(DecodeCompactPolyline({2147483647, 10}, {0, 0}));

  SUBCASE("round trip at 10^-5 degrees, across the antimeridian") {
    const std::vector<KRVCoordinate> in{
        {51.47879, 179.99}, {51.4788, -179.98}, {51.4788, -179.98}, {-33.86785, 151.20732}};
    std::vector<Point2D> points;
    for (const KRVCoordinate& c : in) points.push_back(Point2D::MakeWithCoordinate(c));
    const auto arrays = EncodeCompactPolyline(points);
    REQUIRE(arrays);
    CHECK(arrays->latitudeE7DiffArray.size() == 3);  // the repeated vertex is dropped
    // The step over the antimeridian is the short one.
    CHECK(arrays->longitudeE7DiffArray[1] == 300000);
    const auto out =
        DecodeCompactPolyline(arrays->latitudeE7DiffArray, arrays->longitudeE7DiffArray);
    REQUIRE(out);
    REQUIRE(out->size() == 3);
    const KRVCoordinate expected[] = {in[0], in[1], in[3]};
    for (size_t i = 0; i < 3; ++i) {
      // Inputs have at most five decimals, so only floating-point scaling separates them from the
      // output. The relative epsilon allows for that.
      CHECK((*out)[i].latitude == doctest::Approx(expected[i].latitude).epsilon(1e-7));
      CHECK((*out)[i].longitude == doctest::Approx(expected[i].longitude).epsilon(1e-7));
      // Every value is a whole number of 10^-5 degrees.
      const double e5 = (*out)[i].latitude * 1e5;
      CHECK(std::abs(e5 - std::round(e5)) < 1e-6);
    }
  }
}
