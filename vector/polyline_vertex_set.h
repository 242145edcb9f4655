#pragma once

#include <cstddef>
#include <unordered_set>

#include "model/point_2d.h"
#include "model/polyline_span_2d.h"

namespace krvcore::vector {

// The distinct integer vertices of a polyline span, with the set operations that the polyline
// span computation combines them with.
class PolylineVertexSet {
 public:
  // What FilterByInclusion does with a vertex the other set holds.
  enum InclusionAction { kKeepIfIncluded = 0, kRemoveIfIncluded = 1 };

  struct PointHash {
    size_t operator()(const model::Point2D& p) const { return p.hash(); }
  };
  using Set = std::unordered_set<model::Point2D, PointHash>;

  explicit PolylineVertexSet(const model::PolylineSpan2D& span);

  // Removes every vertex the other set holds.
  void Subtract(const PolylineVertexSet& other) { FilterByInclusion(other, kRemoveIfIncluded); }
  // Keeps only the vertices the other set holds.
  void IntersectWith(const PolylineVertexSet& other) { FilterByInclusion(other, kKeepIfIncluded); }
  void FilterByInclusion(const PolylineVertexSet& other, int action);
  void UnionWith(const PolylineVertexSet& other);

  size_t size() const { return vertices_.size(); }
  bool Contains(const model::Point2D& p) const { return vertices_.count(p) != 0; }
  const Set& vertices() const { return vertices_; }

 private:
  Set vertices_;
};

}  // namespace krvcore::vector
