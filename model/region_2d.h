#pragma once

#include <cstdint>
#include <memory>

#include "model/collidable_2d.h"

namespace krvcore::model {

class Polygon2D;

// A closed loop of world points (the closing edge runs from LastVertex to vertex 0) with the
// default containment and intersection rules built from segment tests. Regions are plain values:
// their owners copy, clone and delete them.
class Region2D : public Collidable2D {
 public:
  Rectangle2D BoundingBox() const override = 0;
  bool ContainsPoint(const Point2D& p) const override = 0;
  // Bounding boxes first, then either region holding the other's vertex 0, then edge crossings.
  bool IntersectsRegion2D(const Region2D& other) const override;
  std::string StringValue() const override = 0;

  virtual std::unique_ptr<Region2D> Clone() const = 0;
  virtual uint64_t NumberOfVertices() const = 0;
  virtual Point2D VertexAtIndex(uint64_t index) const = 0;
  // (0, 0) when there are no vertices.
  virtual Point2D LastVertex() const;
  // Whether any vertex lies outside [-2^29, 2^29) on either axis.
  virtual bool IsOutOfWorldBounds() const;
  // Every vertex of the other inside and no edges crossing: touching outlines are not contained.
  virtual bool ContainsRegion2D(const Region2D& other) const;
  // A polygon of the vertices rotated counter-clockwise (radians) about the bounding box's
  // middle, whatever the class of this region.
  virtual std::unique_ptr<Polygon2D> rotateAboutCenter(double angle) const;

  bool HasEdgeIntersectionsWithRegion2D(const Region2D& other) const;
};

}  // namespace krvcore::model
