#pragma once

#include <cstddef>
#include <cstdint>

#include "labels/same_texture_glyph_batch.h"
#include "renderer/vertex_buffer.h"
#include "vector/billboarded_quad_shader.h"

namespace krvcore {
namespace vector {

// One corner of a camera-facing glyph quad: its pixel offset from the label centre, the colour
// bytes R, G, B, A, the texture point, and the label centre relative to the batch origin.
struct BillboardedGlyphQuadVertex {
  float x = 0;
  float y = 0;
  uint8_t color[4] = {0, 0, 0, 0};
  float s = 0;
  float t = 0;
  float center_x = 0;
  float center_y = 0;
};
static_assert(sizeof(BillboardedGlyphQuadVertex) == 28);
static_assert(offsetof(BillboardedGlyphQuadVertex, color) == 8);
static_assert(offsetof(BillboardedGlyphQuadVertex, s) == 12);
static_assert(offsetof(BillboardedGlyphQuadVertex, center_x) == 20);

// The glyph quads of upright point labels of one atlas texture and pass, turned towards the
// viewer by the shared rotation matrix of the shader state. A fading batch bakes each label's
// alpha into its vertex colours, so it rewrites them whenever a label's alpha changed.
class BillboardedGlyphBatch : public SameTextureGlyphBatch {
 public:
  static constexpr size_t kMaxVertexCount = 1800;

  BillboardedGlyphBatch(base::reffed_ptr<renderer::TextureState> texture,
                        base::reffed_ptr<renderer::BlendState> blend,
                        base::reffed_ptr<BillboardedQuadShaderState> shader, renderer::PassID pass,
                        size_t max_vertex_count, size_t vertex_size, bool fading);

  base::reffed_ptr<renderer::VertexArrayObject> CreateVertexArrayObject(
      size_t max_vertex_count, const std::string& name) override;
  size_t GetGroupSizeInBytes(const text::RenderableGlyphGroup& group) const override {
    return GroupSizeInBytes(group);
  }
  bool UpdateVertexData(const base::reffed_ptr<renderer::VertexArrayObject>& vao) override;
  void UpdateEntityTransform(renderer::Entity* entity, const Camera& camera) const override;
  bool ShouldRewriteVertexData() const override;
  std::string GetEntityName() const override { return "Point Label"; }
  size_t VertexSize() const override { return sizeof(BillboardedGlyphQuadVertex); }

  static size_t GroupSizeInBytes(const text::RenderableGlyphGroup& group) {
    return group.quads().size() * kVerticesPerQuad * sizeof(BillboardedGlyphQuadVertex);
  }
  const base::reffed_ptr<renderer::SafeVBOWithAttributes<BillboardedGlyphQuadVertex>>&
  vertex_buffer() const {
    return vertex_buffer_;
  }

 protected:
  ~BillboardedGlyphBatch() override = default;

 private:
  const bool fading_;
  base::reffed_ptr<BillboardedQuadShaderState> quad_shader_;
  base::reffed_ptr<renderer::SafeVBOWithAttributes<BillboardedGlyphQuadVertex>> vertex_buffer_;
};

}  // namespace vector
}  // namespace krvcore
