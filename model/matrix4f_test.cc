/*
 * Checks matrix products, rotations, the look-at matrix and exact float equality, plus equality
 * and the affine point transform of the 3 x 3 matrix.
 */
#include "model/matrix4f.h"

#include <doctest/doctest.h>

#include <cmath>
#include <numbers>

#include "model/matrix3f.h"

using krvcore::math::Matrix3f;
using krvcore::math::Matrix4f;
using krvcore::math::Vector2f;
using krvcore::math::Vector3f;
using krvcore::math::Vector4f;

namespace {

void CheckNear(const Matrix4f& a, const Matrix4f& b) {
  for (int i = 0; i < 16; ++i) {
    CAPTURE(i);
    // scale(1) adds an absolute floor of about 1e-6 to the relative tolerance, so elements that
    // should be zero but carry sine rounding still pass.
    CHECK(a[i] == doctest::Approx(b[i]).epsilon(1e-6).scale(1));
  }
}

}  // namespace

TEST_CASE("rotations compose onto the matrix from the right") {
  const float half = static_cast<float>(std::numbers::pi / 2);
  SUBCASE("about z a quarter turn maps x to y") {
    const Matrix4f r = Matrix4f::Identity().RotatedZ(half);
    const Vector4f c0 = r.Column(0);
    CHECK(c0.x == doctest::Approx(0).scale(1));
    CHECK(c0.y == doctest::Approx(1));
    CHECK(c0.z == 0);
    CHECK(c0.w == 0);
  }
  SUBCASE("a zero angle keeps the matrix") {
    Matrix4f m;
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i * 3 - 7);
    // Exact equality holds here: cos 0 is 1 and sin 0 is 0, and no element of m is zero, so adding
    // a zero product leaves every value unchanged.
    CHECK(m.RotatedX(0) == m);
    CHECK(m.RotatedZ(0) == m);
  }
  SUBCASE("the axis form agrees with the fixed axes and with products") {
    Matrix4f m;
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>((i * 7) % 5) - 1.5f;
    // The axes have lengths 2 and 3, so the normalisation inside Rotated is exercised.
    CheckNear(m.Rotated(0.7f, {0, 0, 2}), m.RotatedZ(0.7f));
    CheckNear(m.Rotated(-1.1f, {3, 0, 0}), m.RotatedX(-1.1f));
    CheckNear(m.RotatedZ(0.3f), m * Matrix4f::Identity().RotatedZ(0.3f));
    // Right-handed: a quarter turn about z takes x to y.
    const Vector4f v = Matrix4f::Identity().Rotated(half, {0, 0, 1}) * Vector4f{1, 0, 0, 1};
    CHECK(v.x == doctest::Approx(0).scale(1));
    CHECK(v.y == doctest::Approx(1));
  }
}

TEST_CASE("look-at view matrix") {
  // Traced: f = (0, 0, 1), s = up x f = (1, 0, 0) and u = (0, 1, 0). The rotation is therefore the
  // identity, and the only change is -f . eye = -1 in element 14.
  const Matrix4f m = Matrix4f::MakeLookAt({0, 0, 1}, {0, 0, 0}, {0, 1, 0});
  Matrix4f expected;
  expected[14] = -1;
  CHECK(m == expected);
  // The eye maps to the origin of view space whatever the orientation.
  const Vector3f eye{3, -2, 5};
  const Matrix4f v = Matrix4f::MakeLookAt(eye, {1, 1, 0}, {0, 0, 1});
  const Vector4f at = v * Vector4f{eye.x, eye.y, eye.z, 1};
  CHECK(at.x == doctest::Approx(0).scale(1));
  CHECK(at.y == doctest::Approx(0).scale(1));
  CHECK(at.z == doctest::Approx(0).scale(1));
}

TEST_CASE("matrix equality is element-wise float equality") {
  Matrix4f a, b;
  CHECK(a == b);
  a[5] = NAN;
  b[5] = NAN;
  // NaN fails == even against another NaN, so these matrices compare unequal.
  CHECK_FALSE(a == b);
  a[5] = -0.0f;
  b[5] = 0.0f;
  CHECK(a == b);
  Matrix3f c, d;
  c[4] = NAN;
  CHECK_FALSE(c == d);
  c[4] = -0.0f;
  d[4] = 0.0f;
  CHECK(c == d);
}

TEST_CASE("affine transform of a 2-D point") {
  CHECK(krvcore::math::MakeTransformedVec2f(Matrix3f::Identity(), 3, -4) == Vector2f{3, -4});
  Matrix3f m;
  m.at(0, 0) = 2;
  m.at(1, 1) = 3;
  m.at(0, 2) = 10;
  m.at(1, 2) = 20;
  m.at(2, 2) = 99;  // the projective row plays no part
  CHECK(krvcore::math::MakeTransformedVec2f(m, 1, 1) == Vector2f{12, 23});
}
