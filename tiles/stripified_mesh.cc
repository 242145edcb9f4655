/*
 * Turns a volume op's stripified mesh into a KRVStripifiedMesh. Vertices are decoded through the
 * wire context; strip data, strip breaks and edge indices are read as int32 lists. Every strip and
 * edge index is checked against the vertex count, and the strip data is then cut at the breaks
 * into one array per strip. Two attribute bits record the indoor extension and the presence of
 * normal data. Two-byte packed normals are expanded into unit vectors, and triangle counts are
 * derived from the strip lengths.
 */
#include "tiles/stripified_mesh.h"

#include <cmath>
#include <utility>

#include "base/string_printf.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/pb_array.h"
#include "proto/pb_object.h"
#include "tiles/model_style.h"
#include "tiles/vertex_decoder.h"
#include "tiles/wire_context.h"

using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

namespace krvcore::model::stripified_mesh {

// a spans theta over [-pi, pi) and e maps 128 to zero elevation, so e = 0 and e = 255 come near
// -pi/2 and +pi/2. The result has unit length, since x and z share the cos(phi) factor. Example: a
// = 0, e = 128 gives (0, 0, -1).
math::Vector3f NormalVector::GetVector() const {
  constexpr float kPi = 3.1415927f;
  constexpr float kTwoPi = 6.2831855f;
  const float theta = static_cast<float>(a) / 255.0f * kTwoPi - kPi;
  const float phi = (static_cast<float>(e) - 128.0f) / 255.0f * kPi;
  return {-std::sin(theta) * std::cos(phi), std::sin(phi), std::cos(theta) * std::cos(phi)};
}

}  // namespace krvcore::model::stripified_mesh

KRVStripifiedMesh::KRVStripifiedMesh(
    KRVRenderOpInfo renderOpInfo, std::vector<krvcore::model::Point3D> vertices,
    std::vector<std::shared_ptr<KRVInt32Array>> strips, std::vector<int32_t> edgeIndices,
    std::vector<krvcore::model::stripified_mesh::NormalVector> normals,
    std::vector<int32_t> normalIndices, krvcore::model::StyleID stylingID, uint16_t rank,
    uint32_t attributes)
    : vertices_(std::move(vertices)),
      normals_(std::move(normals)),
      edgeIndices_(std::move(edgeIndices)),
      normalIndices_(std::move(normalIndices)),
      rank_(rank),
      attributes_(attributes),
      renderOpInfo_(std::move(renderOpInfo)),
      strips_(std::move(strips)),
      stylingID_(stylingID) {}

namespace {

// An absent array or a zero count gives an empty vector, so a missing field reads as no indices.
std::vector<int32_t> Int32s(uint64_t count, const std::shared_ptr<KRVx_PBMutableArray>& array) {
  if (count == 0 || array == nullptr) return {};
  return KRVx_MakeInt32VectorFromPBArray(*array);
}

// Negative indices fail as well as those at or past the vertex count.
bool AllIndicesWithin(const std::vector<int32_t>& indices, size_t vertex_count) {
  for (int32_t index : indices) {
    if (index < 0 || static_cast<size_t>(index) >= vertex_count) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<KRVStripifiedMesh> KRVStripifiedMesh::unpackedWithProto(
    const KRVx_TVBCVolumeRenderOp& op, const KRVWireContext& context, bool* malformed) {
  // Cleared first, so a null return for a missing mesh or empty vertex data is not reported as
  // malformed.
  if (malformed != nullptr) *malformed = false;
  if (!op.hasMesh()) return nullptr;
  const KRVx_TVBCStripifiedMesh& mesh = *op.mesh();
  const platform::Data& vertexData = mesh.vertexData();
  if (vertexData.size() == 0) return nullptr;

  uint32_t attributes = 0;
  // The indoor bit is set only when the extension holds a boxed number that is nonzero; any other
  // object leaves it clear.
  if (op.hasExtension(Ext::hasIndoorContent())) {
    auto flag = std::dynamic_pointer_cast<PBBoxedNumber>(op.getExtension(Ext::hasIndoorContent()));
    if (flag && flag->longLongValue() != 0) attributes |= kAttributeHasIndoorData;
  }
  // Presence alone sets smooth shading; the normal data is not decoded, and empty normal lists are
  // passed below.
  if (mesh.hasVertexNormalData()) attributes |= kAttributeSmoothShaded;

  std::vector<krvcore::model::Point3D> vertices =
      krvcore::model::MakePoint3DVectorFromVertexData(vertexData.bytes(), vertexData.size(),
                                                      context);
  const std::vector<int32_t> stripData =
      Int32s(mesh.triangleStripDataArray_Count(), mesh.triangleStripDataArray());
  const std::vector<int32_t> breaks =
      Int32s(mesh.triangleStripBreakArray_Count(), mesh.triangleStripBreakArray());
  std::vector<int32_t> edges = Int32s(mesh.edgeIndexArray_Count(), mesh.edgeIndexArray());

  auto refuse = [malformed]() -> std::shared_ptr<KRVStripifiedMesh> {
    if (malformed != nullptr) *malformed = true;
    return nullptr;
  };
  // Checked before any strip is built, so no strip or edge can name a vertex outside the decoded
  // list.
  if (!AllIndicesWithin(stripData, vertices.size()) || !AllIndicesWithin(edges, vertices.size())) {
    return refuse();
  }
  // Each break is an exclusive end that must exceed the previous one and not pass the data. Ten
  // indices with breaks [4, 7] give [0, 4), [4, 7) and [7, 10). The strip after the last break is
  // always added, even when it is empty.
  std::vector<std::shared_ptr<KRVInt32Array>> strips;
  int64_t start = 0;
  for (int32_t end : breaks) {
    if (end <= start || static_cast<size_t>(end) > stripData.size()) return refuse();
    strips.push_back(KRVInt32Array::arrayWithBuffer(stripData.data() + start,
                                                   static_cast<uint64_t>(end - start)));
    start = end;
  }
  strips.push_back(KRVInt32Array::arrayWithBuffer(stripData.data() + start,
                                                 stripData.size() - static_cast<size_t>(start)));

  // Rank is 0; the render op info takes the op's base tile op id, and the styling id uses the
  // volume style type.
  return std::make_shared<KRVStripifiedMesh>(
      context.renderOpInfoFromProtoRenderOp(op, {}, op.baseTileOpId()), std::move(vertices),
      std::move(strips), std::move(edges), std::vector<krvcore::model::stripified_mesh::NormalVector>{},
      std::vector<int32_t>{}, context.unpackStylingIDWithProtoRenderOp(op, KRVStyleTypeVolume), 0,
      attributes);
}

// A strip of n indices yields n - 2 triangles; strips of zero to two indices add none.
size_t KRVStripifiedMesh::numberOfTriangles() const {
  size_t triangles = 0;
  for (const auto& strip : strips_) {
    if (strip->count() > 2) triangles += strip->count() - 2;
  }
  return triangles;
}

std::string KRVStripifiedMesh::description() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf(
      "KRVStripifiedMesh %p: %lu vertices, %zu strips (%zu tris), %lu normals, %zu edges (%s "
      "shading)",
      this, static_cast<unsigned long>(vertices_.size()), strips_.size(), numberOfTriangles(),
      static_cast<unsigned long>(normals_.size()), numberOfEdges(),
      isSmoothShaded() ? "smooth" : "flat");
}
