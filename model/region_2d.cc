/*
 * Default region algorithms written only in terms of BoundingBox, ContainsPoint, NumberOfVertices
 * and VertexAtIndex. A subclass that supplies those gets intersection, containment, world-bounds
 * checks and rotation. Every edge walk treats the vertices as a closed loop by starting from
 * LastVertex, so the closing edge to vertex 0 is tested first.
 */
#include "model/region_2d.h"

#include <cmath>
#include <vector>

#include "model/int32_round.h"
#include "model/model_constants.h"
#include "model/point_util_2d.h"
#include "model/polygon_2d.h"
#include "model/rectangle_2d.h"

namespace krvcore::model {

bool Region2D::IntersectsRegion2D(const Region2D& other) const {
  if (!BoundingBox().IntersectsRectangle2D(other.BoundingBox())) return false;
  // One region wholly inside the other crosses no edges. Testing vertex 0 each way catches that
  // case.
  if (other.NumberOfVertices() > 0 && ContainsPoint(other.VertexAtIndex(0))) return true;
  if (NumberOfVertices() > 0 && other.ContainsPoint(VertexAtIndex(0))) return true;
  return HasEdgeIntersectionsWithRegion2D(other);
}

Point2D Region2D::LastVertex() const {
  const uint64_t count = NumberOfVertices();
  return count == 0 ? Point2D{0, 0} : VertexAtIndex(count - 1);
}

bool Region2D::IsOutOfWorldBounds() const {
  const uint64_t count = NumberOfVertices();
  for (uint64_t i = 0; i < count; ++i) {
    const Point2D v = VertexAtIndex(i);
    // Half-open per axis: -2^29 is inside and 2^29 is outside.
    if (v.x < -KRVx_kModel_HalfWorldWidth || v.x >= KRVx_kModel_HalfWorldWidth ||
        v.y < -KRVx_kModel_HalfWorldWidth || v.y >= KRVx_kModel_HalfWorldWidth) {
      return true;
    }
  }
  return false;
}

bool Region2D::ContainsRegion2D(const Region2D& other) const {
  // Disjoint boxes rule out containment before the per-vertex loop runs.
  if (!BoundingBox().IntersectsRectangle2D(other.BoundingBox())) return false;
  const uint64_t count = other.NumberOfVertices();
  for (uint64_t i = 0; i < count; ++i) {
    if (!ContainsPoint(other.VertexAtIndex(i))) return false;
  }
  // Every vertex inside is not enough for a concave container; an edge may still leave and
  // re-enter.
  return !HasEdgeIntersectionsWithRegion2D(other);
}

std::unique_ptr<Polygon2D> Region2D::rotateAboutCenter(double angle) const {
  const Rectangle2D box = BoundingBox();
  const Point2D center = {
      static_cast<int32_t>((static_cast<int64_t>(box.low().x) + box.high().x) / 2),
      static_cast<int32_t>((static_cast<int64_t>(box.low().y) + box.high().y) / 2)};
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const uint64_t count = NumberOfVertices();
  std::vector<Point2D> rotated;
  rotated.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const Point2D d = VertexAtIndex(i) - center;
    // Rotation by the angle about the centre, truncated back to int32.
    rotated.push_back({math::TruncateToInt32(c * d.x - s * d.y + center.x),
                       math::TruncateToInt32(c * d.y + s * d.x + center.y)});
  }
  return std::make_unique<Polygon2D>(std::move(rotated));
}

bool Region2D::HasEdgeIntersectionsWithRegion2D(const Region2D& other) const {
  const uint64_t count = NumberOfVertices();
  const uint64_t otherCount = other.NumberOfVertices();
  // An empty region has no edges, so it never crosses anything.
  if (count == 0 || otherCount == 0) return false;
  Point2D previous = LastVertex();
  for (uint64_t i = 0; i < count; ++i) {
    const Point2D current = VertexAtIndex(i);
    Point2D otherPrevious = other.LastVertex();
    // Every edge pair is tested, which costs count × otherCount segment tests.
    for (uint64_t j = 0; j < otherCount; ++j) {
      const Point2D otherCurrent = other.VertexAtIndex(j);
      if (PointUtil2D::SegmentsIntersect(previous, current, otherPrevious, otherCurrent)) {
        return true;
      }
      otherPrevious = otherCurrent;
    }
    previous = current;
  }
  return false;
}

}  // namespace krvcore::model
