/*
 * Column-major 4 x 4 float matrix arithmetic: products, rotations composed from the right, a
 * look-at view matrix and exact equality. Element (r, c) is always m[c * 4 + r]. Each rotation
 * copies the matrix and rewrites only the columns that change.
 */
#include "model/matrix4f.h"

#include <cmath>

namespace krvcore::math {

void Matrix4f::SetColumn(int c, Vector4f v) {
  m[c * 4] = v.x;
  m[c * 4 + 1] = v.y;
  m[c * 4 + 2] = v.z;
  m[c * 4 + 3] = v.w;
}

// Element (r, c) is row r of this matrix dotted with column c of other, so in this x other the
// matrix other acts first on a column vector.
Matrix4f Matrix4f::operator*(const Matrix4f& other) const {
  Matrix4f result;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += at(r, k) * other.at(k, c);
      result.at(r, c) = sum;
    }
  }
  return result;
}

Vector4f Matrix4f::operator*(Vector4f v) const {
  return Column(0) * v.x + Column(1) * v.y + Column(2) * v.z + Column(3) * v.w;
}

Matrix4f Matrix4f::RotatedX(float angle) const {
  const float c = cosf(angle);
  const float s = sinf(angle);
  Matrix4f result = *this;
  // Both columns are read before either is written, because the second SetColumn still needs the
  // original column 1.
  const Vector4f c1 = Column(1);
  const Vector4f c2 = Column(2);
  result.SetColumn(1, c1 * c + c2 * s);
  result.SetColumn(2, c1 * -s + c2 * c);
  return result;
}

Matrix4f Matrix4f::RotatedZ(float angle) const {
  const float c = cosf(angle);
  const float s = sinf(angle);
  Matrix4f result = *this;
  const Vector4f c0 = Column(0);
  const Vector4f c1 = Column(1);
  result.SetColumn(0, c0 * c + c1 * s);
  result.SetColumn(1, c0 * -s + c1 * c);
  return result;
}

Matrix4f Matrix4f::Rotated(float angle, Vector3f axis) const {
  const Vector3f a = axis * (1.0f / axis.Length());
  const float c = cosf(angle);
  const float s = sinf(angle);
  const float t = 1 - c;
  Matrix4f r;
  r.SetColumn(0, {t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y, 0});
  r.SetColumn(1, {t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x, 0});
  r.SetColumn(2, {t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c, 0});
  r.SetColumn(3, {0, 0, 0, 1});
  return *this * r;
}

Matrix4f Matrix4f::MakeLookAt(Vector3f eye, Vector3f center, Vector3f up) {
  // f points from the centre back to the eye, so the view looks along -z. s, u and f become the
  // rotation's rows, and column 3 moves the eye to the origin.
  const Vector3f f = (eye - center).Normalized();
  const Vector3f s = up.Cross(f).Normalized();
  const Vector3f u = f.Cross(s);
  Matrix4f result;
  result.SetColumn(0, {s.x, u.x, f.x, 0});
  result.SetColumn(1, {s.y, u.y, f.y, 0});
  result.SetColumn(2, {s.z, u.z, f.z, 0});
  result.SetColumn(3, {-s.Dot(eye), -u.Dot(eye), -f.Dot(eye), 1});
  return result;
}

bool Matrix4f::operator==(const Matrix4f& other) const {
  for (int i = 0; i < 16; ++i) {
    if (!(m[i] == other.m[i])) return false;
  }
  return true;
}

}  // namespace krvcore::math
