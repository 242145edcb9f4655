/*
 * Builds and streams camera-facing glyph quads. CreateVertexArrayObject allocates the vertex
 * buffer that UpdateVertexData later maps and fills through WriteQuads. UpdateEntityTransform
 * pushes the per-frame rotation and viewport matrices into the shared shader state.
 * UpdateVertexData returns false until that buffer exists and can be mapped.
 */
#include "labels/billboarded_glyph_batch.h"

#include <iterator>

#include "platform/gl/gles.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

// Position, normalised colour bytes, texture point and label centre, in the order of the fields of
// BillboardedGlyphQuadVertex.
const renderer::VertexAttribute kGlyphVertexAttributes[] = {
    {0, 2, GL_FLOAT, GL_FALSE, 0},
    {2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0},
    {4, 2, GL_FLOAT, GL_FALSE, 0},
    {BillboardedQuadShaderProgram::kLabelCenterAttribute, 2, GL_FLOAT, GL_FALSE, 0},
};

}  // namespace

BillboardedGlyphBatch::BillboardedGlyphBatch(base::reffed_ptr<renderer::TextureState> texture,
                                             base::reffed_ptr<renderer::BlendState> blend,
                                             base::reffed_ptr<BillboardedQuadShaderState> shader,
                                             renderer::PassID pass, size_t max_vertex_count,
                                             size_t vertex_size, bool fading)
    : SameTextureGlyphBatch(std::move(texture), std::move(blend), shader, pass, max_vertex_count,
                            vertex_size),
      fading_(fading),
      quad_shader_(std::move(shader)) {}

base::reffed_ptr<renderer::VertexArrayObject> BillboardedGlyphBatch::CreateVertexArrayObject(
    size_t max_vertex_count, const std::string& name) {
  // The buffer is kept in a member because UpdateVertexData maps it directly rather than reaching
  // it through the array object.
  vertex_buffer_ = base::MakeReffed<renderer::SafeVBOWithAttributes<BillboardedGlyphQuadVertex>>(
      max_vertex_count, GL_STREAM_DRAW, name, kGlyphVertexAttributes,
      std::size(kGlyphVertexAttributes));
  auto vao = base::MakeReffed<renderer::VertexArrayObject>(vertex_buffer_, GL_TRIANGLES);
  // Nothing is drawn until UpdateVertexData sets the count that was written.
  vao->SetRenderedElementCount(0);
  return vao;
}

bool BillboardedGlyphBatch::UpdateVertexData(
    const base::reffed_ptr<renderer::VertexArrayObject>& vao) {
  BillboardedGlyphQuadVertex* out = vertex_buffer_ ? vertex_buffer_->BindAndMapVertices() : nullptr;
  if (out == nullptr) return false;
  const size_t written = WriteQuads(
      out, [](const text::GlyphQuad& quad, const model::Point2D& center, float label_alpha,
              BillboardedGlyphQuadVertex* corners) {
        const float cx = static_cast<float>(center.x);
        const float cy = static_cast<float>(center.y);
        const uint8_t* first = quad.vertices[0].color;
        // The label alpha scales the first corner's alpha, so 200 at label alpha 0.5 gives 100.
        // All four corners take the first corner's colour.
        const uint8_t alpha = static_cast<uint8_t>(static_cast<int32_t>(first[3] * label_alpha));
        for (int i = 0; i < 4; ++i) {
          const text::GlyphQuadVertex& v = quad.vertices[i];
          // Every corner carries the same label centre, so the four offsets share one anchor.
          corners[i] = {v.x, v.y, {first[0], first[1], first[2], alpha}, v.s, v.t, cx, cy};
        }
      });
  vertex_buffer_->BindAndUnmapBuffer();
  vao->SetRenderedElementCount(static_cast<uint32_t>(written));
  return true;
}

bool BillboardedGlyphBatch::ShouldRewriteVertexData() const {
  // A batch that does not fade never bakes alpha into its vertices, so alpha changes need no
  // rewrite.
  return fading_ && AnyLabelAlphaChanged();
}

void BillboardedGlyphBatch::UpdateEntityTransform(renderer::Entity* entity,
                                                  const Camera& camera) const {
  const renderer::SpriteCameraValues values = camera.GetSpriteCameraValues();
  // Example: distance 1000, render height 500 and distance factor 2 give k = 1000 / (500 * 2) = 1.
  const float k = static_cast<float>(
      values.distance / (static_cast<double>(values.render_height_px) * values.distance_factor));
  entity->SetTransform(OriginTransform(origin_, values));

  math::Matrix4f rotation = math::Matrix4f::Identity()
                                .RotatedZ(static_cast<float>(-values.bearing))
                                .RotatedX(static_cast<float>(values.tilt));
  // Only the 3x3 rotation block is scaled; the fourth row and column stay as in the identity.
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) rotation.at(row, column) *= k;
  }
  quad_shader_->set_rotation_matrix(rotation);
  quad_shader_->set_viewport_matrices(values.viewport_matrix, values.inverse_viewport_matrix);
}

}  // namespace vector
}  // namespace krvcore
