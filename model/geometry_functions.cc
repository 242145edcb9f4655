/*
 * Spherical and Mercator geometry on latitude/longitude coordinates in degrees. It covers map
 * projection, distance, length, area, bearing, offset, interpolation and cross-track distance,
 * plus point-on-path and point-in-polygon tests, geodesic densification and a style-span walk.
 * Public functions convert degrees to radians and work through the spherical math helpers. They
 * scale unit results by kEarthRadius, by its square for areas, or by a radius the caller gives.
 * Longitudes are taken relative to a segment's start after WrapRadians, which handles the
 * antimeridian.
 */
#include "model/geometry_functions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "model/model_constants.h"
#include "model/spherical_math.h"

using krvcore::math::DistanceUnitRadius;
using krvcore::math::HaversineDistance;
using krvcore::math::InitialBearing;
using krvcore::model::kDegreesPerRadian;
using krvcore::model::kRadiansPerDegree;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEarthRadius = 6371009.0;
// The square of kEarthRadius (6371009² = 40589755678081), used to scale unit-sphere areas.
constexpr double kEarthRadius2 = 40589755678081.0;
// Indexed by the latitude band from the step lambda in KRVGeodesicInterpolate and scaled there by
// sqrt(tolerance / 100), so a tolerance of 400 doubles every step. The last entry is the smallest,
// and the point-count guard relies on that.
constexpr double kGeodesicStep100[16] = {0.0349, 0.0248, 0.0201, 0.0172, 0.0151, 0.0135,
                                         0.0122, 0.0110, 0.0099, 0.0089, 0.0079, 0.0069,
                                         0.0059, 0.0046, 0.0029, 0.0025};
// Beyond this many points a densified segment is refused rather than exhausting memory.
constexpr double kMaxGeodesicPoints = 1e6;
// Steps of the style-span walk; a pattern finer than this over its path is cut off there.
constexpr size_t kMaxStyleSpanSteps = 1000000;

// A null path reads as an empty one, so every path function below gives its empty-path result for
// it.
const std::vector<KRVCoordinate>& Coords(const KRVGeometryPath* path) {
  static const std::vector<KRVCoordinate> kEmpty;
  return path == nullptr ? kEmpty : path->coords();
}

// Brings an angle into [-pi, pi); the inner fmod can be negative, so 2pi is added and fmod is
// taken again. Example: 3pi/2 becomes pi/2 after both fmods, then -pi/2.
double WrapRadians(double v) {
  if (v < -kPi || v >= kPi) v = std::fmod(std::fmod(v + kPi, 2 * kPi) + 2 * kPi, 2 * kPi) - kPi;
  return v;
}

// The same wrap in degrees: 190 goes to 370, then 10, then 10 again, then -170.
double WrapDegrees(double v) {
  if (v < -180 || v >= 180) v = std::fmod(std::fmod(v + 180, 360.0) + 360, 360.0) - 180;
  return v;
}

double MercatorRadians(double lat) { return std::log(std::tan(lat * 0.5 + kPi / 4)); }

// sin(theta_C - theta_B) from A, from the bearing vectors of B and C; 1 when degenerate.
double BearingDifferenceSine(double lat1, double lng1, double latB, double lngB, double latC,
                             double lngC) {
  // (x, y) are the two atan2 arguments of the initial bearing from A. y is the east part
  // sin(dlng)cos(lat). x is the north part cos(lat1)sin(lat) - sin(lat1)cos(lat)cos(dlng),
  // rewritten as sin(lat - lat1) plus a haversine term. Their cross product over the lengths is
  // the sine of the angle between the bearings.
  const auto vec = [&](double lat, double lng, double* x, double* y) {
    const double s = std::sin((lng - lng1) * 0.5);
    *y = std::sin(lng - lng1) * std::cos(lat);
    *x = std::sin(lat - lat1) + 2 * std::sin(lat1) * std::cos(lat) * s * s;
  };
  double xB, yB, xC, yC;
  vec(latB, lngB, &xB, &yB);
  vec(latC, lngC, &xC, &yC);
  const double len2 = (xC * xC + yC * yC) * (xB * xB + yB * yB);
  if (len2 <= 0) return 1;
  return (xB * yC - yB * xC) / std::sqrt(len2);
}

