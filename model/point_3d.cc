/*
 * Measures integer 3-D points: distances, projection onto a segment, and a hash. Distances widen
 * each difference to 64 bits before converting to float. uninterpolate and project instead use
 * 32-bit wrapping differences. distanceToLineSegment2 projects with clamping and then measures
 * with widened differences, and distanceToLineSegment takes its square root.
 */
#include "model/point_3d.h"

#include <cmath>

#include "model/int32_round.h"
#include "platform/foundation/text.h"

namespace krvcore::model {

using math::TruncateToInt64Low32;
using math::WrapAdd;
using math::WrapSub;

namespace {

float Distance2Wide(const Point3D& p, const Point3D& q) {
  // Widening first keeps the difference exact: 2^31 - 1 minus -2^31 is 2^32 - 1, which no int32
  // can hold.
  const float dx = static_cast<float>(static_cast<int64_t>(p.x) - q.x);
  const float dy = static_cast<float>(static_cast<int64_t>(p.y) - q.y);
  const float dz = static_cast<float>(static_cast<int64_t>(p.z) - q.z);
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

float Point3D::distanceToPoint(const Point3D& q) const {
  return std::sqrt(Distance2Wide(*this, q));
}

float Point3D::uninterpolate(const Point3D& a, const Point3D& b) const {
  // Equal ends would otherwise give 0 / 0.
  if (a == b) return 0;
  const float ex = static_cast<float>(WrapSub(b.x, a.x));
  const float ey = static_cast<float>(WrapSub(b.y, a.y));
  const float ez = static_cast<float>(WrapSub(b.z, a.z));
  const float px = static_cast<float>(WrapSub(x, a.x));
  const float py = static_cast<float>(WrapSub(y, a.y));
  const float pz = static_cast<float>(WrapSub(z, a.z));
  return (px * ex + py * ey + pz * ez) / (ex * ex + ey * ey + ez * ez);
}

Point3D Point3D::project(const Point3D& a, const Point3D& b, bool clampToSegment) const {
  if (a == b) return a;
  const float t = uninterpolate(a, b);
  if (clampToSegment) {
    if (t <= 0) return a;
    if (t >= 1) return b;
  }
  auto along = [t](int32_t from, int32_t to) {
    // Each coordinate moves by its own share of b - a. For (5, 5, 25) on (0, 0, 0)-(0, 0, 100), t
    // = 0.25 gives z = 25.
    return WrapAdd(from, TruncateToInt64Low32(static_cast<float>(WrapSub(to, from)) * t));
  };
  return {along(a.x, b.x), along(a.y, b.y), along(a.z, b.z)};
}

float Point3D::distanceToLineSegment(const Point3D& a, const Point3D& b, Point3D* projected) const {
  return std::sqrt(distanceToLineSegment2(a, b, projected));
}

float Point3D::distanceToLineSegment2(const Point3D& a, const Point3D& b,
                                      Point3D* projected) const {
  const Point3D onSegment = project(a, b, true);
  if (projected) *projected = onSegment;
  return Distance2Wide(*this, onSegment);
}

uint32_t Point3D::hash() const {
  // Unsigned arithmetic for the subtractions, with the right shifts kept arithmetic as the
  // published mix step of this hash does on signed words.
  uint32_t a = static_cast<uint32_t>(x);
  uint32_t b = static_cast<uint32_t>(y);
  uint32_t c = static_cast<uint32_t>(z);
  // Reinterpreting as signed makes >> copy the sign bit. A logical shift would change the result
  // whenever an intermediate has its top bit set.
  auto sar = [](uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); };
  a -= b;
  a -= c;
  a ^= sar(c, 13);
  b -= c;
  b -= a;
  b ^= a << 8;
  c -= a;
  c -= b;
  c ^= sar(b, 13);
  a -= b;
  a -= c;
  a ^= sar(c, 12);
  b -= c;
  b -= a;
  b ^= a << 16;
  c -= a;
  c -= b;
  c ^= sar(b, 5);
  a -= b;
  a -= c;
  a ^= sar(c, 3);
  b -= c;
  b -= a;
  b ^= a << 10;
  c -= a;
  c -= b;
  c ^= sar(b, 15);
  // Only c is returned; a and b just feed it. All-zero input stays zero through every step, so (0,
  // 0, 0) hashes to 0.
  return c;
}

std::string Point3D::StringValue() const { return platform::StringPrintf("(%d, %d, %d)", x, y, z); }

}  // namespace krvcore::model
