/*
 * Gives a triangle's bounding box, its point containment test, its debug text, a heap copy and
 * vertex access by index, all from its three stored corners.
 */
#include "model/triangle_2d.h"

#include <algorithm>

#include "model/int32_round.h"

namespace krvcore::model {

using math::WrapSub;

Rectangle2D Triangle2D::BoundingBox() const {
  return Rectangle2D(std::min({a_.x, b_.x, c_.x}), std::min({a_.y, b_.y, c_.y}),
                     std::max({a_.x, b_.x, c_.x}), std::max({a_.y, b_.y, c_.y}));
}

bool Triangle2D::ContainsPoint(const Point2D& p) const {
  auto f = [](int32_t v) { return static_cast<float>(v); };
  // Edge vectors are taken from a: e0 toward c, e1 toward b and e2 toward p; u weighs e0 and v
  // weighs e1.
  const float e0x = f(WrapSub(c_.x, a_.x)), e0y = f(WrapSub(c_.y, a_.y));
  const float e1x = f(WrapSub(b_.x, a_.x)), e1y = f(WrapSub(b_.y, a_.y));
  const float e2x = f(WrapSub(p.x, a_.x)), e2y = f(WrapSub(p.y, a_.y));
  const float d00 = e0x * e0x + e0y * e0y;
  const float d01 = e0x * e1x + e0y * e1y;
  const float d02 = e0x * e2x + e0y * e2y;
  const float d11 = e1x * e1x + e1y * e1y;
  const float d12 = e1x * e2x + e1y * e2y;
  const float inv = 1 / (d00 * d11 - d01 * d01);
  const float u = (d11 * d02 - d01 * d12) * inv;
  const float v = (d00 * d12 - d01 * d02) * inv;
  // For (0,0), (10,0), (0,10) and p = (2, 2), u = v = 0.2, so p is inside; a collinear triangle
  // makes the divisor zero, u and v come out infinite or NaN, and the test fails.
  return u >= 0 && v >= 0 && u + v < 1;
}

std::string Triangle2D::StringValue() const {
  return "[" + a_.StringValue() + ", " + b_.StringValue() + ", " + c_.StringValue() + "]";
}

std::unique_ptr<Region2D> Triangle2D::Clone() const { return std::make_unique<Triangle2D>(*this); }

Point2D Triangle2D::VertexAtIndex(uint64_t index) const {
  switch (index) {
    case 0:
      return a_;
    case 1:
      return b_;
    case 2:
      return c_;
    default:
      // An index past 2 gives the origin, not an error.
      return {0, 0};
  }
}

}  // namespace krvcore::model
