#pragma once

#include <vector>

#include "model/rectangle_2d.h"

namespace krvcore::model {

// A closed loop of world points (the first point is not repeated). Its own tests need no
// particular orientation, convexity or simplicity.
class Polygon2D : public Region2D {
 public:
  explicit Polygon2D(std::vector<Point2D>&& points) : points_(std::move(points)) {}

  const std::vector<Point2D>& points() const { return points_; }

  // The zero rectangle for a polygon without vertices.
  Rectangle2D BoundingBox() const override;
  // Crossing count, half-open: bottom and left edges inside, top and right edges outside. A
  // polygon without vertices contains nothing.
  bool ContainsPoint(const Point2D& p) const override;
  std::string StringValue() const override;
  std::unique_ptr<Region2D> Clone() const override;
  uint64_t NumberOfVertices() const override { return points_.size(); }
  // (0, 0) past the last vertex.
  Point2D VertexAtIndex(uint64_t index) const override;

 private:
  std::vector<Point2D> points_;
};

}  // namespace krvcore::model
