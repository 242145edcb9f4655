#pragma once

#include "model/rectangle_2d.h"

namespace krvcore::model {

// A convex four-cornered view region: for a camera, the two near corners then the two far
// corners in the same left-to-right order. p3 lies opposite p1 and p4 opposite p2, so the loop
// is p1, p2, p4, p3.
class Frustum2D : public Region2D {
 public:
  Frustum2D(Point2D p1, Point2D p2, Point2D p3, Point2D p4);

  Rectangle2D BoundingBox() const override { return bounds_; }
  // Exactly one upward crossing: bottom and left boundaries inside, top and right outside.
  bool ContainsPoint(const Point2D& p) const override;
  std::string StringValue() const override;
  std::unique_ptr<Region2D> Clone() const override;
  uint64_t NumberOfVertices() const override { return 4; }
  Point2D VertexAtIndex(uint64_t index) const override;
  Point2D LastVertex() const override { return loop_[3]; }
  // Every vertex of the region inside; no edge test, the quadrilateral being convex.
  bool ContainsRegion2D(const Region2D& other) const override;

 private:
  Point2D loop_[4];
  Rectangle2D bounds_;
};

}  // namespace krvcore::model
