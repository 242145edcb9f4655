#include "vector/contour_list.h"

#include <GL/glu.h>

#include <set>

#include "model/contour_generator.h"

namespace krvcore::vector {

size_t KRVContour::VertexCount() const {
  if (index_ < 0 || static_cast<size_t>(index_) >= list_->ContourCount()) return 0;
  const auto [begin, end] = list_->ContourRange(static_cast<size_t>(index_));
  return end - begin;
}

int KRVContour::CountRayCrosses(math::Vector2f p) const {
  if (VertexCount() == 0) return 0;
  const auto [begin, end] = list_->ContourRange(static_cast<size_t>(index_));
  const std::vector<math::Vector2f>& v = list_->vertices_;
  int count = 0;
  for (size_t j = begin; j < end; ++j) {
    const math::Vector2f a = v[j];
    const math::Vector2f b = v[j + 1 < end ? j + 1 : begin];
    if ((a.y > p.y) == (b.y > p.y)) continue;
    const double x = a.x + (static_cast<double>(p.y) - a.y) * (static_cast<double>(b.x) - a.x) /
                               (static_cast<double>(b.y) - a.y);
    if (x >= p.x) ++count;
  }
  return count;
}

bool KRVContour::ContainsPoint(math::Vector2f p) const { return (CountRayCrosses(p) & 1) != 0; }

std::string KRVContour::StringValue() const {
  std::string text = "<KRVContour (" + std::to_string(VertexCount()) + "): ";
  if (VertexCount() > 0) {
    const auto [begin, end] = list_->ContourRange(static_cast<size_t>(index_));
    for (size_t i = begin; i < end; ++i) {
      const math::Vector2f v = list_->vertices_[i];
      text += "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ") ";
    }
  }
  return text + ">";
}

bool KRVContourList::ContainsPoint(math::Vector2f p) const {
  int crossings = 0;
  for (size_t c = 0; c < ContourCount(); ++c) {
    crossings += Contour(static_cast<int>(c)).CountRayCrosses(p);
  }
  return (crossings & 1) != 0;
}

ContourMesh KRVContourList::GetTriangleMesh() const {
  model::KRVContourMeshGenerator generator(GLU_TESS_WINDING_NONZERO);
  generator.AddContourList(*this);
  generator.ClosePolygon();
  ContourMesh mesh;
  mesh.indices = generator.MeshIndices();
  if (!mesh.indices.empty()) mesh.vertices = generator.vertices();
  return mesh;
}

ContourMesh KRVContourList::GetLineMesh() const {
  ContourMesh triangles = GetTriangleMesh();
  std::vector<std::set<uint16_t>> neighbours(triangles.vertices.size());
  for (size_t i = 0; i + 2 < triangles.indices.size(); i += 3) {
    const uint16_t a = triangles.indices[i], b = triangles.indices[i + 1],
                   c = triangles.indices[i + 2];
    neighbours[a].insert(b);
    neighbours[b].insert(c);
    neighbours[c].insert(a);
  }
  ContourMesh lines;
  lines.vertices = std::move(triangles.vertices);
  for (size_t v = 0; v < neighbours.size(); ++v) {
    for (uint16_t w : neighbours[v]) {
      // An edge shared by two triangles appears once in each direction: keep one.
      if (v >= w && neighbours[w].count(static_cast<uint16_t>(v))) continue;
      lines.indices.push_back(static_cast<uint16_t>(v));
      lines.indices.push_back(w);
    }
  }
  return lines;
}

}  // namespace krvcore::vector
