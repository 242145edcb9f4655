#pragma once

// Geometry drawn with 16-bit indices, as OpenGL ES 2.0 without 32-bit index support requires:
// meshes and groups of features are cut into pieces whose indices fit, each drawn with its own
// buffers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/vector2f.h"
#include "renderer/interleaved_vertex_data.h"
#include "renderer/vertex_data.h"

namespace krvcore::vector {

// Indices are drawn as 16-bit values: a vertex vector longer than this names vertices that no
// index can reach, so callers that might grow one that far check with this before drawing.
inline constexpr size_t kMaxSixteenBitIndexedVertices = 65536;
inline bool FitsSixteenBitIndices(size_t vertexCount) {
  return vertexCount <= kMaxSixteenBitIndexedVertices;
}

// Cuts the items 0 .. count - 1 into consecutive batches, in order. A batch is closed before the
// item it cannot take, never inside an item: `takes(batch, i)` answers whether the batch can
// still take item i, `add(batch, i)` adds it. The first item of a batch is added whatever its
// size, so every batch holds at least one item and no item is lost; items too large for any
// batch are the caller's to leave out beforehand.
template <typename Batch, typename Takes, typename Add>
std::vector<Batch> CutIntoBatches(size_t count, Takes&& takes, Add&& add) {
  std::vector<Batch> batches;
  for (size_t i = 0; i < count; ++i) {
    if (batches.empty() || !takes(static_cast<const Batch&>(batches.back()), i)) {
      batches.emplace_back();
    }
    add(batches.back(), i);
  }
  return batches;
}

// Vertices and the 16-bit indices of primitives over them.
template <typename VertexType>
struct SixteenBitMesh {
  std::vector<VertexType> vertices;
  std::vector<uint16_t> indices;
};

// The primitives (`perPrimitive` indices each: 3 for triangles, 2 for lines) of a mesh indexed
// with 32-bit values, as meshes that 16-bit indices draw. A mesh that fits comes back whole, its
// vertices in their order; a larger one is cut between primitives into pieces of at most
// kMaxSixteenBitIndexedVertices vertices, each primitive in exactly one piece and each piece
// holding its own copies of the vertices it names. Drawn one after another, the pieces therefore
// cover exactly what the whole mesh would: shared edges have bit-identical ends, so nothing
// between pieces is left open or drawn twice. Every index must name one of the vertices.
template <typename VertexType>
std::vector<SixteenBitMesh<VertexType>> CutIntoSixteenBitMeshes(
    const std::vector<VertexType>& vertices, const std::vector<uint32_t>& indices,
    size_t perPrimitive);
extern template std::vector<SixteenBitMesh<math::Vector2f>> CutIntoSixteenBitMeshes(
    const std::vector<math::Vector2f>&, const std::vector<uint32_t>&, size_t);

// Several vertex data drawn one after another with the states of one entity, so that geometry
// cut into 16-bit pieces is still one entity, drawn where the whole would be.
class VertexDataSequence : public renderer::VertexData {
 public:
  explicit VertexDataSequence(std::vector<base::reffed_ptr<renderer::VertexData>> parts)
      : parts_(std::move(parts)) {}

  // Every part is used while the sequence is; none when one of them refuses.
  bool WillStartUsingResource() override;
  void DidStopUsingResource() override;
  void PreDraw(renderer::EntityRenderer* renderer, renderer::RenderBin* bin) override;
  void Draw(renderer::EntityRenderer* renderer) override;
  void PostDraw(renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

  const std::vector<base::reffed_ptr<renderer::VertexData>>& parts() const { return parts_; }

 protected:
  ~VertexDataSequence() override = default;

 private:
  const std::vector<base::reffed_ptr<renderer::VertexData>> parts_;
  renderer::RenderBin* bin_ = nullptr;
};

// Vertex data of the meshes, made where a GL context is current: one interleaved vertex data
// for a single mesh, a sequence of them for several (each named `name`), null for none.
template <typename VertexType>
base::reffed_ptr<renderer::VertexData> MakeSixteenBitVertexData(
    const std::vector<SixteenBitMesh<VertexType>>& meshes, uint32_t format,
    renderer::InterleavedVertexData::VertexType mode, const std::string& name) {
  using IVD = renderer::InterleavedVertexData;
  std::vector<base::reffed_ptr<renderer::VertexData>> parts;
  parts.reserve(meshes.size());
  for (const SixteenBitMesh<VertexType>& mesh : meshes) {
    parts.emplace_back(new IVD(mesh.vertices, mesh.indices, format, mode, name), base::kAdoptRef);
  }
  if (parts.size() <= 1) return parts.empty() ? nullptr : parts.front();
  base::reffed_ptr<renderer::VertexData> sequence(new VertexDataSequence(std::move(parts)),
                                                  base::kAdoptRef);
  sequence->set_name(name);
  return sequence;
}

}  // namespace krvcore::vector
