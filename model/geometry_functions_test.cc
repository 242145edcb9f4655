/*
 * Checks the public geodesic functions against spherical formulas written independently here, on
 * the default sphere of radius kR. These are the law-of-cosines distance, the atan2 bearing and
 * L'Huilier's triangle area. It also covers the Mercator map square, lengths and signed areas, the
 * on-path and containment tests, and great-circle densification. CoordinatePath hands the
 * path-taking functions nothing but a coordinate list.
 */
#include "model/geometry_functions.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>

namespace {

// The same radius the header gives as the default, so the reference formulas and the functions
// called without a radius measure on one sphere.
constexpr double kR = 6371009.0;
constexpr double kRad = M_PI / 180;

// A path of coordinates only; the length functions are exercised with the real path class.
class CoordinatePath : public KRVGeometryPath {
 public:
  explicit CoordinatePath(std::vector<KRVCoordinate> coords) : coords_(std::move(coords)) {}
  const std::vector<KRVCoordinate>& coords() const override { return coords_; }
  double lengthOfKind(unsigned) const override { return 0; }
  double segmentsForLength(double, unsigned) const override { return 0; }

 private:
  std::vector<KRVCoordinate> coords_;
};

// Independent spherical formulas: law of cosines, the classic bearing, and direct offset
// through 3-D vectors.
double Cosines(KRVCoordinate a, KRVCoordinate b) {
  // c is the cosine of the central angle between the points. Clamping it before acos matters
  // because rounding can push it just past 1 for equal or nearly equal points, and acos would then
  // give NaN.
  const double c = std::sin(a.latitude * kRad) * std::sin(b.latitude * kRad) +
                   std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) *
                       std::cos((b.longitude - a.longitude) * kRad);
  return std::acos(std::clamp(c, -1.0, 1.0)) * kR;
}

double ClassicBearing(KRVCoordinate a, KRVCoordinate b) {
  const double p1 = a.latitude * kRad, p2 = b.latitude * kRad,
               dl = (b.longitude - a.longitude) * kRad;
  const double y = std::sin(dl) * std::cos(p2);
  const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
  // atan2 answers in (-180, 180]; adding 360 before fmod maps the result into [0, 360), for
  // example -90 becomes 270.
  return std::fmod(std::atan2(y, x) / kRad + 360, 360);
}

// Area of a spherical triangle from its side lengths (L'Huilier), radius kR.
double LHuilier(KRVCoordinate a, KRVCoordinate b, KRVCoordinate c) {
  // The side lengths are turned into central angles in radians by dividing by kR, since the
  // formula works on a unit sphere.
  const double x = Cosines(a, b) / kR, y = Cosines(b, c) / kR, z = Cosines(c, a) / kR;
  // s is the semiperimeter of the triangle's angular sides.
  const double s = (x + y + z) / 2;
  const double t =
      std::tan(s / 2) * std::tan((s - x) / 2) * std::tan((s - y) / 2) * std::tan((s - z) / 2);
  // 4 atan(sqrt(t)) is the spherical excess in steradians; multiplying by kR squared turns it into
  // square metres.
  return 4 * std::atan(std::sqrt(t)) * kR * kR;
}

}  // namespace

TEST_CASE("projection onto the map-point square") {
  // Longitude 180 lands exactly on the right edge x = 1 of the square.
  CHECK(KRVProject({0, 180}).x == 1);
  CHECK(KRVProject({0, 180}).y == doctest::Approx(0));
  // At this latitude the projected y reaches the top edge of the square.
  CHECK(KRVProject({85.0511287798066, 0}).y == doctest::Approx(1));
  // Unprojecting does not wrap x: x = 2 gives longitude 360, not 0.
  CHECK(KRVUnproject({2, 0}).longitude == 360);
  CHECK(KRVUnproject({0, 1}).latitude == doctest::Approx(85.0511287798066));
  // With period 2 in x, the short way from 0.9 to -0.9 crosses the seam: 0.1 to the edge plus 0.1
  // beyond it.
  CHECK(KRVMapPointDistance({0.9, 0}, {-0.9, 0}) == doctest::Approx(0.2));
  CHECK(KRVMapPointInterpolate({0.9, 0}, {-0.9, 0}, 0.5).x == doctest::Approx(1));
  // Interpolating across the seam goes the short way. At t = 0.75 that is 0.9 + 0.75 * 0.2 = 1.05,
  // which comes back wrapped to -0.95.
  CHECK(KRVMapPointInterpolate({0.9, 0}, {-0.9, 0}, 0.75).x == doctest::Approx(-0.95));
}