// One edge of a point-in-polygon count, with longitudes relative to the edge start. It returns
// true when the point lies within the edge's longitude span and on or north of the edge, the edge
// being a great-circle arc or a straight Mercator line.
bool Crosses(double lat1, double lat2, double lng2, double lat3, double lng3, bool geodesic) {
  // The span is half-open: 0 <= lng3 < lng2 for an eastward edge and lng2 <= lng3 < 0 for a
  // westward one, so a vertex shared by two edges is counted once.
  if ((lng3 >= 0 && lng3 >= lng2) || (lng3 < 0 && lng3 < lng2)) return false;
  if (lat3 <= -kPi / 2) return false;
  if (lat1 <= -kPi / 2 || lat2 <= -kPi / 2 || lat1 >= kPi / 2 || lat2 >= kPi / 2) return false;
  // An edge whose end is exactly half a turn away in longitude is never counted.
  if (lng2 <= -kPi) return false;
  const double linear = (lat1 * (lng2 - lng3) + lat2 * lng3) / lng2;
  // Shortcuts against the straight lat/lng chord settle clear cases without the curve formulas.
  if (lat1 >= 0 && lat2 >= 0 && lat3 < linear) return false;
  if (lat3 >= kPi / 2 || (lat1 <= 0 && lat2 <= 0 && lat3 >= linear)) return true;
  if (geodesic) {
    // Compares the point with the latitude that the great circle through both ends has at lng3.
    return std::tan(lat3) >=
           (std::tan(lat1) * std::sin(lng2 - lng3) + std::tan(lat2) * std::sin(lng3)) /
               std::sin(lng2);
  }
  // Rhumb edges are straight in Mercator y, so y is interpolated linearly in longitude.
  return MercatorRadians(lat3) >=
         (MercatorRadians(lat1) * (lng2 - lng3) + MercatorRadians(lat2) * lng3) / lng2;
}

bool Finite(KRVCoordinate c) { return std::isfinite(c.latitude) && std::isfinite(c.longitude); }

}  // namespace

KRVMapPoint KRVProject(KRVCoordinate c) {
  return {KRVMercatorX(c.longitude), KRVMercatorY(c.latitude)};
}

KRVCoordinate KRVUnproject(KRVMapPoint p) {
  return {KRVInvMercatorLatitude(p.y), KRVInvMercatorLongitude(p.x)};
}

KRVMapPoint KRVMapPointInterpolate(KRVMapPoint a, KRVMapPoint b, double t) {
  const double y = a.y * (1 - t) + b.y * t;
  if (std::fabs(a.x - b.x) <= 1) return {a.x * (1 - t) + b.x * t, y};
  double ax = a.x, bx = b.x;
  if (ax < bx) {
    ax += 2;
  } else {
    bx += 2;
  }
  double x = ax * (1 - t) + bx * t;
  if (x > 1) x -= 2;
  return {x, y};
}

double KRVMapPointDistance(KRVMapPoint a, KRVMapPoint b) {
  double dx = a.x - b.x;
  const double dy = a.y - b.y;
  // Same wrap: x values of 0.9 and -0.9 are 0.2 apart, not 1.8.
  if (dx * dx > 1) dx = 2 - std::fabs(dx);
  return std::sqrt(dx * dx + dy * dy);
}

// Multiplying by 1/180 maps [-180, 180) degrees onto [-1, 1).
double KRVMercatorX(double longitude) { return longitude * 0.005555555555555556; }
// Dividing by pi gives y the same scale as x.
double KRVMercatorY(double latitude) { return MercatorRadians(latitude * kRadiansPerDegree) / kPi; }
double KRVInvMercatorLongitude(double x) { return 180 * x; }
double KRVInvMercatorLatitude(double y) {
  return (2 * std::atan(std::exp(kPi * y)) - kPi / 2) * kDegreesPerRadian;
}

double KRVGeometryDistanceUnit(KRVCoordinate a, KRVCoordinate b) {
  return DistanceUnitRadius(a.latitude * kRadiansPerDegree, a.longitude * kRadiansPerDegree,
                            b.latitude * kRadiansPerDegree, b.longitude * kRadiansPerDegree);
}

double KRVGeometryDistance(KRVCoordinate from, KRVCoordinate to) {
  return KRVGeometryDistanceUnit(from, to) * kEarthRadius;
}

