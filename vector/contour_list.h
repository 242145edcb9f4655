#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/contour_list.h"
#include "renderer/interleaved_vertex_data.h"
#include "renderer/vertex_data.h"
#include "vector/sixteen_bit_meshes.h"
#include "vector/textured_polyline_extrusion.h"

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

  // Walks the contour round and round: element k is vertex (vertex index + k) modulo the vertex
  // count, so running one past the last vertex closes the ring. An empty contour yields its start
  // vertex, or (0, 0) where the list holds none there.
  class wrapping_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = math::Vector2f;
    using difference_type = std::ptrdiff_t;
    using pointer = const math::Vector2f*;
    using reference = math::Vector2f;

    wrapping_iterator(const KRVContourList* list, int contour, int vertex)
        : list_(list), contour_(contour), vertex_(vertex) {}
    math::Vector2f operator*() const { return (*this)[0]; }
    math::Vector2f operator[](difference_type k) const;
    wrapping_iterator& operator++() {
      ++vertex_;
      return *this;
    }
    wrapping_iterator operator++(int) {
      wrapping_iterator before = *this;
      ++vertex_;
      return before;
    }
    difference_type operator-(const wrapping_iterator& other) const {
      return vertex_ - other.vertex_;
    }
    bool operator==(const wrapping_iterator& other) const {
      return list_ == other.list_ && contour_ == other.contour_ && vertex_ == other.vertex_;
    }

   private:
    const KRVContourList* list_;
    int contour_;
    int vertex_;
  };
  wrapping_iterator Wrapping(int vertex) const { return wrapping_iterator(list_, index_, vertex); }

 private:
  const KRVContourList* list_;
  int index_;
};

// Triangles or lines over the distinct vertices of a tessellated list, with 16-bit indices.
using ContourMesh = SixteenBitMesh<math::Vector2f>;

// A textured band of triangles.
using TexturedMesh = SixteenBitMesh<TexturedVertex>;

class KRVContourList : public model::ContourList {
 public:
  KRVContourList() = default;
  KRVContourList(const model::ContourList& other) : model::ContourList(other) {}  // NOLINT
  KRVContourList(const model::ContourList& other, model::Point2D origin)
      : model::ContourList(other, origin) {}

  KRVContour Contour(int index) const { return KRVContour(this, index); }

  // The triangulation under the nonzero rule (2-D positions, triangles) of any size, drawn as
  // one mesh or, past 16-bit indices, as a sequence of meshes that together draw exactly it;
  // made where a GL context is current.
  base::reffed_ptr<renderer::VertexData> GetTriangleMeshes() const;
  // The same made of a triangulation kept from TriangleMeshes; null for no meshes.
  static base::reffed_ptr<renderer::VertexData> TriangleMeshData(
      const std::vector<ContourMesh>& meshes);

  // The GPU forms as single meshes, made where a GL context is current. Each draws 16-bit
  // indices, so a mesh that would need a vertex past index 65,535 fails as a whole: null, with an
  // internal report, rather than indices that wrap onto other vertices.
  //
  // The triangulation under the nonzero rule (2-D positions, triangles).
  base::reffed_ptr<renderer::InterleavedVertexData> GetTriangleMesh() const;
  // Every edge of that triangulation once (2-D positions, lines).
  base::reffed_ptr<renderer::InterleavedVertexData> GetLineMesh() const;
  // The outline of the nonzero area as a band of the given width, textured across it (2-D
  // positions and texture coordinates, triangles).
  base::reffed_ptr<renderer::InterleavedVertexData> GetExtrudedOutline(float width) const;

  // The triangulation cut into meshes 16-bit indices draw (CutIntoSixteenBitMeshes): one mesh,
  // its vertices in the order the tessellator made them, when it fits.
  std::vector<ContourMesh> TriangleMeshes() const;

  // The geometry behind the single-mesh GPU forms; nullopt where they fail.
  std::optional<ContourMesh> TriangleMeshGeometry() const;
  std::optional<ContourMesh> LineMeshGeometry() const;
  std::optional<TexturedMesh> ExtrudedOutlineGeometry(float width) const;

  // Even-odd over every contour, so holes are outside. A list without contours contains nothing.
  bool ContainsPoint(math::Vector2f p) const;
};

}  // namespace krvcore::vector
