#pragma once

#include <cmath>

namespace krvcore::math {

struct Vector2f {
  float x = 0;
  float y = 0;

  friend Vector2f operator+(Vector2f a, Vector2f b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2f operator-(Vector2f a, Vector2f b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2f operator*(Vector2f a, float s) { return {a.x * s, a.y * s}; }
  friend Vector2f operator*(float s, Vector2f a) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vector2f a, Vector2f b) = default;

  float Dot(Vector2f o) const { return x * o.x + y * o.y; }
  // z of the 3-D cross product: positive when o lies counter-clockwise of this vector.
  float Cross(Vector2f o) const { return x * o.y - y * o.x; }
  float Length() const { return std::sqrt(Dot(*this)); }
};

}  // namespace krvcore::math