double KRVGeometryDistanceRadius(KRVCoordinate from, KRVCoordinate to, double radius) {
  return KRVGeometryDistanceUnit(from, to) * radius;
}

double KRVGeometryLengthUnit(const std::vector<KRVCoordinate>& coords) {
  double sum = 0;
  for (size_t i = 1; i < coords.size(); ++i)
    sum += KRVGeometryDistanceUnit(coords[i - 1], coords[i]);
  return sum;
}

double KRVGeometryLength(const KRVGeometryPath* path) {
  return KRVGeometryLengthUnit(Coords(path)) * kEarthRadius;
}

double KRVGeometryLengthRadius(const KRVGeometryPath* path, double radius) {
  return KRVGeometryLengthUnit(Coords(path)) * radius;
}

// Sums, per edge from the last vertex round to the first, 2 atan2(p sin dLng, 1 + p cos dLng),
// where p is the product of the tangents of half the colatitudes. Reversing the order flips the
// sign. Fewer than three vertices give 0.
double KRVGeometryAreaSignedUnit(const std::vector<KRVCoordinate>& coords) {
  if (coords.size() < 3) return 0;
  double tPrev = std::tan((kPi / 2 - coords.back().latitude * kRadiansPerDegree) / 2);
  double lngPrev = coords.back().longitude * kRadiansPerDegree;
  double total = 0;
  for (const KRVCoordinate& c : coords) {
    const double t = std::tan((kPi / 2 - c.latitude * kRadiansPerDegree) / 2);
    const double lng = c.longitude * kRadiansPerDegree;
    const double dLng = lng - lngPrev;
    const double p = tPrev * t;
    total += 2 * std::atan2(p * std::sin(dLng), 1 + p * std::cos(dLng));
    tPrev = t;
    lngPrev = lng;
  }
  return total;
}

double KRVGeometrySignedArea(const KRVGeometryPath* path) {
  return KRVGeometryAreaSignedUnit(Coords(path)) * kEarthRadius2;
}

double KRVGeometrySignedAreaRadius(const KRVGeometryPath* path, double radius) {
  return KRVGeometryAreaSignedUnit(Coords(path)) * radius * radius;
}

double KRVGeometryArea(const KRVGeometryPath* path) {
  return std::fabs(KRVGeometrySignedArea(path));
}

double KRVGeometryAreaRadius(const KRVGeometryPath* path, double radius) {
  return std::fabs(KRVGeometryAreaSignedUnit(Coords(path)) * radius * radius);
}

double KRVGeometryBearing(KRVCoordinate from, KRVCoordinate to) {
  return InitialBearing(from.latitude * kRadiansPerDegree, from.longitude * kRadiansPerDegree,
                        to.latitude * kRadiansPerDegree, to.longitude * kRadiansPerDegree);
}

double KRVGeometryHeading(KRVCoordinate from, KRVCoordinate to) {
  double h = KRVGeometryBearing(from, to) * kDegreesPerRadian;
  // Normalised into [0, 360), so -90 becomes 270.
  if (h < 0 || h >= 360) h = std::fmod(std::fmod(h, 360.0) + 360, 360.0);
  return h;
}

KRVCoordinate KRVGeometryOffsetUnit(KRVCoordinate from, double d, double heading) {
  const double h = heading * kRadiansPerDegree;
  const double lat1 = from.latitude * kRadiansPerDegree;
  const double lng1 = from.longitude * kRadiansPerDegree;
  // The destination after an angle d along heading h. Only the longitude is wrapped; the latitude
  // comes from asin and stays within [-90, 90].
  const double sinLat2 = std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(h);
  const double lat2 = std::asin(sinLat2);
  const double lng2 = lng1 + std::atan2(std::sin(h) * std::sin(d) * std::cos(lat1),
                                        std::cos(d) - std::sin(lat1) * sinLat2);
  return {lat2 * kDegreesPerRadian, WrapDegrees(lng2 * kDegreesPerRadian)};
}

KRVCoordinate KRVGeometryOffset(KRVCoordinate from, double distance, double heading) {
  return KRVGeometryOffsetUnit(from, distance / kEarthRadius, heading);
}

KRVCoordinate KRVGeometryOffsetRadius(KRVCoordinate from, double distance, double heading,
                                      double radius) {
  return KRVGeometryOffsetUnit(from, distance / radius, heading);
}

