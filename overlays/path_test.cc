/*
 * Checks KRVPath and KRVMutablePath through their public calls. The cases cover encoded-text round
 * trips and malformed text, lengths and segment positions across the antimeridian, and cache
 * clearing and padding on mutation. They also cover circle rings, bounds and rectangle rings.
 * Expected great-circle distances come from Cosines, a law-of-cosines formula kept apart from the
 * haversine used by the length code.
 */
#include "overlays/path.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>

#include "mapview/coordinate_bounds.h"
#include "model/geometry_functions.h"
#include "platform/location/location_coordinate.h"

namespace {

// Same radius as the length code, so expected and computed lengths agree in metres.
constexpr double kR = 6371009.0;
constexpr double kRad = M_PI / 180;

// Great-circle distance by the spherical law of cosines, independent of the library's haversine.
double Cosines(KRVCoordinate a, KRVCoordinate b) {
  // The cosine is clamped before acos because rounding can push it slightly past ±1.
  const double c = std::sin(a.latitude * kRad) * std::sin(b.latitude * kRad) +
                   std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) *
                       std::cos((b.longitude - a.longitude) * kRad);
  return std::acos(std::clamp(c, -1.0, 1.0)) * kR;
}

}  // namespace

TEST_CASE("encoded paths") {
  auto one = KRVMutablePath::path();
  one->addLatitude(-0.00002, 0.00001);
  // -0.00002 is -2 units, which zigzags to 3 and encodes as 'B'; 0.00001 is 1 unit, which zigzags
  // to 2 and encodes as 'A'.
  CHECK(one->encodedPath() == "BA");
  auto back = KRVPath::pathFromEncodedPath("BA");
  REQUIRE(back);
  REQUIRE(back->count() == 1);
  CHECK(back->coordinateAtIndex(0).latitude == doctest::Approx(-0.00002));
  CHECK(back->coordinateAtIndex(0).longitude == doctest::Approx(0.00001));

  auto far = KRVMutablePath::path();
  far->addLatitude(38.5, -120.2);
  far->addLatitude(40.7, -120.95);
  far->addLatitude(43.252, -126.453);
  const std::string text = far->encodedPath();
  CHECK(text == "_p~iF~ps|U_ulLnnqC_mqNvxq`@");
  auto decoded = KRVMutablePath::pathFromEncodedPath(text);
  REQUIRE(decoded);
  REQUIRE(decoded->count() == 3);
  // Vertices after the first are stored as deltas, so the third vertex checks that the deltas sum
  // back.
  CHECK(decoded->coordinateAtIndex(2).latitude == doctest::Approx(43.252));
  CHECK(decoded->coordinateAtIndex(2).longitude == doctest::Approx(-126.453));

  // Empty text gives a non-null empty path, and an empty path gives empty text.
  CHECK(KRVPath::pathFromEncodedPath("")->count() == 0);
  CHECK(KRVPath::path()->encodedPath().empty());
  CHECK_FALSE(KRVPath::pathFromEncodedPath("_p~iF"));    // latitude without longitude
  CHECK_FALSE(KRVPath::pathFromEncodedPath("_p~iF~p"));  // ends inside a number
  // A number longer than seven characters decodes to something without reading past the text.
  CHECK(KRVPath::pathFromEncodedPath("~~~~~~~~~~?A"));
  SUBCASE("characters outside ASCII count as UTF-16 code units") {
    struct Case {
      const char* text;
      double lat, lng;
    } const cases[] = {
        // U+00E9 is one unit (233): 1 + 169 - 32 = 138, so 69 units of latitude.
        {"\u00e9??", 0.00069, 0},
        // U+1F600 is the two units D83D DE00: 1 + 55293 + 56768 * 32 - 1024 = 1870846.
        {"\U0001F600??", 0.00001 * 935423, 0},
    };
    for (const Case& c : cases) {
      CAPTURE(c.text);
      auto path = KRVPath::pathFromEncodedPath(c.text);
      REQUIRE(path);
      REQUIRE(path->count() == 1);
      CHECK(path->coordinateAtIndex(0).latitude == doctest::Approx(c.lat));
      CHECK(path->coordinateAtIndex(0).longitude == doctest::Approx(c.lng));
    }
  }
}

