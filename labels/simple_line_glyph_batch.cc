#include "labels/simple_line_glyph_batch.h"

#include <iterator>

#include "platform/gl/gles.h"
#include "renderer/sprite_camera.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

static_assert(GL_DYNAMIC_DRAW == 0x88E8);

const renderer::VertexAttribute kLineGlyphVertexAttributes[] = {
    {0, 2, GL_FLOAT, GL_FALSE, 0},
    {2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0},
    {4, 2, GL_FLOAT, GL_FALSE, 0},
};

// Six corners per quad as two triangles.
constexpr int kGlyphQuadVertexOrder[SimpleLineGlyphBatch::kVerticesPerQuad] = {2, 0, 1, 0, 3, 1};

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
  vertex_buffer_ = base::MakeReffed<renderer::SafeVBOWithAttributes<text::GlyphQuadVertex>>(
      max_vertex_count, GL_DYNAMIC_DRAW, name, kLineGlyphVertexAttributes,
      std::size(kLineGlyphVertexAttributes));
  auto vao = base::MakeReffed<renderer::VertexArrayObject>(vertex_buffer_, GL_TRIANGLES);
  vao->SetRenderedElementCount(0);
  return vao;
}

bool SimpleLineGlyphBatch::UpdateVertexData(
    const base::reffed_ptr<renderer::VertexArrayObject>& vao) {
  text::GlyphQuadVertex* out = vertex_buffer_ ? vertex_buffer_->BindAndMapVertices() : nullptr;
  if (out == nullptr) return false;
  size_t count = 0;
  for (const auto& [label, groups] : groups_by_label_) {
    // Wrapped, so that a label just across the antimeridian from the origin stays beside it.
    const model::Point2D o = (label->LabelCenter() - origin_).wrapXToWorldBounds();
    const float ox = static_cast<float>(o.x);
    const float oy = static_cast<float>(o.y);
    const float label_alpha = label->alpha();
    for (const auto& group : groups) {
      for (const text::GlyphQuad& quad : group->quads()) {
        // Never past the buffer, whatever the groups hold.
        if (count + kVerticesPerQuad > max_vertex_count_) break;
        text::GlyphQuad moved = quad;
        for (text::GlyphQuadVertex& v : moved.vertices) {
          v.x += ox;
          v.y += oy;
        }
        if (translucent_) {
          const uint8_t* first = quad.vertices[0].color;
          const uint8_t alpha = TranslucentAlpha(first[3], label_alpha);
          for (text::GlyphQuadVertex& v : moved.vertices) {
            v.color[0] = first[0];
            v.color[1] = first[1];
            v.color[2] = first[2];
            v.color[3] = alpha;
          }
        }
        for (int corner : kGlyphQuadVertexOrder) out[count++] = moved.vertices[corner];
      }
    }
  }
  vertex_buffer_->BindAndUnmapBuffer();
  vao->SetRenderedElementCount(static_cast<uint32_t>(count));
  return true;
}

void SimpleLineGlyphBatch::UpdateEntityTransform(renderer::Entity* entity,
                                                 const Camera& camera) const {
  const renderer::SpriteCameraValues values = camera.GetSpriteCameraValues();
  const float s = 1.0f / values.eye_height;
  const model::Point2D d = (origin_ - values.target).wrapXToWorldBounds();
  math::Matrix4f transform;
  for (int axis = 0; axis < 3; ++axis) transform.at(axis, axis) = s;
  transform.at(0, 3) = static_cast<float>(d.x) * s;
  transform.at(1, 3) = static_cast<float>(d.y) * s;
  entity->SetTransform(transform);
}

bool SimpleLineGlyphBatch::ShouldRewriteVertexData() const {
  if (!translucent_) return false;
  for (const auto& [label, groups] : groups_by_label_) {
    if (label->alpha_changed()) return true;
  }
  return false;
}

}  // namespace vector
}  // namespace krvcore
