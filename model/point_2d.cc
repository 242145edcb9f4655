/*
 * Converts between geographic coordinates and the integer Mercator plane, and measures points on
 * that plane. The degree and coordinate factories all pass through MakeWithLatLongRadians, and the
 * values are read back through latitude() and longitude(). Integer results go through Int32Round;
 * the tests show out-of-range and NaN input saturating. Offsets between points use WrapSub and
 * WrapAdd, so they wrap in 32 bits. The segment methods share uninterpolate and project.
 */
#include "model/point_2d.h"

#include <algorithm>
#include <cmath>

#include "model/int32_round.h"
#include "model/model_constants.h"
#include "platform/foundation/text.h"

namespace krvcore::model {

using math::Int32Round;
using math::TruncateToInt32;
using math::TruncateToInt64Low32;
using math::WrapAdd;
using math::WrapSub;

Point2D operator+(Point2D a, Point2D b) { return {WrapAdd(a.x, b.x), WrapAdd(a.y, b.y)}; }
Point2D operator-(Point2D a, Point2D b) { return {WrapSub(a.x, b.x), WrapSub(a.y, b.y)}; }

Point2D Point2D::MakeWithLatLongRadians(double latitude, double longitude) {
  const double y =
      std::log(std::tan(latitude * 0.5 + 0.7853981633974483)) * kPoint2D_RadiansToWorldUnits;
  // x is linear in longitude: pi radians times 2^30 / (2 pi) gives 2^29, half the world width.
  const double x = longitude * kPoint2D_RadiansToWorldUnits;
  return {Int32Round(x), Int32Round(y)};
}

Point2D Point2D::MakeWithLatLong(double latitude, double longitude) {
  return MakeWithLatLongRadians(latitude * kRadiansPerDegree, longitude * kRadiansPerDegree);
}

Point2D Point2D::MakeWithCoordinate(KRVCoordinate coordinate) {
  if (KRVCoordinateIsInvalid(coordinate)) return MakeWithLatLong(0, 0);
  return MakeWithLatLong(coordinate.latitude, coordinate.longitude);
}

Point2D Point2D::MakeWithWorldCenterVector(math::Vector3f v) {
  if (v.x == 0 && v.y == 0 && v.z == 0) return {0, 0};
  const float planar = v.x * v.x + v.y * v.y;
  // Latitude is the elevation of v above the x-y plane, so (1, 0, 1) gives atan2(1, 1), 45
  // degrees. The x axis points to longitude 0 and y to 90.
  const double latitude =
      std::atan2(static_cast<double>(v.z), std::sqrt(static_cast<double>(planar)));
  const double longitude =
      (v.x == 0 && v.y == 0) ? 0 : std::atan2(static_cast<double>(v.y), static_cast<double>(v.x));
  return MakeWithLatLongRadians(latitude, longitude);
}

Point2D Point2D::MakeWithBearingAndLength(double bearing, double length) {
  const double b = bearing * kRadiansPerDegree;
  // sin goes to x and cos to y because bearings run clockwise from north. Truncation drops the
  // small residue: bearing 180 with length 100 gives sin(pi) x 100, about 1e-14, so x = 0 and y =
  // -100.
  return {TruncateToInt32(std::sin(b) * length), TruncateToInt32(std::cos(b) * length)};
}

double Point2D::latitude() const {
  // Inverts the Mercator y of MakeWithLatLongRadians; y = 2^29 gives about 85.0511 degrees.
  return (std::atan(std::exp(y * kPoint2D_WorldUnitsToRadians)) - 0.7853981633974483) * 2 *
         kDegreesPerRadian;
}

double Point2D::longitude() const {
  // The loops below move only values strictly outside [-180, 180], so x = 2^29 stays 180 while
  // 2^29 + 2^28 (270 degrees) becomes -90.
  double degrees = x * kPoint2D_WorldUnitsToRadians * kDegreesPerRadian;
  while (degrees > 180) degrees -= 360;
  while (degrees < -180) degrees += 360;
  return degrees;
}

KRVCoordinate Point2D::coordinate() const { return {latitude(), longitude()}; }
int32_t Point2D::latitudeE6() const { return Int32Round(latitude() * 1e6); }
int32_t Point2D::latitudeE5() const { return Int32Round(latitude() * 1e5); }
int32_t Point2D::longitudeE5() const { return Int32Round(longitude() * 1e5); }

Point2D Point2D::wrapXToWorldBounds() const {
  // The remainder modulo the world width, moved to start at -2^29: the same result as adding or
  // subtracting whole world widths until x falls in range.
  const uint32_t shifted = static_cast<uint32_t>(x) + KRVx_kModel_HalfWorldWidth;
  // For x = 2^31 - 1 the unsigned sum is 2^31 + 2^29 - 1. The mask keeps 2^29 - 1, and subtracting
  // 2^29 gives -1. The unsigned cast keeps the addition free of signed overflow.
  const int32_t wrapped =
      static_cast<int32_t>(shifted & KRVx_kModel_WorldWidthMask) - KRVx_kModel_HalfWorldWidth;
  return {wrapped, y};
}

Point2D Point2D::wrapXAndClampYToWorldBounds() const {
  Point2D p = wrapXToWorldBounds();
  p.y = std::clamp(p.y, -KRVx_kModel_HalfWorldWidth, KRVx_kModel_HalfWorldWidth - 1);
  return p;
}

float Point2D::distanceToPoint(const Point2D& q) const {
  const float dx = static_cast<float>(WrapSub(x, q.x));
  const float dy = static_cast<float>(WrapSub(y, q.y));
  return std::sqrt(dx * dx + dy * dy);
}

Point2D Point2D::manhattanDistance(const Point2D& q) const {
  // Negation is 0 - v with wrapping, so -2^31 maps to itself.
  auto absWrapping = [](int32_t v) { return v < 0 ? WrapSub(0, v) : v; };
  return {absWrapping(WrapSub(q.x, x)), absWrapping(WrapSub(q.y, y))};
}

double Point2D::distanceInfiniteNormWith(const Point2D& q) const {
  const double dLng = std::fabs(longitude() - q.longitude());
  const double dLat = std::fabs(latitude() - q.latitude());
  // min(dLng, 360 - dLng) takes the shorter way round: longitudes 179 and -179 differ by 358,
  // which counts as 2.
  return std::max(std::min(dLng, 360 - dLng), dLat);
}

double Point2D::bearingToPoint(const Point2D& q) const {
  // dx is passed first so the angle runs from north toward east: (1, 0) gives 90 and (0, -1) gives
  // 180, and atan2(0, 0) gives 0 for an equal point.
  const double degrees =
      std::atan2(static_cast<double>(WrapSub(q.x, x)), static_cast<double>(WrapSub(q.y, y))) *
      kDegreesPerRadian;
  return degrees < 0 ? degrees + 360 : degrees;
}

float Point2D::uninterpolate(const Point2D& a, const Point2D& b) const {
  // Returns before dividing, so equal ends never give 0 / 0.
  if (a == b) return 0;
  const float ex = static_cast<float>(WrapSub(b.x, a.x));
  const float ey = static_cast<float>(WrapSub(b.y, a.y));
  const float px = static_cast<float>(WrapSub(x, a.x));
  const float py = static_cast<float>(WrapSub(y, a.y));
  return (px * ex + py * ey) / (ex * ex + ey * ey);
}

Point2D Point2D::project(const Point2D& a, const Point2D& b, bool clampToSegment) const {
  if (a == b) return a;
  const float t = uninterpolate(a, b);
  if (clampToSegment) {
    if (t <= 0) return a;
    if (t >= 1) return b;
  }
  auto along = [t](int32_t from, int32_t to) {
    // Each offset is the float difference times t, passed through TruncateToInt64Low32 and added
    // with wrapping. For (30, 40) on (0, 0)-(100, 0), t = 0.3, which gives x = 30.
    return WrapAdd(from, TruncateToInt64Low32(static_cast<float>(WrapSub(to, from)) * t));
  };
  return {along(a.x, b.x), along(a.y, b.y)};
}

float Point2D::distanceToLineSegment(const Point2D& a, const Point2D& b, Point2D* projected) const {
  const Point2D onSegment = project(a, b, true);
  if (projected) *projected = onSegment;
  return distanceToPoint(onSegment);
}

float Point2D::distanceToLineSegment2(const Point2D& a, const Point2D& b,
                                      Point2D* projected) const {
  const Point2D onSegment = project(a, b, true);
  if (projected) *projected = onSegment;
  const float dx = static_cast<float>(WrapSub(x, onSegment.x));
  const float dy = static_cast<float>(WrapSub(y, onSegment.y));
  return dx * dx + dy * dy;
}

uint32_t Point2D::hash() const {
  const uint32_t h = static_cast<uint32_t>(y >> 13) ^ static_cast<uint32_t>(WrapSub(x, y));
  return (h << 8) ^ (static_cast<uint32_t>(y) - h);
}

double Point2D::worldUnitsPerMeterAtLatitude(double latitudeDegrees) {
  // pi x 6371009: half the equator of the sphere of mean radius.
  return static_cast<double>(KRVx_kModel_HalfWorldWidth) /
         (std::cos(latitudeDegrees * kRadiansPerDegree) * 20015115.070354454);
}

std::string Point2D::StringValue() const { return platform::StringPrintf("(%d, %d)", x, y); }

}  // namespace krvcore::model
