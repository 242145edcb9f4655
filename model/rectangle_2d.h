#pragma once

#include <vector>

#include "model/region_2d.h"

namespace krvcore::model {

// An axis-aligned world rectangle; both corners belong to it (bounds are inclusive). Nothing
// normalises a rectangle whose high corner is not above and right of its low corner.
class Rectangle2D : public Region2D {
 public:
  // The zero rectangle: what an empty intersection gives.
  Rectangle2D() = default;
  Rectangle2D(int32_t lowX, int32_t lowY, int32_t highX, int32_t highY)
      : low_{lowX, lowY}, high_{highX, highY} {}
  // The corners as given, not sorted.
  Rectangle2D(Point2D low, Point2D high) : low_(low), high_(high) {}
  // center +- radius on both axes.
  Rectangle2D(Point2D center, int32_t radius);
  // The bounding rectangle of the points; the zero rectangle for no points.
  explicit Rectangle2D(const std::vector<Point2D>& points);

  static Rectangle2D MakeWithTwoPoints(Point2D p, Point2D q);
  // The seed of a running union: any union with it is the other operand.
  static Rectangle2D InvalidRectangle();

  const Point2D& low() const { return low_; }
  const Point2D& high() const { return high_; }
  int32_t width() const;
  int32_t height() const;

  Rectangle2D BoundingBox() const override { return *this; }
  bool ContainsPoint(const Point2D& p) const override;
  std::string StringValue() const override;
  std::unique_ptr<Region2D> Clone() const override;
  uint64_t NumberOfVertices() const override { return 4; }
  // Counter-clockwise: (high x, low y), (high x, high y), (low x, high y), (low x, low y).
  Point2D VertexAtIndex(uint64_t index) const override;
  Point2D LastVertex() const override { return low_; }
  // Only the other region's bounding box is looked at.
  bool ContainsRegion2D(const Region2D& other) const override;

  // Touching rectangles intersect.
  bool IntersectsRectangle2D(const Rectangle2D& other) const;
  bool OverlapsLineSegment(Point2D p, Point2D q) const;
  Rectangle2D UnionWithRectangle(const Rectangle2D& other) const;
  Rectangle2D UnionWithPoint(Point2D p) const;
  // The zero rectangle when the two do not meet; touching ones give a degenerate rectangle.
  Rectangle2D IntersectionWithRectangle(const Rectangle2D& other) const;
  Rectangle2D Expand(int32_t d) const { return Expand(d, d); }
  Rectangle2D Expand(int32_t dx, int32_t dy) const;
  // Adds factor x extent on each side: a factor of 0.5 doubles the width.
  Rectangle2D ExpandByFactor(float f) const { return ExpandByFactor(f, f); }
  Rectangle2D ExpandByFactor(float fx, float fy) const;

  uint32_t hash() const;
  bool operator==(const Rectangle2D& other) const {
    return low_ == other.low_ && high_ == other.high_;
  }

 private:
  Point2D low_;
  Point2D high_;
};

}  // namespace krvcore::model