TEST_CASE("geodesic measures agree with independent formulas") {
  // The pairs are antipodes on the equator, a long ocean crossing, a pair straddling the
  // antimeridian, a pair near the pole on opposite meridians, and a pair across the equator.
  const KRVCoordinate pairs[][2] = {{{0, 0}, {0, 180}},
                                    {{51.5, -0.1}, {40.7, -74}},
                                    {{10, 179.5}, {-5, -179}},
                                    {{89.9, 0}, {89.9, 180}},
                                    {{-33.9, 151.2}, {35.7, 139.7}}};
  for (const auto& p : pairs) {
    CAPTURE(p[0].latitude);
    CAPTURE(p[1].longitude);
    CHECK(KRVGeometryDistance(p[0], p[1]) == doctest::Approx(Cosines(p[0], p[1])).epsilon(1e-9));
    CHECK(KRVGeometryDistanceRadius(p[0], p[1], 1) * kR ==
          doctest::Approx(KRVGeometryDistance(p[0], p[1])));
    // This skips only the antipodal first pair, where every direction is a great circle to the
    // other point and no single heading is correct.
    if (!(p[0].latitude == 0 && p[1].longitude == 180)) {
      CHECK(KRVGeometryHeading(p[0], p[1]) == doctest::Approx(ClassicBearing(p[0], p[1])));
    }
    // Interpolating half-way lands at half the distance from each end.
    const KRVCoordinate mid = KRVGeometryInterpolate(p[0], p[1], 0.5);
    const double d = Cosines(p[0], p[1]);
    // This skips the antipodal pair (about 2.0015e7 m), whose half-way point is not unique.
    if (d < 2e7) {
      CHECK(Cosines(p[0], mid) == doctest::Approx(d / 2).epsilon(1e-6));
      CHECK(Cosines(mid, p[1]) == doctest::Approx(d / 2).epsilon(1e-6));
    }
  }
  // Half a great circle: pi * 6371009 = 20015115.07 m.
  CHECK(KRVGeometryDistance({0, 0}, {0, 180}) == doctest::Approx(20015115.07));
  // A due-west heading comes back as 270, already normalised, not -90.
  CHECK(KRVGeometryHeading({0, 0}, {0, -10}) == 270);

  SUBCASE("offset across the antimeridian and over the pole") {
    // 111000 m is about 0.998 degrees of arc, so the point passes 180 and wraps. The expected
    // longitude is 179.9 + 0.998 - 360 = -179.102.
    const KRVCoordinate east = KRVGeometryOffset({0, 179.9}, 111000, 90);
    CHECK(east.longitude == doctest::Approx(-179.9 + 111000 / kR / kRad - 0.2).epsilon(1e-3));
    CHECK(Cosines({0, 179.9}, east) == doctest::Approx(111000));
    // Two degrees north of latitude 89 crosses the pole and lands back at latitude 89 on the
    // opposite meridian.
    const KRVCoordinate over = KRVGeometryOffset({89, 0}, 2 * kRad * kR, 0);
    CHECK(over.latitude == doctest::Approx(89));
    CHECK(std::fabs(over.longitude) == doctest::Approx(180));
    // The reference formulas recover the distance and heading that were put into the offset, for
    // headings in every quadrant.
    for (double heading : {0.0, 45.0, 133.0, 270.0}) {
      const KRVCoordinate to = KRVGeometryOffset({-40, 170}, 1234567, heading);
      CHECK(Cosines({-40, 170}, to) == doctest::Approx(1234567).epsilon(1e-9));
      CHECK(ClassicBearing({-40, 170}, to) == doctest::Approx(heading));
    }
  }
}

