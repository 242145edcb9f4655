#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/region_2d.h"

namespace krvcore::model {

class WrappedRectangle2D;

// One boundary segment of a wrapped region.
struct WFSegmentEndpoints {
  Point2D start;
  Point2D end;
  friend bool operator==(const WFSegmentEndpoints&, const WFSegmentEndpoints&) = default;
};

// A region on the repeating world (x + 2^30 is the same place). It keeps its unwrapped shape,
// its corners wrapped into [-2^29, 2^29) and, when it crosses the antimeridian, boundary
// segments split where it crosses, so that containment and intersection hold on both sides.
class WrappedRegion2D {
 public:
  virtual ~WrappedRegion2D() = default;

  virtual std::unique_ptr<Region2D> UnwrappedRegion() const = 0;
  virtual uint64_t NumberOfSegments() const = 0;
  virtual WFSegmentEndpoints SegmentAtIndex(uint64_t index) const = 0;
  virtual uint64_t NumberOfVertices() const = 0;
  virtual Point2D VertexAtIndex(uint64_t index) const = 0;
  virtual Point2D LastVertex() const;
  virtual WrappedRectangle2D BoundingBox() const = 0;
  virtual bool ContainsPoint(const Point2D& p) const = 0;
  virtual bool ContainsRegion2D(const Region2D& region) const;
  virtual bool IntersectsRegion2D(const Region2D& region) const;
  virtual std::string StringValue() const = 0;

  bool HasEdgeIntersectionsWithRegion2D(const Region2D& region) const;
};

}  // namespace krvcore::model
