#include "labels/billboarded_glyph_batch.h"

#include <iterator>

#include "platform/gl/gles.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

const renderer::VertexAttribute kGlyphVertexAttributes[] = {
    {0, 2, GL_FLOAT, GL_FALSE, 0},
    {2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0},
    {4, 2, GL_FLOAT, GL_FALSE, 0},
    {BillboardedQuadShaderProgram::kLabelCenterAttribute, 2, GL_FLOAT, GL_FALSE, 0},
};

// Six corners per quad as two triangles, as texts draw their own quads.
constexpr int kGlyphQuadVertexOrder[BillboardedGlyphBatch::kVerticesPerQuad] = {2, 0, 1, 0, 3, 1};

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
  vertex_buffer_ = base::MakeReffed<renderer::SafeVBOWithAttributes<BillboardedGlyphQuadVertex>>(
      max_vertex_count, GL_STREAM_DRAW, name, kGlyphVertexAttributes,
      std::size(kGlyphVertexAttributes));
  auto vao = base::MakeReffed<renderer::VertexArrayObject>(vertex_buffer_, GL_TRIANGLES);
  vao->SetRenderedElementCount(0);
  return vao;
}

bool BillboardedGlyphBatch::UpdateVertexData(
    const base::reffed_ptr<renderer::VertexArrayObject>& vao) {
  BillboardedGlyphQuadVertex* out = vertex_buffer_ ? vertex_buffer_->BindAndMapVertices() : nullptr;
  if (out == nullptr) return false;
  size_t written = 0;
  for (const auto& [label, groups] : groups_by_label_) {
    const model::Point2D center = (label->LabelCenter() - origin_).wrapXToWorldBounds();
    const float cx = static_cast<float>(center.x);
    const float cy = static_cast<float>(center.y);
    const float label_alpha = label->alpha();
    for (const auto& group : groups) {
      for (const text::GlyphQuad& quad : group->quads()) {
        // Never past the buffer, whatever the groups hold.
        if (written + kVerticesPerQuad > max_vertex_count_) break;
        const uint8_t* first = quad.vertices[0].color;
        const uint8_t alpha = static_cast<uint8_t>(static_cast<int32_t>(first[3] * label_alpha));
        BillboardedGlyphQuadVertex corners[4];
        for (int i = 0; i < 4; ++i) {
          const text::GlyphQuadVertex& v = quad.vertices[i];
          corners[i] = {v.x, v.y, {first[0], first[1], first[2], alpha}, v.s, v.t, cx, cy};
        }
        for (int corner : kGlyphQuadVertexOrder) out[written++] = corners[corner];
      }
    }
  }
  vertex_buffer_->BindAndUnmapBuffer();
  vao->SetRenderedElementCount(static_cast<uint32_t>(written));
  return true;
}

bool BillboardedGlyphBatch::ShouldRewriteVertexData() const {
  if (!fading_) return false;
  for (const auto& [label, groups] : groups_by_label_) {
    if (label->alpha_changed()) return true;
  }
  return false;
}

void BillboardedGlyphBatch::UpdateEntityTransform(renderer::Entity* entity,
                                                  const Camera& camera) const {
  const renderer::SpriteCameraValues values = camera.GetSpriteCameraValues();
  const float s = 1.0f / values.eye_height;
  const float k = static_cast<float>(
      values.distance / (static_cast<double>(values.render_height_px) * values.distance_factor));
  const model::Point2D d = (origin_ - values.target).wrapXToWorldBounds();
  math::Matrix4f transform;
  for (int axis = 0; axis < 3; ++axis) transform.at(axis, axis) = s;
  transform.at(0, 3) = static_cast<float>(d.x) * s;
  transform.at(1, 3) = static_cast<float>(d.y) * s;
  entity->SetTransform(transform);

  math::Matrix4f rotation = math::Matrix4f::Identity()
                                .RotatedZ(static_cast<float>(-values.bearing))
                                .RotatedX(static_cast<float>(values.tilt));
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) rotation.at(row, column) *= k;
  }
  quad_shader_->set_rotation_matrix(rotation);
  quad_shader_->set_viewport_matrices(values.viewport_matrix, values.inverse_viewport_matrix);
}

}  // namespace vector
}  // namespace krvcore
