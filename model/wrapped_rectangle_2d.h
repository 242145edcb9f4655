#pragma once

#include "model/coordinate_rectangle.h"
#include "model/rectangle_2d.h"
#include "model/wrapped_region_2d.h"

namespace krvcore::model {

// A world rectangle on the repeating world. Its corners are wrapped into [-2^29, 2^29); when the
// wrapped low x lies east of the wrapped high x the rectangle crosses the antimeridian (split)
// and is the union of an eastern and a western piece. A rectangle at least one world wide
// covers every x.
class WrappedRectangle2D : public WrappedRegion2D {
 public:
  WrappedRectangle2D() = default;
  explicit WrappedRectangle2D(const Rectangle2D& rectangle);
  WrappedRectangle2D(const WrappedRectangle2D&) = default;
  WrappedRectangle2D& operator=(const WrappedRectangle2D&) = default;

  // From a coordinate rectangle (centre and span in degrees). A rectangle across the
  // antimeridian comes out split; one spanning 360 degrees or more covers the whole width.
  static WrappedRectangle2D WrappedRectFromKRVCoordinateRect(const KRVCoordinateRectangle& r);

  bool isSplit() const { return split_; }
  const Point2D& wrappedLow() const { return wrapped_low_; }
  const Point2D& wrappedHigh() const { return wrapped_high_; }
  const Rectangle2D& unwrapped() const { return unwrapped_; }

  std::unique_ptr<Region2D> UnwrappedRegion() const override;
  uint64_t NumberOfSegments() const override { return split_ ? 6 : 4; }
  WFSegmentEndpoints SegmentAtIndex(uint64_t index) const override;
  uint64_t NumberOfVertices() const override { return 4; }
  Point2D VertexAtIndex(uint64_t index) const override;
  Point2D LastVertex() const override { return wrapped_low_; }
  WrappedRectangle2D BoundingBox() const override { return *this; }
  bool ContainsPoint(const Point2D& p) const override;
  bool ContainsRegion2D(const Region2D& region) const override;
  // Whether the region meets the rectangle or any copy of it a whole number of world widths east
  // or west: each copy is the same place. One answer, whichever side of the antimeridian the
  // rectangle was given on, and also for a rectangle wholly outside the world (the eastern half
  // of one that crossed the antimeridian), whose corners wrap while its unwrapped extent does not.
  bool IntersectsRegion2D(const Region2D& region) const override;
  std::string StringValue() const override;

  bool IntersectsRectangle2D(const Rectangle2D& r) const;
  bool IntersectsWrappedRectangle2D(const WrappedRectangle2D& other) const;
  // Overlap in world units squared, counting every piece of a split rectangle.
  static double IntersectionArea(const WrappedRectangle2D& a, const WrappedRectangle2D& b);
  double AreaMeters2() const;
  // Scales the size about the centre: a factor of 1 keeps it, 2 doubles it.
  WrappedRectangle2D ExpandByFactor(double fx, double fy) const;
  // Half-width capped at 2^29, half-height at 2^30; y kept within [-2^29, 2^29].
  WrappedRectangle2D ResizeAroundCenter(int32_t halfWidth, int32_t halfHeight) const;

  uint32_t hash() const { return unwrapped_.hash(); }
  bool operator==(const WrappedRectangle2D& other) const {
    return wrapped_low_ == other.wrapped_low_ && wrapped_high_ == other.wrapped_high_;
  }

 private:
  bool split_ = false;
  Point2D wrapped_low_;
  Point2D wrapped_high_;
  Rectangle2D unwrapped_;
  int32_t offset_ = 0;
  int32_t shifted_low_x_ = 0;
  int32_t shifted_high_x_ = 0;
};

}  // namespace krvcore::model

// The coordinate rectangle of a wrapped world rectangle; one across the antimeridian gets a
// positive longitude span.
KRVCoordinateRectangle KRVCoordinateRectangleMakeFromWrappedRectangle2D(
    const krvcore::model::WrappedRectangle2D& w);
