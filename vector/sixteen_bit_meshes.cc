/*
 * Cuts 32-bit indexed meshes into pieces that 16-bit indices can draw, and draws several vertex
 * data as one. CutIntoSixteenBitMeshes feeds primitives to CutIntoBatches, which asks a takes
 * callback whether the current piece can hold a primitive and an add callback to copy it in.
 * VertexDataSequence forwards resource use and drawing to its parts in order.
 */
#include "vector/sixteen_bit_meshes.h"

#include <algorithm>

#include "vector/textured_polyline_extrusion.h"

namespace krvcore::vector {

template <typename VertexType>
std::vector<SixteenBitMesh<VertexType>> CutIntoSixteenBitMeshes(
    const std::vector<VertexType>& vertices, const std::vector<uint32_t>& indices,
    size_t perPrimitive) {
  // At most 65536 vertices means every index is at most 65535, so narrowing to 16 bits keeps each
  // value.
  if (FitsSixteenBitIndices(vertices.size())) {
    return {SixteenBitMesh<VertexType>{vertices,
                                       std::vector<uint16_t>(indices.begin(), indices.end())}};
  }
  // Which piece holds a vertex of the whole mesh (by the piece's serial, from 1), and where.
  std::vector<uint32_t> holder(vertices.size(), 0);
  std::vector<uint16_t> local(vertices.size(), 0);
  struct Piece {
    SixteenBitMesh<VertexType> mesh;
    uint32_t serial = 0;
  };
  uint32_t serials = 0;
  const auto primitive = [&](size_t p) { return indices.begin() + p * perPrimitive; };
  auto pieces = CutIntoBatches<Piece>(
      indices.size() / perPrimitive,
      [&](const Piece& piece, size_t p) {
        // Counts the vertices of the primitive that the piece lacks; for example, (7, 7, 9) with
        // neither vertex held adds 2.
        size_t added = 0;
        for (auto it = primitive(p); it != primitive(p + 1); ++it) {
          // Counted once also when the primitive names it twice.
          if (holder[*it] != piece.serial && std::find(primitive(p), it, *it) == it) ++added;
        }
        return piece.mesh.vertices.size() + added <= kMaxSixteenBitIndexedVertices;
      },
      [&](Piece& piece, size_t p) {
        // A fresh piece gets its serial on its first primitive.
        if (piece.serial == 0) piece.serial = ++serials;
        for (auto it = primitive(p); it != primitive(p + 1); ++it) {
          if (holder[*it] != piece.serial) {
            holder[*it] = piece.serial;
            local[*it] = static_cast<uint16_t>(piece.mesh.vertices.size());
            piece.mesh.vertices.push_back(vertices[*it]);
          }
          piece.mesh.indices.push_back(local[*it]);
        }
      });
  std::vector<SixteenBitMesh<VertexType>> meshes;
  meshes.reserve(pieces.size());
  for (Piece& piece : pieces) meshes.push_back(std::move(piece.mesh));
  return meshes;
}

template std::vector<SixteenBitMesh<math::Vector2f>> CutIntoSixteenBitMeshes(
    const std::vector<math::Vector2f>&, const std::vector<uint32_t>&, size_t);
template std::vector<SixteenBitMesh<TexturedVertex>> CutIntoSixteenBitMeshes(
    const std::vector<TexturedVertex>&, const std::vector<uint32_t>&, size_t);

// Takes a use on each non-null part in order; when one refuses, the uses already taken are
// released, so the parts are used all together or not at all.
bool VertexDataSequence::WillStartUsingResource() {
  for (size_t i = 0; i < parts_.size(); ++i) {
    if (parts_[i] && !parts_[i]->UsingRef()) {
      for (size_t j = 0; j < i; ++j) {
        if (parts_[j]) parts_[j]->UsingUnref();
      }
      return false;
    }
  }
  return true;
}

void VertexDataSequence::DidStopUsingResource() {
  for (const auto& part : parts_) {
    if (part) part->UsingUnref();
  }
}

void VertexDataSequence::PreDraw(renderer::EntityRenderer*, renderer::RenderBin* bin) {
  bin_ = bin;
}

// Runs between PreDraw and PostDraw, and each part gets the bin that PreDraw stored.
void VertexDataSequence::Draw(renderer::EntityRenderer* renderer) {
  for (const auto& part : parts_) {
    if (!part) continue;
    part->PreDraw(renderer, bin_);
    part->Draw(renderer);
    part->PostDraw(renderer);
  }
}

void VertexDataSequence::PostDraw(renderer::EntityRenderer*) { bin_ = nullptr; }

std::string VertexDataSequence::StringValue() const {
  std::string text = "<VertexDataSequence " + name() + " (" + std::to_string(parts_.size()) + "):";
  for (const auto& part : parts_) text += " " + (part ? part->StringValue() : std::string("null"));
  return text + ">";
}

}  // namespace krvcore::vector
