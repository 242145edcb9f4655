#pragma once

#include <cstddef>

#include "labels/line_label_shader_state.h"
#include "labels/renderable_glyph_group.h"
#include "labels/same_texture_glyph_batch.h"
#include "renderer/vertex_buffer.h"

namespace krvcore {
namespace vector {

// The glyph quads of untilted line labels of one atlas texture and pass. The quads already lie
// along each label's baseline in world units relative to the label's centre; the sub-batch only
// moves them to its origin, and the entity transform brings the origin to the camera. A
// translucent sub-batch bakes each label's alpha into its vertex colours, so it rewrites them
// whenever a label's alpha changed.
class SimpleLineGlyphBatch : public SameTextureGlyphBatch {
 public:
  static constexpr size_t kMaxVertexCount = 1800;
  static constexpr size_t kCapacityBytes = kMaxVertexCount * sizeof(text::GlyphQuadVertex);

  SimpleLineGlyphBatch(base::reffed_ptr<renderer::TextureState> texture,
                       base::reffed_ptr<renderer::BlendState> blend,
                       base::reffed_ptr<LineLabelShaderState> shader, renderer::PassID pass,
                       size_t max_vertex_count, size_t vertex_size, bool translucent);

  base::reffed_ptr<renderer::VertexArrayObject> CreateVertexArrayObject(
      size_t max_vertex_count, const std::string& name) override;
  size_t GetGroupSizeInBytes(const text::RenderableGlyphGroup& group) const override {
    return GroupSizeInBytes(group);
  }
  bool UpdateVertexData(const base::reffed_ptr<renderer::VertexArrayObject>& vao) override;
  void UpdateEntityTransform(renderer::Entity* entity, const Camera& camera) const override;
  bool ShouldRewriteVertexData() const override;
  std::string GetEntityName() const override { return "Line Label"; }
  size_t VertexSize() const override { return sizeof(text::GlyphQuadVertex); }

  static size_t GroupSizeInBytes(const text::RenderableGlyphGroup& group) {
    return group.quads().size() * kVerticesPerQuad * sizeof(text::GlyphQuadVertex);
  }
  // The translucent vertex alpha: the glyph's alpha times the label's, truncated.
  static uint8_t TranslucentAlpha(uint8_t glyph_alpha, float label_alpha) {
    return static_cast<uint8_t>(static_cast<int32_t>(glyph_alpha * label_alpha));
  }
  bool translucent() const { return translucent_; }
  const base::reffed_ptr<renderer::SafeVBOWithAttributes<text::GlyphQuadVertex>>& vertex_buffer()
      const {
    return vertex_buffer_;
  }

 protected:
  ~SimpleLineGlyphBatch() override = default;

 private:
  const bool translucent_;
  base::reffed_ptr<renderer::SafeVBOWithAttributes<text::GlyphQuadVertex>> vertex_buffer_;
};

}  // namespace vector
}  // namespace krvcore
