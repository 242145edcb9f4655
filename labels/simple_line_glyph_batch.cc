/*
 * The sub-batch for untilted line labels. It owns a dynamic vertex buffer of GlyphQuadVertex with
 * position, colour and texture attributes. Each update maps the buffer and shifts every quad by
 * its label's centre relative to the origin. A translucent batch also bakes the label's alpha into
 * the colours. The entity transform then brings the origin to the camera through OriginTransform.
 */
#include "labels/simple_line_glyph_batch.h"

#include <iterator>

#include "platform/gl/gles.h"
#include "renderer/sprite_camera.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

static_assert(GL_DYNAMIC_DRAW == 0x88E8);

// One attribute per GlyphQuadVertex field: two floats of position, four unsigned colour bytes
// normalised to 0..1, and two floats of texture point.
const renderer::VertexAttribute kLineGlyphVertexAttributes[] = {
    {0, 2, GL_FLOAT, GL_FALSE, 0},
    {2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0},
    {4, 2, GL_FLOAT, GL_FALSE, 0},
};

}  // namespace

SimpleLineGlyphBatch::SimpleLineGlyphBatch(base::reffed_ptr<renderer::TextureState> texture,
                                           base::reffed_ptr<renderer::BlendState> blend,
                                           base::reffed_ptr<LineLabelShaderState> shader,
                                           renderer::PassID pass, size_t max_vertex_count,
                                           size_t vertex_size, bool translucent)
    : SameTextureGlyphBatch(std::move(texture), std::move(blend), std::move(shader), pass,
                            max_vertex_count, vertex_size),
      translucent_(translucent) {}

base::reffed_ptr<renderer::VertexArrayObject> SimpleLineGlyphBatch::CreateVertexArrayObject(
    size_t max_vertex_count, const std::string& name) {
  // Sized for the full vertex capacity and marked dynamic, because the buffer is rewritten
  // whenever the batch changes.
  vertex_buffer_ = base::MakeReffed<renderer::SafeVBOWithAttributes<text::GlyphQuadVertex>>(
      max_vertex_count, GL_DYNAMIC_DRAW, name, kLineGlyphVertexAttributes,
      std::size(kLineGlyphVertexAttributes));
  auto vao = base::MakeReffed<renderer::VertexArrayObject>(vertex_buffer_, GL_TRIANGLES);
  // Nothing is drawn until the first UpdateVertexData sets the count.
  vao->SetRenderedElementCount(0);
  return vao;
}

bool SimpleLineGlyphBatch::UpdateVertexData(
    const base::reffed_ptr<renderer::VertexArrayObject>& vao) {
  text::GlyphQuadVertex* out = vertex_buffer_ ? vertex_buffer_->BindAndMapVertices() : nullptr;
  // With no buffer, or when mapping fails, nothing is written and the drawn count is left as it
  // was.
  if (out == nullptr) return false;
  const bool translucent = translucent_;
  const size_t count = WriteQuads(
      out, [translucent](const text::GlyphQuad& quad, const model::Point2D& center,
                         float label_alpha, text::GlyphQuadVertex* corners) {
        const float ox = static_cast<float>(center.x);
        const float oy = static_cast<float>(center.y);
        for (int i = 0; i < 4; ++i) {
          corners[i] = quad.vertices[i];
          // Quad corners are relative to the label's centre. For example, corner (3, -2) of a
          // label 1000 units east of the origin becomes (1003, -2).
          corners[i].x += ox;
          corners[i].y += oy;
        }
        // All four corners take the RGB of the first vertex, and the alpha becomes the glyph's
        // alpha times the label's: 255 at label alpha 0.5 gives 127. Opaque batches keep the quad
        // colours unchanged.
        if (translucent) {
          const uint8_t* first = quad.vertices[0].color;
          const uint8_t alpha = TranslucentAlpha(first[3], label_alpha);
          for (int i = 0; i < 4; ++i) {
            corners[i].color[0] = first[0];
            corners[i].color[1] = first[1];
            corners[i].color[2] = first[2];
            corners[i].color[3] = alpha;
          }
        }
      });
  // The buffer is unmapped before the count is set, so nothing is drawn from a mapped buffer.
  vertex_buffer_->BindAndUnmapBuffer();
  // WriteQuads stops before the vertex capacity and writes whole quads, so the count is a multiple
  // of six.
  vao->SetRenderedElementCount(static_cast<uint32_t>(count));
  return true;
}

void SimpleLineGlyphBatch::UpdateEntityTransform(renderer::Entity* entity,
                                                 const Camera& camera) const {
  entity->SetTransform(OriginTransform(origin_, camera.GetSpriteCameraValues()));
}

bool SimpleLineGlyphBatch::ShouldRewriteVertexData() const {
  // Opaque batches never rewrite for alpha, since their colours do not carry the label's alpha.
  return translucent_ && AnyLabelAlphaChanged();
}

}  // namespace vector
}  // namespace krvcore
