#pragma once

#include "model/vector2f.h"

namespace krvcore::math {

// A 2-D affine transform stored by column: element k is row k % 3 of column k / 3, and the
// third column holds the translation.
struct Matrix3f {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  static Matrix3f Identity() { return {}; }

  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
  float& at(int row, int column) { return m[column * 3 + row]; }
  float at(int row, int column) const { return m[column * 3 + row]; }

  // Element-wise float comparison: a NaN never equals, -0 equals +0.
  bool operator==(const Matrix3f& other) const {
    for (int i = 0; i < 9; ++i) {
      if (!(m[i] == other.m[i])) return false;
    }
    return true;
  }
};

// The point (x, y, 1) transformed; the projective row is ignored.
inline Vector2f MakeTransformedVec2f(const Matrix3f& m, float x, float y) {
  return {m[0] * x + m[3] * y + m[6], m[1] * x + m[4] * y + m[7]};
}

}  // namespace krvcore::math
