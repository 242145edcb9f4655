#pragma once

#include <cstdint>
#include <string>

namespace krvcore::model {

// An integer point in world units (x east, y north) with a height z in the same units; the
// tile-local geometry of buildings and meshes.
struct Point3D {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;

  friend bool operator==(const Point3D&, const Point3D&) = default;

  // Differences in 64 bits, so points at the opposite 32-bit limits do not wrap around.
  float distanceToPoint(const Point3D& q) const;
  // ((p - a) . (b - a)) / |b - a|^2 from 32-bit wrapping differences; 0 when a equals b.
  float uninterpolate(const Point3D& a, const Point3D& b) const;
  Point3D project(const Point3D& a, const Point3D& b, bool clampToSegment) const;
  float distanceToLineSegment(const Point3D& a, const Point3D& b,
                              Point3D* projected = nullptr) const;
  float distanceToLineSegment2(const Point3D& a, const Point3D& b,
                               Point3D* projected = nullptr) const;

  // The 96-bit mix step of lookup2 on (x, y, z); stable across runs and processes.
  uint32_t hash() const;

  std::string StringValue() const;
};

}  // namespace krvcore::model
