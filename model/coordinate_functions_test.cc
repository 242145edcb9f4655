/*
 * Exercises the coordinate helpers through doctest cases: the three metrics and their
 * invalid-coordinate rules, equality, closeness and hashing, text output and keyed archiving, and
 * the comma-separated parser with out-of-range numbers and a non-C numeric locale. Each case
 * builds its own inputs, and kInvalid is the only shared value. The locale subcase puts LC_NUMERIC
 * back when it ends, so later cases run under the locale they started with.
 */
#include "model/coordinate_functions.h"

#include <doctest/doctest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {
// A short name for the invalid coordinate, used both as an input and as an expected result.
const KRVCoordinate kInvalid = kKRVCoordinateInvalid;
}

TEST_CASE("coordinate metrics and their invalid rules") {
  const KRVCoordinate a{0, 0}, b{0, 90};
  // All three metrics share the same invalid rules: both invalid gives 0, and exactly one invalid
  // gives NaN.
  for (auto f :
       {KRVCoordinatesDistance, KRVCoordinatesFastDistanceSquared, KRVCoordinatesInitialBearing}) {
    CHECK(f(kInvalid, kInvalid) == 0);
    CHECK(std::isnan(f(kInvalid, a)));
    // A coordinate with a DBL_MAX latitude counts as invalid, so this is the one-invalid case
    // again.
    CHECK(std::isnan(f(a, {DBL_MAX, 3})));
  }
  // A quarter of the equator: 90 degrees of longitude at latitude 0 is pi / 2 radians times the
  // mean radius, about 10007557 m.
  CHECK(KRVCoordinatesDistance(a, b) == doctest::Approx(std::numbers::pi / 2 * 6371009));
  // Going from (0, 0) to (0, 1) heads due east, which is pi / 2 when 0 is north.
  CHECK(KRVCoordinatesInitialBearing(a, {0, 1}) == doctest::Approx(std::numbers::pi / 2));
  SUBCASE("fast distance takes the short way across the antimeridian") {
    // Two degrees of arc at the equator, about 222390 m.
    const double twoDegrees = 2 * std::numbers::pi / 180 * 6371009;
    // Longitudes 179 and -179 are 358 degrees apart one way and 2 degrees apart across the
    // antimeridian, so the expected value is the 2-degree square.
    CHECK(KRVCoordinatesFastDistanceSquared({0, 179}, {0, -179}) ==
          doctest::Approx(twoDegrees * twoDegrees));
    // Close by, the approximation agrees with the great circle.
    const KRVCoordinate p{48.85, 2.35}, q{48.86, 2.37};
    // The two points are about 2 km apart, and the results must agree to a relative 1e-4.
    CHECK(std::sqrt(KRVCoordinatesFastDistanceSquared(p, q)) ==
          doctest::Approx(KRVCoordinatesDistance(p, q)).epsilon(1e-4));
  }
}

TEST_CASE("coordinate equality closeness and hashing") {
  // The tolerance is 2e-6 degrees: a difference of 1.5e-6 is equal and 3e-6 is not.
  CHECK(KRVCoordinatesAreEqual({10, 20}, {10.0000015, 20}));
  CHECK_FALSE(KRVCoordinatesAreEqual({10, 20}, {10.000003, 20}));
  // Invalid coordinates are all equal to one another, but an invalid and a valid one differ
  // whichever comes first.
  CHECK(KRVCoordinatesAreEqual(kInvalid, {DBL_MAX, 5}));
  CHECK_FALSE(KRVCoordinatesAreEqual(kInvalid, {10, 20}));
  CHECK_FALSE(KRVCoordinatesAreEqual({10, 20}, kInvalid));
  // A tolerance of 0 demands exact equality, and a difference of exactly the tolerance, 0.5 here,
  // still counts as close.
  CHECK(KRVCoordinatesAreClose({1, 2}, {1, 2}, 0));
  CHECK_FALSE(KRVCoordinatesAreClose({1, 2}, {1, 2.0000001}, 0));
  CHECK(KRVCoordinatesAreClose({1, 2}, {1.5, 2.5}, 0.5));
  // Unlike AreEqual, closeness is false for invalid inputs even under a huge tolerance.
  CHECK_FALSE(KRVCoordinatesAreClose(kInvalid, kInvalid, 1000));
  // The expected values fit latitude * 100 * 31 + longitude * 100: {1, 2} gives 3100 + 200 = 3300,
  // and {-1, 0} gives -3100 wrapped into uint64_t.
  CHECK(KRVCoordinateHash({1, 2}) == 3300);
  CHECK(KRVCoordinateHash({-1, 0}) == 0 - uint64_t{3100});
  CHECK(KRVCoordinateHash(kInvalid) == 1);
  // Huge and non-finite values hash without undefined conversions.
  CHECK(KRVCoordinateHash({1e300, 0}) == UINT64_MAX);
  CHECK(KRVCoordinateHash({NAN, 0}) == 0);
  // Between 2^63 and 2^64: the unsigned range above the signed one (1e16 would be past 2^64,
  // where the expected value's own cast is undefined).
  CHECK(KRVCoordinateHash({5e15, 0}) == static_cast<uint64_t>(5e15 * 100 * 31));
}

