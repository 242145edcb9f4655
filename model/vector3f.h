/*
 * Three-component float vector with component-wise sums, scaling, dot and cross products, and
 * length.
 */
#pragma once

#include <cmath>

namespace krvcore::math {

struct Vector3f {
  float x = 0;
  float y = 0;
  float z = 0;

  friend Vector3f operator+(Vector3f a, Vector3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3f operator-(Vector3f a, Vector3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3f operator*(Vector3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vector3f operator*(float s, Vector3f a) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vector3f a, Vector3f b) = default;

  float Dot(Vector3f o) const { return x * o.x + y * o.y + z * o.z; }
  // Right-handed: (1, 0, 0) crossed with (0, 1, 0) gives (0, 0, 1).
  Vector3f Cross(Vector3f o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  // Square root of the dot product with itself, in single precision.
  float Length() const { return std::sqrt(Dot(*this)); }
  // Multiplies by the reciprocal of the length; a zero vector gives non-finite components.
  Vector3f Normalized() const { return *this * (1.0f / Length()); }
};

}  // namespace krvcore::math