KRVCoordinate KRVGeometryInterpolate(KRVCoordinate from, KRVCoordinate to, double fraction) {
  // Goes the given fraction of the distance along the initial heading, so the result stays on the
  // great circle; fractions outside [0, 1] extrapolate.
  const double d = KRVGeometryDistanceUnit(from, to) * fraction;
  return KRVGeometryOffsetUnit(from, d, KRVGeometryHeading(from, to));
}

double KRVCrossTrackDistanceUnit(KRVCoordinate a, KRVCoordinate b, KRVCoordinate p) {
  const double lat1 = a.latitude * kRadiansPerDegree, lng1 = a.longitude * kRadiansPerDegree;
  const double latB = b.latitude * kRadiansPerDegree, lngB = b.longitude * kRadiansPerDegree;
  const double latP = p.latitude * kRadiansPerDegree, lngP = p.longitude * kRadiansPerDegree;
  const double h = HaversineDistance(lat1, latP, lngP - lng1);
  // Taking h as the haversine sin²(d/2), as the tolerance test below does, 2 sqrt(h(1 - h)) is sin
  // d. Multiplied by the bearing-difference sine, it gives the sine of the signed cross-track
  // angle.
  const double sinD = 2 * std::sqrt(h * (1 - h));
  return std::asin(sinD * BearingDifferenceSine(lat1, lng1, latB, lngB, latP, lngP));
}

double KRVCrossTrackDistance(KRVCoordinate a, KRVCoordinate b, KRVCoordinate p) {
  return KRVCrossTrackDistanceUnit(a, b, p) * kEarthRadius;
}

bool KRVIntersects(KRVCoordinate a, KRVCoordinate b, KRVCoordinate p, bool geodesic) {
  const double lng1 = a.longitude * kRadiansPerDegree;
  return Crosses(a.latitude * kRadiansPerDegree, b.latitude * kRadiansPerDegree,
                 WrapRadians(b.longitude * kRadiansPerDegree - lng1),
                 p.latitude * kRadiansPerDegree,
                 WrapRadians(p.longitude * kRadiansPerDegree - lng1), geodesic);
}

bool KRVGeometryIsLocationOnPath(KRVCoordinate point, const KRVGeometryPath* path, bool geodesic) {
  // The default tolerance is 0.1 in the length unit of kEarthRadius.
  return KRVGeometryIsLocationOnPathTolerance(point, path, geodesic, 0.1);
}

