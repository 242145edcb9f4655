/*
 * Implements the four-cornered region by storing its corners as a closed loop plus a bounding
 * rectangle. The rectangle gives a cheap rejection before the per-vertex containment tests.
 */
#include "model/frustum_2d.h"

#include "model/point_util_2d.h"
#include "platform/foundation/text.h"

namespace krvcore::model {

Frustum2D::Frustum2D(Point2D p1, Point2D p2, Point2D p3, Point2D p4)
    : loop_{p1, p2, p4, p3}, bounds_(std::vector<Point2D>{p1, p2, p3, p4}) {}

bool Frustum2D::ContainsPoint(const Point2D& p) const {
  int crossings = 0;
  for (int i = 0; i < 4; ++i) {
    if (PointUtil2D::CrossesAbove(loop_[i], loop_[(i + 1) % 4], p)) ++crossings;
  }
  // Exactly one of the four edges must report a crossing; a count of three is treated as outside.
  return crossings == 1;
}

std::string Frustum2D::StringValue() const {
  return "[" + loop_[0].StringValue() + ", " + loop_[1].StringValue() + ", " +
         loop_[2].StringValue() + ", " + loop_[3].StringValue() + "]";
}

std::unique_ptr<Region2D> Frustum2D::Clone() const { return std::make_unique<Frustum2D>(*this); }

Point2D Frustum2D::VertexAtIndex(uint64_t index) const {
  // Indices past 3 give (0, 0) rather than failing.
  return index < 4 ? loop_[index] : Point2D{0, 0};
}

bool Frustum2D::ContainsRegion2D(const Region2D& other) const {
  if (!bounds_.IntersectsRectangle2D(other.BoundingBox())) return false;
  const uint64_t count = other.NumberOfVertices();
  for (uint64_t i = 0; i < count; ++i) {
    if (!ContainsPoint(other.VertexAtIndex(i))) return false;
  }
  return true;
}

}  // namespace krvcore::model
