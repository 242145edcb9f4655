/*
 * Gives wrapped regions default answers for containment and intersection, built only from each
 * subclass's vertices, segments, bounding box and point test. Both tests first reject on bounding
 * boxes, then test single points, and fall back to edge crossings between this region's segments
 * and the other region's closed ring of vertices.
 */
#include "model/wrapped_region_2d.h"

#include "model/point_util_2d.h"
#include "model/rectangle_2d.h"
#include "model/wrapped_rectangle_2d.h"

namespace krvcore::model {

Point2D WrappedRegion2D::LastVertex() const {
  const uint64_t count = NumberOfVertices();
  // A region with no vertices gives the origin.
  return count == 0 ? Point2D{0, 0} : VertexAtIndex(count - 1);
}

bool WrappedRegion2D::ContainsRegion2D(const Region2D& region) const {
  // Every vertex inside is not enough: an edge may leave and re-enter between two inside vertices,
  // which the edge check at the end catches.
  if (!BoundingBox().IntersectsRectangle2D(region.BoundingBox())) return false;
  const uint64_t count = region.NumberOfVertices();
  for (uint64_t i = 0; i < count; ++i) {
    if (!ContainsPoint(region.VertexAtIndex(i))) return false;
  }
  return !HasEdgeIntersectionsWithRegion2D(region);
}

bool WrappedRegion2D::IntersectsRegion2D(const Region2D& region) const {
  if (!BoundingBox().IntersectsRectangle2D(region.BoundingBox())) return false;
  // A vertex of either region inside the other proves overlap; otherwise the two can only meet
  // where edges cross.
  if (region.NumberOfVertices() > 0 && ContainsPoint(region.VertexAtIndex(0))) return true;
  if (NumberOfVertices() > 0 && region.ContainsPoint(VertexAtIndex(0))) return true;
  return HasEdgeIntersectionsWithRegion2D(region);
}

bool WrappedRegion2D::HasEdgeIntersectionsWithRegion2D(const Region2D& region) const {
  const uint64_t segments = NumberOfSegments();
  const uint64_t vertices = region.NumberOfVertices();
  if (segments == 0 || vertices == 0) return false;
  for (uint64_t i = 0; i < segments; ++i) {
    const WFSegmentEndpoints segment = SegmentAtIndex(i);
    // Starting from the last vertex makes the first pair the closing edge from the last vertex
    // back to the first.
    Point2D previous = region.LastVertex();
    for (uint64_t j = 0; j < vertices; ++j) {
      const Point2D current = region.VertexAtIndex(j);
      if (PointUtil2D::SegmentsIntersect(segment.start, segment.end, previous, current)) {
        return true;
      }
      previous = current;
    }
  }
  return false;
}

}  // namespace krvcore::model
