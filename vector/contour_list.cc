/*
 * Adds point containment, a ring-walking iterator and GPU meshes to model contour lists.
 * KRVContour is a view by index into its list's shared vertices_, bounded through ContourRange,
 * and containment takes the parity of half-open ray crossings. The mesh paths tessellate the list
 * under the nonzero winding rule through KRVContourMeshGenerator. They then cut the result into
 * 16-bit pieces, build triangle or edge meshes that fail as a whole past 16-bit indices, or
 * extrude the outline of the nonzero area into a textured band. The Get forms wrap that geometry
 * in named vertex data.
 */
#include "vector/contour_list.h"

#include <GL/glu.h>

#include <set>

#include "base/internal_report.h"
#include "model/contour_generator.h"
#include "platform/gl/gles.h"

namespace krvcore::vector {

size_t KRVContour::VertexCount() const {
  // A negative or too-large index reads as empty; callers check VertexCount before asking
  // ContourRange.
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
    // The last vertex joins back to the first, closing the ring.
    const math::Vector2f b = v[j + 1 < end ? j + 1 : begin];
    // Strict > makes the test half-open: with p.y 5, an edge from y 0 to y 5 is skipped and one
    // from 5 to 10 counts.
    if ((a.y > p.y) == (b.y > p.y)) continue;
    // The x where the edge meets y = p.y; the divisor is nonzero because the ends lie on opposite
    // sides.
    const double x = a.x + (static_cast<double>(p.y) - a.y) * (static_cast<double>(b.x) - a.x) /
                               (static_cast<double>(b.y) - a.y);
    // With >=, a point on an edge counts it: on the square, (10, 5) meets the right edge at x 10
    // and is inside, while (0, 5) meets both sides and is outside.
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
    // Summing before taking parity makes the whole list even-odd: a point in a hole crosses the
    // outer and inner rings once each.
    crossings += Contour(static_cast<int>(c)).CountRayCrosses(p);
  }
  return (crossings & 1) != 0;
}

math::Vector2f KRVContour::wrapping_iterator::operator[](difference_type k) const {
  if (contour_ < 0 || static_cast<size_t>(contour_) >= list_->ContourCount()) return {};
  const auto [begin, end] = list_->ContourRange(static_cast<size_t>(contour_));
  const auto n = static_cast<difference_type>(end - begin);
  if (n == 0) return begin < list_->vertices_.size() ? list_->vertices_[begin] : math::Vector2f{};
  // The double modulo keeps negative offsets in range: vertex 0, k -1 and n 4 give (-1 % 4 + 4) %
  // 4 = 3.
  const difference_type offset = ((vertex_ + k) % n + n) % n;
  return list_->vertices_[begin + static_cast<size_t>(offset)];
}

namespace {

using IVD = renderer::InterleavedVertexData;

// Extruded outlines are drawn across their width with mitred corners (the 0x8 bit has no effect
// on that path).
constexpr uint32_t kOutlineExtrusionFlags = kTexturedPolylineMitred | kTexturedPolylineJoints;

constexpr const char kTriangulatedName[] = "TriangluatedPolygonVertexData";
constexpr const char kOutlineName[] = "PolygonOutlineVertexData";

// Adopts the reference of the new object; line meshes built here carry the same name as triangles.
base::reffed_ptr<IVD> MakeVertexData(const ContourMesh& mesh, IVD::VertexType mode) {
  return base::reffed_ptr<IVD>(
      new IVD(mesh.vertices, mesh.indices, IVD::kVertexPosition2D, mode, kTriangulatedName),
      base::kAdoptRef);
}

}  // namespace

std::vector<ContourMesh> KRVContourList::TriangleMeshes() const {
  model::KRVContourMeshGenerator generator(GLU_TESS_WINDING_NONZERO);
  generator.AddContourList(*this);
  generator.ClosePolygon();
  // 32-bit indices, so this path does not overflow before the cut.
  const std::vector<uint32_t> indices = generator.WideMeshIndices();
  // Without triangles the vertices are of no use.
  if (indices.empty()) return {ContourMesh{}};
  // The pieces keep the tessellator's triangle order and are drawn as GL_TRIANGLES by
  // TriangleMeshData.
  return CutIntoSixteenBitMeshes(generator.vertices(), indices, 3);
}

std::optional<ContourMesh> KRVContourList::TriangleMeshGeometry() const {
  model::KRVContourMeshGenerator generator(GLU_TESS_WINDING_NONZERO);
  generator.AddContourList(*this);
  generator.ClosePolygon();
  ContourMesh mesh;
  // A mesh past 16-bit indices comes back without indices, reported by the generator.
  mesh.indices = generator.MeshIndices();
  // Overflow is checked before the indices are used.
  if (generator.overflowed()) return std::nullopt;
  // An empty triangulation leaves the vertices empty as well.
  if (!mesh.indices.empty()) mesh.vertices = generator.vertices();
  return mesh;
}