TEST_CASE("geodesic lengths and areas") {
  const CoordinatePath one({{1, 1}});
  // A single coordinate has no segments, so its length is 0; a null path counts as having no
  // coordinates.
  CHECK(KRVGeometryLength(&one) == 0);
  CHECK(KRVGeometryLength(nullptr) == 0);
  const CoordinatePath two({{0, 0}, {1, 1}});
  CHECK(KRVGeometryArea(&two) == 0);
  const CoordinatePath path({{0, 0}, {0, 10}, {10, 10}});
  CHECK(KRVGeometryLength(&path) ==
        doctest::Approx(Cosines({0, 0}, {0, 10}) + Cosines({0, 10}, {10, 10})));

  // Triangle areas against L'Huilier, counter-clockwise (east, then north) positive.
  const KRVCoordinate a{0, 0}, b{0, 10}, c{10, 0};
  const CoordinatePath ccw({a, b, c});
  CHECK(KRVGeometrySignedArea(&ccw) == doctest::Approx(LHuilier(a, b, c)));
  const CoordinatePath cw({a, c, b});
  CHECK(KRVGeometrySignedArea(&cw) == doctest::Approx(-LHuilier(a, b, c)));
  CHECK(KRVGeometryAreaRadius(&ccw, 1) * kR * kR == doctest::Approx(LHuilier(a, b, c)));
  // Across the antimeridian.
  const KRVCoordinate d{-5, 175}, e{-5, -175}, f{5, 180};
  const CoordinatePath seam({d, e, f});
  CHECK(KRVGeometryArea(&seam) == doctest::Approx(LHuilier(d, e, f)));
  // The cap north of latitude 60 (a loop around the pole): 2 pi R^2 (1 - sin 60), closely
  // approached by great-circle edges one degree long.
  std::vector<KRVCoordinate> cap;
  // The loop is 360 vertices a degree apart with no repeated first vertex, so the area function
  // closes it itself. The loose epsilon absorbs the difference between the circle of latitude and
  // the great-circle edges.
  for (int lng = -180; lng < 180; ++lng) cap.push_back({60, double(lng)});
  const CoordinatePath capPath(cap);
  CHECK(KRVGeometryArea(&capPath) ==
        doctest::Approx(2 * M_PI * kR * kR * (1 - std::sin(60 * kRad))).epsilon(1e-4));
}