TEST_CASE("path lengths and segments") {
  auto path = KRVMutablePath::path();
  // An empty path's cache holds {0}, so both queries give 0.
  CHECK(path->lengthOfKind(KRVPathLengthGeodesic) == 0);
  CHECK(path->segmentsForLength(10, KRVPathLengthGeodesic) == 0);
  path->addLatitude(0, 179);
  // A single vertex gives one entry of 0.
  CHECK(path->lengthOfKind(KRVPathLengthRhumb) == 0);
  path->addLatitude(0, -179);
  // The two vertices are 2° apart across the antimeridian; geodesic and rhumb lengths both take
  // that short way, and the projected length is expected to be 2.0/180.
  const double expected = 2 * kRad * kR;
  CHECK(path->lengthOfKind(KRVPathLengthGeodesic) == doctest::Approx(expected));
  CHECK(path->lengthOfKind(KRVPathLengthRhumb) == doctest::Approx(expected));
  CHECK(path->lengthOfKind(KRVPathLengthProjected) == doctest::Approx(2.0 / 180));
  // Kind 3 is outside 0 to 2 and answers 0.
  CHECK(path->lengthOfKind(3) == 0);

  path->addLatitude(10, -179);
  // The new vertex cleared the cache, so this call recomputes three entries.
  const auto& c = path->cummulativeLengthsOfKind(KRVPathLengthGeodesic);
  REQUIRE(c.size() == 3);
  CHECK(c[2] - c[1] == doctest::Approx(Cosines({0, -179}, {10, -179})));
  // A length exactly at a vertex gives that vertex's index, and half the first segment gives 0.5.
  CHECK(path->segmentsForLength(c[1], KRVPathLengthGeodesic) == doctest::Approx(1));
  CHECK(path->segmentsForLength(c[1] / 2, KRVPathLengthGeodesic) == doctest::Approx(0.5));
  // Beyond the total gives the last vertex index, and a negative length gives 0.
  CHECK(path->segmentsForLength(1e12, KRVPathLengthGeodesic) == 2);
  CHECK(path->segmentsForLength(-1, KRVPathLengthGeodesic) == 0);

  SUBCASE("mutations clear the cache") {
    const double before = path->lengthOfKind(KRVPathLengthGeodesic);
    // Index 9 is past the three vertices, so nothing changes and the cached length stands; adding
    // a vertex clears the cache and the length grows.
    path->removeCoordinateAtIndex(9);
    CHECK(path->lengthOfKind(KRVPathLengthGeodesic) == before);
    path->addLatitude(20, -179);
    CHECK(path->lengthOfKind(KRVPathLengthGeodesic) > before);
  }
  SUBCASE("padding") {
    auto empty = KRVMutablePath::path();
    // Indices 0 to 2 are padded with (0, 0), and index 3 takes the coordinate.
    empty->replaceCoordinateAtIndex(3, {1, 1});
    CHECK(empty->count() == 4);
    CHECK(empty->coordinateAtIndex(2).latitude == 0);
    CHECK(empty->coordinateAtIndex(3).latitude == 1);
    // A far index would exhaust memory: refused, path unchanged.
    empty->insertCoordinate({2, 2}, size_t{1} << 40);
    // insertCoordinate passes an index past the end to replaceCoordinateAtIndex, whose
    // kMaxPaddedCount limit leaves the count at 4.
    CHECK(empty->count() == 4);
    // Past the end answers the location framework's invalid coordinate, as callers test for.
    const KRVCoordinate past = empty->coordinateAtIndex(4);
    CHECK(past.latitude == platform::kLocationCoordinate2DInvalid.latitude);
    CHECK(past.longitude == platform::kLocationCoordinate2DInvalid.longitude);
  }
}

TEST_CASE("circle paths") {
  struct Case {
    double radius;
    size_t count;
  };
  // Radius 0 is raised to the 0.03·cos(latitude) minimum, and 2000000 and 4000000 sit exactly on
  // the thresholds, so they take the larger vertex counts.
  for (const Case& c : {Case{0, 48}, Case{1000, 48}, Case{2000000, 96}, Case{4000000, 192}}) {
    auto circle = KRVPath::circlePathWithCenter({10, 20}, c.radius);
    REQUIRE(circle);
    CHECK(circle->count() == c.count);
    const double r = std::max(c.radius, 0.03 * std::cos(10 * kRad));
    for (const KRVCoordinate& v : circle->coords()) {
      // Every vertex must lie at the effective radius to a relative tolerance of 1e-6.
      CHECK(KRVGeometryDistance({10, 20}, v) == doctest::Approx(r).epsilon(1e-6));
    }
  }
  // A 50 km ring centred 0.1° west of the antimeridian crosses it, so wrapped vertices must show
  // both signs while staying within ±180.
  auto seam = KRVPath::circlePathWithCenter({0, 179.9}, 50000);
  bool east = false, west = false;
  for (const KRVCoordinate& v : seam->coords()) {
    CHECK(std::fabs(v.longitude) <= 180);
    east = east || v.longitude > 0;
    west = west || v.longitude < 0;
  }
  CHECK((east && west));
  // A negative radius and latitude 91 are refused.
  CHECK_FALSE(KRVPath::circlePathWithCenter({0, 0}, -1));
  CHECK_FALSE(KRVPath::circlePathWithCenter({91, 0}, 10));
}

TEST_CASE("path bounds and rectangle paths") {
  auto seam = KRVMutablePath::path();
  seam->addLatitude(0, 179);
  seam->addLatitude(2, -179);
  auto box = seam->bounds();
  REQUIRE(box);
  // The short way across the antimeridian, not 358 degrees the long way.
  CHECK(box->southWest() == platform::LocationCoordinate2D{0, 179});
  CHECK(box->northEast() == platform::LocationCoordinate2D{2, -179});
  // The box crosses the antimeridian, so its rectangle is split.
  CHECK(box->rectangle().isSplit());
  // An empty path has nothing to bound, so its box is invalid.
  CHECK_FALSE(KRVPath::path()->bounds()->isValid());

  // Counter-clockwise from the south-east corner, not closed.
  auto ring = KRVPath::rectanglePathWithBounds(*box);
  REQUIRE(ring);
  // South-east, north-east, north-west, south-west of the split box: longitude -179 is its east
  // edge and 179 its west edge.
  const std::vector<std::pair<double, double>> corners = {{0, -179}, {2, -179}, {2, 179}, {0, 179}};
  REQUIRE(ring->count() == corners.size());
  for (size_t i = 0; i < corners.size(); ++i) {
    CHECK(ring->coordinateAtIndex(i).latitude == corners[i].first);
    CHECK(ring->coordinateAtIndex(i).longitude == corners[i].second);
  }
  // The ring's own bounds give the box back.
  CHECK(*ring->bounds() == *box);

  // Default bounds and bounds reaching latitude 91 are both invalid and give no ring.
  CHECK_FALSE(KRVPath::rectanglePathWithBounds(KRVCoordinateBounds()));
  CHECK_FALSE(KRVPath::rectanglePathWithBounds(KRVCoordinateBounds(
      platform::LocationCoordinate2D{0, 0}, platform::LocationCoordinate2D{91, 1})));
}