std::optional<ContourMesh> KRVContourList::LineMeshGeometry() const {
  std::optional<ContourMesh> triangles = TriangleMeshGeometry();
  if (!triangles) return std::nullopt;
  // For each vertex, the set of directed edges a -> b, b -> c and c -> a leaving it; the sets drop
  // repeats.
  std::vector<std::set<uint16_t>> neighbours(triangles->vertices.size());
  for (size_t i = 0; i + 2 < triangles->indices.size(); i += 3) {
    const uint16_t a = triangles->indices[i], b = triangles->indices[i + 1],
                   c = triangles->indices[i + 2];
    neighbours[a].insert(b);
    neighbours[b].insert(c);
    neighbours[c].insert(a);
  }
  ContourMesh lines;
  // The vertices move over unchanged, and only the indices are rebuilt as pairs.
  lines.vertices = std::move(triangles->vertices);
  for (size_t v = 0; v < neighbours.size(); ++v) {
    // The kept direction runs from the lower index to the higher; a self-edge from a degenerate
    // triangle is always skipped, since v >= w and v lists itself.
    for (uint16_t w : neighbours[v]) {
      // An edge shared by two triangles appears once in each direction: keep one.
      if (v >= w && neighbours[w].count(static_cast<uint16_t>(v))) continue;
      lines.indices.push_back(static_cast<uint16_t>(v));
      lines.indices.push_back(w);
    }
  }
  return lines;
}

std::optional<TexturedMesh> KRVContourList::ExtrudedOutlineGeometry(float width) const {
  KRVContourList outline;
  // Writes the outline of the list's nonzero area into outline.
  PerformOperation(GLU_TESS_WINDING_NONZERO, &outline, true);
  size_t vertexBudget = 0, indexBudget = 0;
  for (size_t c = 0; c < outline.ContourCount(); ++c) {
    const size_t n = outline.Contour(static_cast<int>(c)).VertexCount();
    // Only reservations: a square (n 4) reserves 32 vertices and 68 indices, more than the 13 and
    // 33 its band uses.
    vertexBudget += n == 0 ? 12 : 5 * n + 12;
    indexBudget += n == 0 ? 24 : 11 * (n + 2) + 2;
  }
  TexturedMesh mesh;
  mesh.vertices.reserve(vertexBudget);
  mesh.indices.reserve(indexBudget);
  for (size_t c = 0; c < outline.ContourCount(); ++c) {
    const KRVContour contour = outline.Contour(static_cast<int>(c));
    const int n = static_cast<int>(contour.VertexCount());
    // Two vertices or fewer enclose no area to outline.
    if (n <= 2) continue;
    // n + 1 points: the first vertex again at the end closes the band.
    ExtrudeTexturedPolyline(contour.Wrapping(0), contour.Wrapping(n + 1), width, math::Vector2f{},
                            1.0f, 1.0f, kOutlineExtrusionFlags, &mesh.vertices, &mesh.indices);
    // Checked after each contour because the band grows across contours; 65,536 vertices still
    // fit.
    if (!FitsSixteenBitIndices(mesh.vertices.size())) {
      KRV_REPORT_ERROR_INTERNAL("contour outline of more than %zu vertices exceeds 16-bit indices",
                                mesh.vertices.size());
      return std::nullopt;
    }
  }
  return mesh;
}

base::reffed_ptr<renderer::VertexData> KRVContourList::GetTriangleMeshes() const {
  // Any size of triangulation, split as needed by TriangleMeshes.
  return TriangleMeshData(TriangleMeshes());
}

base::reffed_ptr<renderer::VertexData> KRVContourList::TriangleMeshData(
    const std::vector<ContourMesh>& meshes) {
  return MakeSixteenBitVertexData(meshes, IVD::kVertexPosition2D, GL_TRIANGLES,
                                  kTriangulatedName);
}

base::reffed_ptr<renderer::InterleavedVertexData> KRVContourList::GetTriangleMesh() const {
  const std::optional<ContourMesh> mesh = TriangleMeshGeometry();
  if (!mesh) return {};
  return MakeVertexData(*mesh, GL_TRIANGLES);
}

base::reffed_ptr<renderer::InterleavedVertexData> KRVContourList::GetLineMesh() const {
  const std::optional<ContourMesh> mesh = LineMeshGeometry();
  if (!mesh) return {};
  return MakeVertexData(*mesh, GL_LINES);
}

base::reffed_ptr<renderer::InterleavedVertexData> KRVContourList::GetExtrudedOutline(
    float width) const {
  const std::optional<TexturedMesh> mesh = ExtrudedOutlineGeometry(width);
  if (!mesh) return {};
  // Takes over the reference of the new object, with texture coordinates across the band.
  return base::reffed_ptr<IVD>(
      new IVD(mesh->vertices, mesh->indices, IVD::kVertexPosition2D | IVD::kVertexTexCoord2D,
              GL_TRIANGLES, kOutlineName),
      base::kAdoptRef);
}

}  // namespace krvcore::vector