bool KRVGeometryIsLocationOnPathTolerance(KRVCoordinate point, const KRVGeometryPath* path,
                                          bool geodesic, double tolerance) {
  const std::vector<KRVCoordinate>& coords = Coords(path);
  if (coords.empty()) return false;
  // tau is the tolerance as an angle and H is its haversine, so the checks compare haversines
  // directly.
  const double tau = tolerance / kEarthRadius;
  const double hs = std::sin(tau / 2);
  const double H = hs * hs;
  const double latP = point.latitude * kRadiansPerDegree;
  const double lngP = point.longitude * kRadiansPerDegree;
  double lat1 = coords[0].latitude * kRadiansPerDegree;
  double lng1 = coords[0].longitude * kRadiansPerDegree;
  if (coords.size() == 1) return HaversineDistance(lat1, latP, lng1 - lngP) < H;
  if (geodesic) {
    for (size_t i = 1; i < coords.size(); ++i) {
      const double lat2 = coords[i].latitude * kRadiansPerDegree;
      const double lng2 = coords[i].longitude * kRadiansPerDegree;
      const double h13 = HaversineDistance(lat1, latP, lng1 - lngP);
      if (h13 <= H) return true;
      const double h23 = HaversineDistance(lat2, latP, lng2 - lngP);
      if (h23 <= H) return true;
      const double s = BearingDifferenceSine(lat1, lng1, lat2, lng2, latP, lngP);
      const double xs = 2 * std::sqrt(h13 * (1 - h13)) * s;
      const double x = xs * xs;
      // The haversine of the cross-track angle from x = sin² of that angle: (1 - sqrt(1 - x)) / 2,
      // rewritten so that it keeps precision when x is small.
      const double hXT = x / (std::sqrt(1 - x) + 1) * 0.5;
      if (hXT <= H) {
        const double h12 = HaversineDistance(lat1, lat2, lng1 - lng2);
        const double term = h12 + hXT * (1 - 2 * h12);
        // By the spherical Pythagorean rule, h13 <= term holds exactly when the along-track
        // distance from the first end to the foot of the perpendicular is at most the segment
        // length. The same holds for h23, so both tests together keep the foot on the segment.
        if (!(h13 > term || h23 > term)) {
          if (h12 < 0.7) return true;
          const double c = 1 - 2 * hXT;
          const double a = (h13 - hXT) / c, b = (h23 - hXT) / c;
          const double sa = std::sqrt((1 - a) * a), sb = std::sqrt((1 - b) * b);
          // a and b are the along-track haversines, and sa and sb are half the sines of those
          // angles. The expression equals sin(at1 + at2), so it needs the two along-track angles
          // to sum to less than pi.
          if (2 * (sa + sb - 2 * (a * sb + b * sa)) > 0) return true;
        }
      }
      lat1 = lat2;
      lng1 = lng2;
    }
    return false;
  }
  const double yP = MercatorRadians(latP);
  const double bandLow = latP - tau, bandHigh = latP + tau;
  for (size_t i = 1; i < coords.size(); ++i) {
    const double lat2 = coords[i].latitude * kRadiansPerDegree;
    const double lng2 = coords[i].longitude * kRadiansPerDegree;
    // Only edges that reach within tau of the point's latitude are examined.
    if (std::max(lat1, lat2) >= bandLow && std::min(lat1, lat2) <= bandHigh) {
      const double y1 = MercatorRadians(lat1), y2 = MercatorRadians(lat2);
      const double x2 = WrapRadians(lng2 - lng1);
      const double x3 = WrapRadians(lngP - lng1);
      double bestD = INFINITY, xc = 0, yc = 0;
      // The point is tried at its wrapped longitude and one full turn either side, keeping the
      // candidate nearest the segment in the Mercator plane.
      for (double x : {x3, x3 - 2 * kPi, x3 + 2 * kPi}) {
        const double len2 = x2 * x2 + (y2 - y1) * (y2 - y1);
        double u = 0;
        if (len2 > 0) u = std::clamp((x * x2 + (yP - y1) * (y2 - y1)) / len2, 0.0, 1.0);
        const double cx = x2 * u, cy = y1 + u * (y2 - y1);
        const double d = (x - cx) * (x - cx) + (yP - cy) * (yP - cy);
        if (d < bestD) {
          bestD = d;
          xc = cx;
          yc = cy;
        }
      }
      const double latC = 2 * std::atan(std::exp(yc)) - kPi / 2;
      // The Mercator nearest point is confirmed by a true spherical distance.
      if (HaversineDistance(latP, latC, x3 - xc) < H) return true;
    }
    lat1 = lat2;
    lng1 = lng2;
  }
  return false;
}

bool KRVGeometryContainsLocation(KRVCoordinate point, const KRVGeometryPath* path, bool geodesic) {
  const std::vector<KRVCoordinate>& coords = Coords(path);
  if (coords.empty()) return false;
  const double latP = point.latitude * kRadiansPerDegree;
  const double lngP = point.longitude * kRadiansPerDegree;
  double latPrev = coords.back().latitude * kRadiansPerDegree;
  double lngPrev = coords.back().longitude * kRadiansPerDegree;
  int count = 0;
  for (const KRVCoordinate& v : coords) {
    const double x3 = WrapRadians(lngP - lngPrev);
    // A point that equals a vertex counts as inside.
    if (latP == latPrev && x3 == 0) return true;
    const double lat = v.latitude * kRadiansPerDegree;
    const double lng = v.longitude * kRadiansPerDegree;
    const double x2 = WrapRadians(lng - lngPrev);
    if (Crosses(latPrev, lat, x2, latP, x3, geodesic)) ++count;
    latPrev = lat;
    lngPrev = lng;
  }
  return (count & 1) != 0;
}

