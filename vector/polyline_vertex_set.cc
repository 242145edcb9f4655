/*
 * Holds the distinct vertices of a span in a hash set and filters, subtracts or unions such sets
 * in place; the span calculator combines them to mark shared vertices.
 */
#include "vector/polyline_vertex_set.h"

namespace krvcore::vector {

PolylineVertexSet::PolylineVertexSet(const model::PolylineSpan2D& span) {
  vertices_.max_load_factor(1.0f);
  vertices_.reserve(span.size());
  vertices_.insert(span.begin(), span.end());
}

void PolylineVertexSet::FilterByInclusion(const PolylineVertexSet& other, int action) {
  const bool removeIncluded = action == kRemoveIfIncluded;
  // A set filtered against itself is decided directly: removing empties it, and keeping leaves it
  // whole.
  if (&other == this) {
    // Every vertex is in the set itself.
    if (removeIncluded) vertices_.clear();
    return;
  }
  for (auto it = vertices_.begin(); it != vertices_.end();) {
    if (other.Contains(*it) == removeIncluded) {
      it = vertices_.erase(it);
    } else {
      ++it;
    }
  }
}

void PolylineVertexSet::UnionWith(const PolylineVertexSet& other) {
  if (&other == this) return;
  vertices_.insert(other.vertices_.begin(), other.vertices_.end());
}

}  // namespace krvcore::vector