TEST_CASE("location on path and containment") {
  SUBCASE("vertices and tolerance") {
    const CoordinatePath line({{0, 0}, {0, 0.09}});  // about 10 km
    for (bool geodesic : {true, false}) {
      CHECK(KRVGeometryIsLocationOnPath({0, 0.09}, &line, geodesic));
      // The points lie 0.05 m and 0.5 m off the middle of the segment, so the default tolerance
      // falls between these two distances in both modes.
      const KRVCoordinate near = KRVGeometryOffset({0, 0.045}, 0.05, 0);
      const KRVCoordinate far = KRVGeometryOffset({0, 0.045}, 0.5, 0);
      CHECK(KRVGeometryIsLocationOnPath(near, &line, geodesic));
      CHECK_FALSE(KRVGeometryIsLocationOnPath(far, &line, geodesic));
      // This point lies on the line's extension beyond its end, which does not count as being on
      // the path.
      CHECK_FALSE(KRVGeometryIsLocationOnPath({0, 0.2}, &line, geodesic));
    }
    const CoordinatePath point({{1, 1}});
    // With a one-vertex path an exact hit passes at tolerance 1 but fails at tolerance 0.
    CHECK(KRVGeometryIsLocationOnPathTolerance({1, 1}, &point, true, 1));
    CHECK_FALSE(KRVGeometryIsLocationOnPathTolerance({1, 1}, &point, true, 0));
    CHECK_FALSE(KRVGeometryIsLocationOnPath({0, 0}, nullptr, true));
  }
  SUBCASE("a rhumb path across the antimeridian") {
    // The rhumb segment takes the short two-degree way over 180, not the 358-degree way through
    // longitude 0.
    const CoordinatePath seam({{10, 179}, {10, -179}});
    CHECK(KRVGeometryIsLocationOnPathTolerance({10, 180}, &seam, false, 1));
    CHECK_FALSE(KRVGeometryIsLocationOnPathTolerance({10, 0}, &seam, false, 1));
  }
  SUBCASE("containment") {
    const CoordinatePath triangle({{0, 0}, {0, 10}, {10, 5}});
    for (bool geodesic : {true, false}) {
      CHECK(KRVGeometryContainsLocation({3, 5}, &triangle, geodesic));
      // A vertex of the polygon counts as contained in both modes.
      CHECK(KRVGeometryContainsLocation({0, 10}, &triangle, geodesic));
      CHECK_FALSE(KRVGeometryContainsLocation({-3, 5}, &triangle, geodesic));
      CHECK_FALSE(KRVGeometryContainsLocation({3, 20}, &triangle, geodesic));
    }
    CHECK_FALSE(KRVGeometryContainsLocation({0, 0}, nullptr, true));
    // A box straddling the antimeridian: points near 180 are inside it, and longitude 0 is
    // outside.
    const CoordinatePath seam({{-5, 175}, {-5, -175}, {5, -175}, {5, 175}});
    CHECK(KRVGeometryContainsLocation({0, 180}, &seam, true));
    CHECK(KRVGeometryContainsLocation({0, -178}, &seam, false));
    CHECK_FALSE(KRVGeometryContainsLocation({0, 0}, &seam, true));
  }
}

TEST_CASE("geodesic densification") {
  std::vector<KRVCoordinate> out;
  // At the pole the start longitude means nothing; the great circle to (80, 10) runs down meridian
  // 10, so the one intermediate point lies on it.
  KRVGeodesicInterpolate(&out, {90, 0}, {80, 10}, 100);
  REQUIRE(out.size() == 1);
  CHECK(out[0].latitude == doctest::Approx(89));
  CHECK(out[0].longitude == 10);
  out.clear();
  // A segment of 0.001 degree, about 111 m, needs no intermediate point at this tolerance.
  KRVGeodesicInterpolate(&out, {10, 0}, {10.001, 0}, 100);
  CHECK(out.empty());
  // Even for antipodal ends the points keep to the equator and run eastward in order.
  KRVGeodesicInterpolate(&out, {0, 0}, {0, 180}, 100);
  REQUIRE(out.size() > 10);
  for (size_t i = 0; i < out.size(); ++i) {
    CHECK(out[i].latitude == doctest::Approx(0).epsilon(1e-9));
    CHECK(out[i].longitude > 0);
    if (i > 0) CHECK(out[i].longitude > out[i - 1].longitude);
  }
  SUBCASE("points lie on the great circle") {
    std::vector<KRVCoordinate> arc;
    const KRVCoordinate a{40, -100}, b{50, 20};
    KRVGeodesicInterpolate(&arc, a, b, 100);
    REQUIRE_FALSE(arc.empty());
    for (const KRVCoordinate& p : arc) {
      // A point on the minor arc splits the arc, so its distances to the two ends add up to the
      // whole.
      CHECK(Cosines(a, p) + Cosines(p, b) == doctest::Approx(Cosines(a, b)).epsilon(1e-9));
    }
  }
  SUBCASE("invalid tolerances and coordinates append nothing") {
    std::vector<KRVCoordinate> none;
    // 1e-300 is positive and finite but would need more than a million points, so it appends
    // nothing, like the invalid values.
    for (double t : {0.0, -1.0, double(NAN), double(INFINITY), 1e-300})
      KRVGeodesicInterpolate(&none, {0, 0}, {10, 10}, t);
    KRVGeodesicInterpolate(&none, {NAN, 0}, {10, 10}, 100);
    KRVGeodesicInterpolate(&none, {0, 0}, {10, INFINITY}, 100);
    CHECK(none.empty());
  }
}