void KRVGeodesicInterpolate(std::vector<KRVCoordinate>* out, KRVCoordinate from, KRVCoordinate to,
                            double tolerance) {
  // A step of zero would never reach the end, and NaN latitudes have no step band.
  if (!(tolerance > 0) || !std::isfinite(tolerance) || !Finite(from) || !Finite(to)) return;
  if (from.latitude <= -90 || from.latitude >= 90) {
    if (std::fabs(from.latitude - to.latitude) >= 2) {
      // From a pole at most two points are added, each pole latitude scaled to ±89 (90 × 0.98888…)
      // at the destination longitude.
      out->push_back({from.latitude * 0.9888888888888889, to.longitude});
    }
    if (to.latitude <= -90 || to.latitude >= 90) {
      out->push_back({to.latitude * 0.9888888888888889, to.longitude});
    }
    return;
  }
  const double lat1 = from.latitude * kRadiansPerDegree, lng1 = from.longitude * kRadiansPerDegree;
  const double lat2 = to.latitude * kRadiansPerDegree, lng2 = to.longitude * kRadiansPerDegree;
  double theta;
  if (std::fabs(lat1 + lat2) < 1e-6 &&
      std::fabs(std::fabs(from.longitude - to.longitude) - 180) < 1e-6) {
    // Antipodes: every great circle joins them; aim through the equator midway instead.
    theta = InitialBearing(lat1, lng1, 0, (lng1 + lng2) / 2);
  } else {
    theta = InitialBearing(lat1, lng1, lat2, lng2);
  }
  // Points are appended strictly between the ends; neither end is added.
  const double d = DistanceUnitRadius(lat1, lng1, lat2, lng2);
  const double k = std::sqrt(tolerance / 100);
  // Refuses when even the smallest step would need more than a million points.
  if (d / (kGeodesicStep100[15] * k) > kMaxGeodesicPoints) return;
  const auto step = [k](double latDegrees) {
    const size_t band =
        std::min<size_t>(static_cast<size_t>(std::fabs(latDegrees) * 0.17453292519943295), 15);
    return kGeodesicStep100[band] * k;
  };
  const double headingDegrees = theta * kDegreesPerRadian;
  double delta = step(from.latitude);
  while (delta < d) {
    // Each point is offset from the start by the accumulated angle, not from the previous point,
    // so all points lie on one great circle.
    const KRVCoordinate p = KRVGeometryOffsetUnit(from, delta, headingDegrees);
    out->push_back(p);
    delta += step(p.latitude);
  }
}

std::optional<std::vector<std::pair<size_t, double>>> KRVStyleSpanWalk(
    const KRVGeometryPath* path, size_t styleCount, const std::vector<double>& lengths,
    unsigned kind, double offset) {
  // Returns nullopt only for no styles, no lengths, or a length sum that is not positive (NaN
  // included); otherwise it returns a list, which may be empty.
  if (styleCount == 0 || lengths.empty()) return std::nullopt;
  const double sum = std::accumulate(lengths.begin(), lengths.end(), 0.0);
  if (!(sum > 0)) return std::nullopt;
  const size_t g = std::gcd(styleCount, lengths.size());
  // Styles and lengths come back into step after styleCount / gcd passes over the lengths; for
  // example, 2 styles and 3 lengths summing to 6 give a cycle of 12.
  const double cycle = sum * static_cast<double>(styleCount / g);
  // Offsets fold into [0, cycle), so -1 with a cycle of 12 becomes 11.
  if (offset < 0 || offset >= cycle) offset = std::fmod(std::fmod(offset, cycle) + cycle, cycle);
  std::vector<std::pair<size_t, double>> spans;
  const double total = path == nullptr ? 0 : path->lengthOfKind(kind);
  double position = -offset;
  double previous = 0;
  size_t i = 0, j = 0;
  double cycleStart = position;
  // Each pass over the lengths must move the position on: once the lengths are too small to
  // change it (or the work grows past any useful pattern) the walk ends.
  for (size_t steps = 0; position < total && steps < kMaxStyleSpanSteps; ++steps) {
    position += lengths[i];
    if (position > 0 && path != nullptr) {
      // Span sizes come from the path's segmentsForLength, and only the increase since the last
      // span is emitted, paired with the style index j.
      const double segments = path->segmentsForLength(position, kind);
      if (segments - previous > 0) {
        spans.emplace_back(j, segments - previous);
        previous = segments;
      }
    }
    i = i + 1 == lengths.size() ? 0 : i + 1;
    j = j + 1 == styleCount ? 0 : j + 1;
    if (i == 0) {
      if (!(position > cycleStart)) break;
      cycleStart = position;
    }
  }
  return spans;
}