TEST_CASE("coordinate text and keyed archiving") {
  CHECK(KRVCoordinateToString(kInvalid) == "(invalid coord)");
  CHECK(KRVCoordinateToString({1.5, -2.25}) == "(1.500000, -2.250000)");
  // Writes under the keys "targetLat" and "targetLong" and reads them back.
  platform::Value coder;
  KRVCoordinateEncodeToCoder({12.5, -7.25}, coder, "target");
  const KRVCoordinate back = KRVCoordinateDecodeFromCoder(coder, "target");
  CHECK(back.latitude == 12.5);
  CHECK(back.longitude == -7.25);
  // With only the latitude key present, or with another key prefix, decoding gives the invalid
  // coordinate.
  platform::Value onlyLat;
  onlyLat.set("targetLat", 1.0);
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateDecodeFromCoder(onlyLat, "target")));
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateDecodeFromCoder(coder, "other")));
}

TEST_CASE("coordinates parse from comma separated text") {
  struct Case {
    const char* text;
    bool valid;
    double lat, lng;
  };
  // Accepted: spaces around the parts, an explicit plus sign, an exponent and a leading dot.
  // Rejected: a wrong separator, trailing text, a missing part, empty text, NaN and a third part.
  const Case cases[] = {
      {"1.5,2.5", true, 1.5, 2.5},
      {" -33.86 , 151.2 ", true, -33.86, 151.2},
      {"+1e1,-.5", true, 10, -0.5},
      {"1.5;2.5", false, 0, 0},
      {"1.5,2.5x", false, 0, 0},
      {"1.5", false, 0, 0},
      {"", false, 0, 0},
      {",2", false, 0, 0},
      {"1.5,", false, 0, 0},
      {"nan,1", false, 0, 0},
      {"1,2,3", false, 0, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    const KRVCoordinate r = KRVCoordinateFromCommaSeparatedString(c.text);
    // Validity is checked on every row, but values only on valid rows, because invalid rows hold
    // placeholder zeros.
    CHECK(KRVCoordinateIsInvalid(r) == !c.valid);
    if (c.valid) {
      CHECK(r.latitude == doctest::Approx(c.lat));
      CHECK(r.longitude == doctest::Approx(c.lng));
    }
  }
  SUBCASE("numbers beyond a double's range read as the nearest value") {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string many(400, '0');
    struct Range {
      std::string text;
      double lat;
    } const ranges[] = {
        {"1e400,5", inf},           {"-1e400,5", -inf},
        {"1" + many + ",5", inf},   {"0.5e309,5", inf},
        {"1e-400,5", 0.0},          {"-1e-400,5", -0.0},
        {"0." + many + "1,5", 0.0}, {"123e-99999999999999999999,5", 0.0},
    };
    for (const Range& r : ranges) {
      CAPTURE(r.text);
      const KRVCoordinate c = KRVCoordinateFromCommaSeparatedString(r.text);
      CHECK(c.latitude == r.lat);
      CHECK(std::signbit(c.latitude) == std::signbit(r.lat));
      CHECK(c.longitude == 5);
    }
  }
  SUBCASE("independent of the process locale") {
    // Passing nullptr only queries the locale. The result is copied because a later setlocale call
    // may overwrite the returned string.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Both locales write decimals with a comma, which a locale-bound parser would misread in
    // "1.5,2.5". If neither locale is installed, the subcase checks nothing.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
      const KRVCoordinate r = KRVCoordinateFromCommaSeparatedString("1.5,2.5");
      CHECK(r.latitude == 1.5);
      CHECK(KRVCoordinateToString({1.5, 2.5}) == "(1.500000, 2.500000)");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
  }
}
