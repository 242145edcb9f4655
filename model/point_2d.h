#pragma once

#include <cstdint>
#include <string>

#include "model/coordinate.h"
#include "model/vector3f.h"

namespace krvcore::model {

// A point on the integer Mercator plane: x = 0 at longitude 0 growing east, y = 0 on the
// equator growing north, 2^30 units per world width. Nothing enforces a range: x + 2^30 names
// the same place, and y beyond +-2^29 lies nearer the poles than the tile pyramid reaches.
struct Point2D {
  int32_t x = 0;
  int32_t y = 0;

  friend bool operator==(const Point2D&, const Point2D&) = default;
  // Component-wise, in 32-bit wrapping arithmetic.
  friend Point2D operator+(Point2D a, Point2D b);
  friend Point2D operator-(Point2D a, Point2D b);

  // The Mercator conversion, rounded by the world rounding rule; no wrapping and no latitude
  // clamp (longitude 180 gives x = 2^29, latitude 90 saturates y).
  static Point2D MakeWithLatLongRadians(double latitude, double longitude);
  static Point2D MakeWithLatLong(double latitude, double longitude);
  // The invalid coordinate (either field DBL_MAX) gives (0, 0).
  static Point2D MakeWithCoordinate(KRVCoordinate coordinate);
  // The point under a direction from the centre of the globe; the zero vector gives (0, 0).
  static Point2D MakeWithWorldCenterVector(math::Vector3f v);
  // An offset vector: bearing in degrees (0 north, 90 east), length in world units.
  static Point2D MakeWithBearingAndLength(double bearing, double length);

  double latitude() const;
  // Wrapped into [-180, 180]; x = 2^29 gives exactly 180.
  double longitude() const;
  KRVCoordinate coordinate() const;
  int32_t latitudeE6() const;
  int32_t latitudeE5() const;
  int32_t longitudeE5() const;

  // x into [-2^29, 2^29); y unchanged.
  Point2D wrapXToWorldBounds() const;
  // x as above, y clamped to [-2^29, 2^29 - 1].
  Point2D wrapXAndClampYToWorldBounds() const;

  float distanceToPoint(const Point2D& q) const;
  // (|q.x - p.x|, |q.y - p.y|) in wrapping arithmetic: the absolute value of -2^31 stays -2^31.
  Point2D manhattanDistance(const Point2D& q) const;
  // The larger of the longitude (shorter way round) and latitude differences, in degrees.
  double distanceInfiniteNormWith(const Point2D& q) const;
  // Compass degrees in [0, 360) toward q; 0 for q equal to this point.
  double bearingToPoint(const Point2D& q) const;
  float uninterpolate(const Point2D& a, const Point2D& b) const;
  Point2D project(const Point2D& a, const Point2D& b, bool clampToSegment) const;
  float distanceToLineSegment(const Point2D& a, const Point2D& b,
                              Point2D* projected = nullptr) const;
  float distanceToLineSegment2(const Point2D& a, const Point2D& b,
                               Point2D* projected = nullptr) const;
  uint32_t hash() const;

  static double worldUnitsPerMeterAtLatitude(double latitudeDegrees);

  std::string StringValue() const;
};

}  // namespace krvcore::model
