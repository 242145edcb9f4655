#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/contour_list.h"

namespace krvcore::vector {

class KRVContourList;

// A view of one contour of a list; an index out of range has no vertices.
class KRVContour {
 public:
  KRVContour(const KRVContourList* list, int index) : list_(list), index_(index) {}
  int index() const { return index_; }
  size_t VertexCount() const;
  // Edges of the contour crossed by the horizontal ray from p towards +x, half-open: an edge
  // counts when exactly one end lies strictly above p.y and it crosses at x >= p.x. A vertex on
  // the ray is thus counted once, and edges along the ray not at all.
  int CountRayCrosses(math::Vector2f p) const;
  bool ContainsPoint(math::Vector2f p) const;
  std::string StringValue() const;

 private:
  const KRVContourList* list_;
  int index_;
};

// Triangles or lines over the distinct vertices of a tessellated list, with 16-bit indices.
struct ContourMesh {
  std::vector<math::Vector2f> vertices;
  std::vector<uint16_t> indices;
};

class KRVContourList : public model::ContourList {
 public:
  KRVContourList() = default;
  KRVContourList(const model::ContourList& other) : model::ContourList(other) {}  // NOLINT
  KRVContourList(const model::ContourList& other, model::Point2D origin)
      : model::ContourList(other, origin) {}

  KRVContour Contour(int index) const { return KRVContour(this, index); }
  // The triangulation under the nonzero rule; empty (with an internal report) when it would need
  // more than 65536 vertices.
  ContourMesh GetTriangleMesh() const;
  // Every edge of that triangulation once, as index pairs.
  ContourMesh GetLineMesh() const;
  // Even-odd over every contour, so holes are outside. A list without contours contains nothing.
  bool ContainsPoint(math::Vector2f p) const;
};

}  // namespace krvcore::vector
