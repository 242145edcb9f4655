/*
 * Geometry of the inclusive axis-aligned rectangle. It builds rectangles from corners, from a
 * centre and radius, or from a point list, and provides point, region and segment tests, unions,
 * intersections and expansion. The zero rectangle serves both as the default and as the empty
 * result of an intersection. InvalidRectangle seeds running unions. The vertex order, ending at
 * low, matches LastVertex so the edge walks of the base region see one closed loop.
 */
#include "model/rectangle_2d.h"

#include <algorithm>
#include <limits>

#include "model/int32_round.h"
#include "model/point_util_2d.h"
#include "platform/foundation/text.h"

namespace krvcore::model {

using math::WrapAdd;
using math::WrapSub;

Rectangle2D::Rectangle2D(Point2D center, int32_t radius)
    : low_{WrapSub(center.x, radius), WrapSub(center.y, radius)},
      high_{WrapAdd(center.x, radius), WrapAdd(center.y, radius)} {}

Rectangle2D::Rectangle2D(const std::vector<Point2D>& points) {
  if (points.empty()) return;
  // Seeding with the first point, not the invalid rectangle, makes the first iteration a no-op.
  // For example, {(3, 9), (-1, 4), (2, 12)} gives (-1, 4)-(3, 12).
  low_ = high_ = points.front();
  for (const Point2D& p : points) {
    low_ = {std::min(low_.x, p.x), std::min(low_.y, p.y)};
    high_ = {std::max(high_.x, p.x), std::max(high_.y, p.y)};
  }
}

// Sorts each axis separately, so (5, -1) and (-3, 7) give (-3, -1)-(5, 7).
Rectangle2D Rectangle2D::MakeWithTwoPoints(Point2D p, Point2D q) {
  return Rectangle2D(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                     std::max(p.y, q.y));
}

// The high corner lies below the low corner on both axes. min and max in a union therefore always
// pick the other operand's corners: union with (0, 0, 10, 3) gives (0, 0, 10, 3).
Rectangle2D Rectangle2D::InvalidRectangle() {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  return Rectangle2D(kMax, kMax, kMin, kMin);
}

// High minus low with no +1, so a one-point rectangle has width 0 even though it holds that point.
int32_t Rectangle2D::width() const { return WrapSub(high_.x, low_.x); }
int32_t Rectangle2D::height() const { return WrapSub(high_.y, low_.y); }

bool Rectangle2D::ContainsPoint(const Point2D& p) const {
  return low_.x <= p.x && p.x <= high_.x && low_.y <= p.y && p.y <= high_.y;
}

std::string Rectangle2D::StringValue() const {
  return platform::StringPrintf("(x:%d, y:%d, w:%d, h:%d)", low_.x, low_.y, width(), height());
}

std::unique_ptr<Region2D> Rectangle2D::Clone() const {
  return std::make_unique<Rectangle2D>(*this);
}

// Counter-clockwise from the bottom-right corner and ending at low, so index 3 equals LastVertex.
// Any index past 3 gives the origin.
Point2D Rectangle2D::VertexAtIndex(uint64_t index) const {
  switch (index) {
    case 0:
      return {high_.x, low_.y};
    case 1:
      return high_;
    case 2:
      return {low_.x, high_.y};
    case 3:
      return low_;
    default:
      return {0, 0};
  }
}

bool Rectangle2D::ContainsRegion2D(const Region2D& other) const {
  const Rectangle2D box = other.BoundingBox();
  return low_.x <= box.low_.x && low_.y <= box.low_.y && box.high_.x <= high_.x &&
         box.high_.y <= high_.y;
}

bool Rectangle2D::IntersectsRectangle2D(const Rectangle2D& other) const {
  return !(low_.x > other.high_.x || low_.y > other.high_.y || high_.x < other.low_.x ||
           high_.y < other.low_.y);
}

bool Rectangle2D::OverlapsLineSegment(Point2D p, Point2D q) const {
  // An end point inside settles it. Otherwise a segment that meets the rectangle must cross one of
  // the four edges tested below.
  if (ContainsPoint(p) || ContainsPoint(q)) return true;
  const Point2D topLeft = {low_.x, high_.y};
  const Point2D bottomRight = {high_.x, low_.y};
  // Left, bottom, top and right edges, in that order.
  return PointUtil2D::SegmentsIntersect(p, q, low_, topLeft) ||
         PointUtil2D::SegmentsIntersect(p, q, low_, bottomRight) ||
         PointUtil2D::SegmentsIntersect(p, q, high_, topLeft) ||
         PointUtil2D::SegmentsIntersect(p, q, high_, bottomRight);
}

Rectangle2D Rectangle2D::UnionWithRectangle(const Rectangle2D& other) const {
  return Rectangle2D(std::min(low_.x, other.low_.x), std::min(low_.y, other.low_.y),
                     std::max(high_.x, other.high_.x), std::max(high_.y, other.high_.y));
}

Rectangle2D Rectangle2D::UnionWithPoint(Point2D p) const {
  return UnionWithRectangle(Rectangle2D(p, p));
}

Rectangle2D Rectangle2D::IntersectionWithRectangle(const Rectangle2D& other) const {
  // Max of the lows and min of the highs. Rectangles touching at (10, 10) give that single point.
  const Rectangle2D result(std::max(low_.x, other.low_.x), std::max(low_.y, other.low_.y),
                           std::min(high_.x, other.high_.x), std::min(high_.y, other.high_.y));
  // An inverted result means the two do not meet, and it is replaced by the zero rectangle.
  if (result.low_.x > result.high_.x || result.low_.y > result.high_.y) return Rectangle2D();
  return result;
}

Rectangle2D Rectangle2D::Expand(int32_t dx, int32_t dy) const {
  return Rectangle2D(WrapSub(low_.x, dx), WrapSub(low_.y, dy), WrapAdd(high_.x, dx),
                     WrapAdd(high_.y, dy));
}

Rectangle2D Rectangle2D::ExpandByFactor(float fx, float fy) const {
  // The extent times the factor, truncated, is added on each side. Height 3 × 0.5 = 1.5 becomes 1,
  // so (0, 0, 10, 3) grows to (-5, -1, 15, 4).
  const int32_t mx = math::TruncateToInt32(static_cast<float>(width()) * fx);
  const int32_t my = math::TruncateToInt32(static_cast<float>(height()) * fy);
  return Expand(mx, my);
}

uint32_t Rectangle2D::hash() const { return low_.hash() + 31 * high_.hash(); }

}  // namespace krvcore::model
