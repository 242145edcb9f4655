/*
 * Four-component float vector with only addition, scaling by a scalar and member-wise equality.
 */
#pragma once

namespace krvcore::math {

struct Vector4f {
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 0;

  friend Vector4f operator+(Vector4f a, Vector4f b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
  }
  friend Vector4f operator*(Vector4f a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
  friend bool operator==(Vector4f a, Vector4f b) = default;
};

}  // namespace krvcore::math
