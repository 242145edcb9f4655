#pragma once

#include <cmath>

#include "model/matrix4f.h"
#include "model/vector3f.h"

namespace krvcore::kerbline {

// The transforms panorama space is built from. Ry(a) turns +z towards +x, Rx(a) turns +z
// towards −y; both right-handed.

// Columns (cos a, 0, −sin a), (0, 1, 0), (sin a, 0, cos a).
inline math::Matrix4f RotationY(float a) {
  math::Matrix4f m;
  m.SetColumn(0, {std::cos(a), 0, -std::sin(a), 0});
  m.SetColumn(2, {std::sin(a), 0, std::cos(a), 0});
  return m;
}

// Columns (1, 0, 0), (0, cos a, sin a), (0, −sin a, cos a).
inline math::Matrix4f RotationX(float a) {
  math::Matrix4f m;
  m.SetColumn(1, {0, std::cos(a), std::sin(a), 0});
  m.SetColumn(2, {0, -std::sin(a), std::cos(a), 0});
  return m;
}

inline math::Matrix4f Translation(math::Vector3f t) {
  math::Matrix4f m;
  m.SetColumn(3, {t.x, t.y, t.z, 1});
  return m;
}

inline math::Matrix4f UniformScale(float s) {
  math::Matrix4f m;
  m.at(0, 0) = s;
  m.at(1, 1) = s;
  m.at(2, 2) = s;
  return m;
}

}  // namespace krvcore::kerbline
