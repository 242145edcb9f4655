#pragma once

#include <string>
#include <vector>

#include "model/collidable_set_2d.h"
#include "model/triangle_2d.h"

namespace krvcore::model {

// Triangles over shared vertices: three indices per triangle, each into vertices_.
class IndexedTriangleList2D {
 public:
  IndexedTriangleList2D() = default;
  IndexedTriangleList2D(std::vector<Point2D>&& vertices, std::vector<int>&& indices)
      : vertices_(std::move(vertices)), indices_(std::move(indices)) {}
  IndexedTriangleList2D(IndexedTriangleList2D&&) = default;
  IndexedTriangleList2D& operator=(IndexedTriangleList2D&&) = default;

  const std::vector<Point2D>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }
  // The vertex an index names, or (0, 0) for an index outside the vertices.
  Point2D VertexForIndex(int index) const;
  // The rectangle of the referenced vertices; the zero rectangle without indices.
  Rectangle2D BoundingRectangle() const;
  // The rectangle of every vertex; the zero rectangle without vertices.
  Rectangle2D VertexBoundingRectangle() const;
  std::string StringValue() const;

 private:
  std::vector<Point2D> vertices_;
  std::vector<int> indices_;
};

class TriangleList2D {
 public:
  // One triangle per three consecutive points; a final partial triple is ignored.
  TriangleList2D(const Point2D* points, size_t count);
  explicit TriangleList2D(const IndexedTriangleList2D& indexed);

  const std::vector<Triangle2D>& triangles() const { return triangles_; }
  Rectangle2D BoundingRectangle() const;
  // Heap copies of every triangle; an owning set deletes them.
  void AddToCollidableSet(CollidableSet2D* set) const;
  std::string StringValue() const;

 private:
  std::vector<Triangle2D> triangles_;
};

}  // namespace krvcore::model
