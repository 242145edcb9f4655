#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/gl_label.h"
#include "labels/renderable_glyph_group.h"
#include "model/matrix4f.h"
#include "model/point_2d.h"
#include "renderer/behavior.h"
#include "renderer/entity.h"
#include "renderer/entity_renderer.h"
#include "renderer/fixed_function_states.h"
#include "renderer/shader_state.h"
#include "renderer/sprite_camera.h"
#include "renderer/texture_state.h"
#include "renderer/vertex_buffer_array.h"

namespace krvcore {
namespace vector {

// The glyph groups of many labels that sample one atlas texture in one pass, drawn by one entity
// from a vertex buffer of fixed capacity. Vertex coordinates are relative to an origin near the
// camera, so single-precision floats keep their precision. Rendering thread only.
class SameTextureGlyphBatch : public base::ReferenceCounted {
 public:
  using GroupSet = std::set<base::reffed_ptr<text::RenderableGlyphGroup>>;
  using GroupsByLabel = std::map<base::reffed_ptr<GLLabel>, GroupSet>;
  // Each glyph quad is written as two triangles.
  static constexpr size_t kVerticesPerQuad = 6;

  SameTextureGlyphBatch(base::reffed_ptr<renderer::TextureState> texture,
                        base::reffed_ptr<renderer::BlendState> blend,
                        base::reffed_ptr<renderer::ShaderState> shader, renderer::PassID pass,
                        size_t max_vertex_count, size_t vertex_size);

  virtual void AddGlyphGroup(const base::reffed_ptr<GLLabel>& label,
                             const base::reffed_ptr<text::RenderableGlyphGroup>& group);
  virtual bool RemoveGlyphGroupsForLabel(const base::reffed_ptr<GLLabel>& label);
  virtual bool RewriteQuadsForLabel(const base::reffed_ptr<GLLabel>& label);
  virtual bool PrepareToDraw(renderer::EntityRenderer* renderer,
                             const base::reffed_ptr<Camera>& camera, bool camera_changed,
                             const renderer::Behavior* behavior);
  virtual void RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                          const renderer::Behavior* behavior);
  // Whether the group fits into what is left of the buffer.
  virtual bool CanAddGroup(const base::reffed_ptr<text::RenderableGlyphGroup>& group);

  virtual base::reffed_ptr<renderer::VertexArrayObject> CreateVertexArrayObject(
      size_t max_vertex_count, const std::string& name) = 0;
  virtual size_t GetGroupSizeInBytes(const text::RenderableGlyphGroup& group) const = 0;
  virtual bool UpdateVertexData(const base::reffed_ptr<renderer::VertexArrayObject>& vao) = 0;
  virtual void UpdateEntityTransform(renderer::Entity* entity, const Camera& camera) const = 0;
  virtual bool ShouldRewriteVertexData() const = 0;
  virtual std::string GetEntityName() const = 0;
  virtual size_t VertexSize() const = 0;

  void SetOrigin(const model::Point2D& origin);
  void MarkOriginChanged() { origin_changed_ = true; }
  const model::Point2D& origin() const { return origin_; }
  const GroupsByLabel& groups_by_label() const { return groups_by_label_; }
  bool HasLabels() const { return !groups_by_label_.empty(); }
  size_t used_bytes() const { return used_bytes_; }
  size_t capacity_bytes() const { return capacity_bytes_; }
  size_t max_vertex_count() const { return max_vertex_count_; }
  const base::reffed_ptr<renderer::Entity>& entity() const { return entity_; }
  const base::reffed_ptr<renderer::VertexArrayObject>& vertex_array() const {
    return vertex_array_;
  }

 protected:
  ~SameTextureGlyphBatch() override = default;

  // Writes the glyph quads of every label's groups, six vertices a quad, never past the buffer,
  // and returns the number of vertices written. `corners(quad, center, label_alpha, out)` makes
  // the four corners of a quad, given the label's centre relative to the origin (wrapped, so
  // that a label just across the antimeridian from the origin stays beside it).
  template <class Vertex, class Corners>
  size_t WriteQuads(Vertex* out, const Corners& corners) const {
    // The corners of a quad in the order of its two triangles, as texts draw their own quads.
    static constexpr int kCornerOrder[kVerticesPerQuad] = {2, 0, 1, 0, 3, 1};
    size_t written = 0;
    for (const auto& [label, groups] : groups_by_label_) {
      const model::Point2D center = (label->LabelCenter() - origin_).wrapXToWorldBounds();
      const float label_alpha = label->alpha();
      for (const auto& group : groups) {
        for (const text::GlyphQuad& quad : group->quads()) {
          if (written + kVerticesPerQuad > max_vertex_count_) break;
          Vertex quad_corners[4];
          corners(quad, center, label_alpha, quad_corners);
          for (int corner : kCornerOrder) out[written++] = quad_corners[corner];
        }
      }
    }
    return written;
  }
  // Whether the alpha of any label changed, for batches that bake it into their vertices.
  bool AnyLabelAlphaChanged() const;
  // Scales world units by the camera's eye height and moves the origin to the camera's target.
  static math::Matrix4f OriginTransform(const model::Point2D& origin,
                                        const renderer::SpriteCameraValues& values);

  GroupsByLabel groups_by_label_;
  base::reffed_ptr<renderer::TextureState> texture_;
  base::reffed_ptr<renderer::BlendState> blend_;
  base::reffed_ptr<renderer::ShaderState> shader_;
  renderer::PassID pass_;
  model::Point2D origin_;
  bool groups_changed_ = false;
  bool origin_changed_ = false;
  base::reffed_ptr<renderer::VertexArrayObject> vertex_array_;
  base::reffed_ptr<renderer::Entity> entity_;
  bool entity_added_ = false;
  size_t capacity_bytes_;
  size_t max_vertex_count_;
  size_t used_bytes_ = 0;
};

}  // namespace vector
}  // namespace krvcore
