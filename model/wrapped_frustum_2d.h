#pragma once

#include <optional>

#include "model/frustum_2d.h"
#include "model/wrapped_rectangle_2d.h"

namespace krvcore::model {

// The camera's ground footprint on the repeating world. When it crosses the antimeridian its
// outline is kept as six segments: the two pieces on either side, without the cut lines, which
// lie just outside the world. A footprint wider than the world (or one whose corners do not
// cross the antimeridian exactly twice around its loop) cannot be described that way and is
// taken as a band of the whole world width between its lowest and highest y.
class WrappedFrustum2D : public WrappedRegion2D {
 public:
  WrappedFrustum2D(Point2D p1, Point2D p2, Point2D p3, Point2D p4);
  WrappedFrustum2D(const WrappedFrustum2D&) = default;
  WrappedFrustum2D& operator=(const WrappedFrustum2D&) = default;

  // A shared footprint with all four corners at (0, 0), made once and never freed.
  static const WrappedFrustum2D& EmptyWrappedFrustum2D();

  std::unique_ptr<WrappedFrustum2D> Clone() const;
  bool isSplit() const { return split_; }
  // Whether the footprint was taken as a whole-world-width band.
  bool isWholeWorldWidth() const { return whole_width_.has_value(); }

  std::unique_ptr<Region2D> UnwrappedRegion() const override;
  uint64_t NumberOfSegments() const override;
  WFSegmentEndpoints SegmentAtIndex(uint64_t index) const override;
  uint64_t NumberOfVertices() const override { return 4; }
  // The wrapped corners in loop order p1, p2, p4, p3.
  Point2D VertexAtIndex(uint64_t index) const override;
  Point2D LastVertex() const override { return corners_[2]; }
  WrappedRectangle2D BoundingBox() const override;
  Rectangle2D UnwrappedBoundingBox() const { return unwrapped_.BoundingBox(); }
  bool ContainsPoint(const Point2D& p) const override;
  // Every vertex of the region inside; no edge test.
  bool ContainsRegion2D(const Region2D& region) const override;
  std::string StringValue() const override;

  // Only the wrapped corners count.
  bool operator==(const WrappedFrustum2D& other) const;
  bool operator!=(const WrappedFrustum2D& other) const { return !(*this == other); }

 private:
  void SplitAtAntimeridian();

  bool split_ = false;
  Point2D corners_[4];  // p1, p2, p3, p4 wrapped, in argument order
  Frustum2D unwrapped_;
  WFSegmentEndpoints segments_[6] = {};
  std::optional<WrappedRectangle2D> whole_width_;
};

}  // namespace krvcore::model
