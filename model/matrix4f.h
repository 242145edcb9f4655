#pragma once

#include "model/vector3f.h"
#include "model/vector4f.h"

namespace krvcore::math {

// A 4 x 4 matrix stored by column (column 3 holds the translation). Points are column vectors
// transformed as M x v, so composing a rotation R onto M gives M x R.
struct Matrix4f {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Matrix4f Identity() { return {}; }

  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
  float& at(int row, int column) { return m[column * 4 + row]; }
  float at(int row, int column) const { return m[column * 4 + row]; }
  Vector4f Column(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
  void SetColumn(int c, Vector4f v);

  Matrix4f operator*(const Matrix4f& other) const;
  Vector4f operator*(Vector4f v) const;

  // M x Rx, M x Rz and M x R(axis): right-handed rotations by an angle in radians.
  Matrix4f RotatedX(float angle) const;
  Matrix4f RotatedZ(float angle) const;
  // The axis is normalised first; a zero axis gives non-finite elements.
  Matrix4f Rotated(float angle, Vector3f axis) const;

  static Matrix4f MakeLookAt(Vector3f eye, Vector3f center, Vector3f up);

  // Element-wise float comparison: a NaN never equals, -0 equals +0.
  bool operator==(const Matrix4f& other) const;
};

}  // namespace krvcore::math
