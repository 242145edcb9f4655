#pragma once

#include "model/rectangle_2d.h"

namespace krvcore::model {

class Triangle2D : public Region2D {
 public:
  Triangle2D(Point2D a, Point2D b, Point2D c) : a_(a), b_(b), c_(c) {}
  Triangle2D(const Triangle2D&) = default;
  Triangle2D& operator=(const Triangle2D&) = default;

  const Point2D& a() const { return a_; }
  const Point2D& b() const { return b_; }
  const Point2D& c() const { return c_; }

  Rectangle2D BoundingBox() const override;
  // Barycentric in single precision: edges a-b and a-c belong to the triangle, edge b-c does
  // not, and a degenerate triangle contains nothing.
  bool ContainsPoint(const Point2D& p) const override;
  std::string StringValue() const override;
  std::unique_ptr<Region2D> Clone() const override;
  uint64_t NumberOfVertices() const override { return 3; }
  Point2D VertexAtIndex(uint64_t index) const override;
  Point2D LastVertex() const override { return c_; }

  // Vertex by vertex: the same points in another order are a different triangle.
  bool operator==(const Triangle2D& other) const {
    return a_ == other.a_ && b_ == other.b_ && c_ == other.c_;
  }
  bool operator!=(const Triangle2D& other) const { return !(*this == other); }

 private:
  Point2D a_;
  Point2D b_;
  Point2D c_;
};

}  // namespace krvcore::model
