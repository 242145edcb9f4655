/*
 * Base of the sub-batches that draw many labels' glyph groups from one atlas texture through one
 * entity. Groups are filed by label, and their byte sizes are summed against a capacity fixed at
 * construction, which callers test with CanAddGroup. Changes to groups, origin and camera only set
 * flags. PrepareToDraw acts on those flags: it creates the entity and vertex array on its first
 * call, rewrites the vertex data through the subclass, and updates the transform, then clears the
 * flags.
 */
#include "labels/same_texture_glyph_batch.h"

#include "vector/camera.h"

namespace krvcore {
namespace vector {

// For example, 1800 vertices of 20 bytes each give a capacity of 36000 bytes.
SameTextureGlyphBatch::SameTextureGlyphBatch(base::reffed_ptr<renderer::TextureState> texture,
                                             base::reffed_ptr<renderer::BlendState> blend,
                                             base::reffed_ptr<renderer::ShaderState> shader,
                                             renderer::PassID pass, size_t max_vertex_count,
                                             size_t vertex_size)
    : texture_(std::move(texture)),
      blend_(std::move(blend)),
      shader_(std::move(shader)),
      pass_(pass),
      capacity_bytes_(max_vertex_count * vertex_size),
      max_vertex_count_(max_vertex_count) {}

void SameTextureGlyphBatch::AddGlyphGroup(
    const base::reffed_ptr<GLLabel>& label,
    const base::reffed_ptr<text::RenderableGlyphGroup>& group) {
  // A group already held for this label changes nothing, so its bytes are never counted twice for
  // that label.
  if (!groups_by_label_[label].insert(group).second) return;
  groups_changed_ = true;
  // used_bytes_ is the sum of the subclass's size for each label and group pair added so far.
  used_bytes_ += GetGroupSizeInBytes(*group);
}

bool SameTextureGlyphBatch::RemoveGlyphGroupsForLabel(const base::reffed_ptr<GLLabel>& label) {
  auto found = groups_by_label_.find(label);
  if (found == groups_by_label_.end()) return false;
  // Each group's size is subtracted before the label's entry is dropped.
  for (const auto& group : found->second) used_bytes_ -= GetGroupSizeInBytes(*group);
  groups_by_label_.erase(found);
  groups_changed_ = true;
  return true;
}

// Rewrites nothing itself: the flag makes the next PrepareToDraw rewrite every quad. Unknown
// labels give false.
bool SameTextureGlyphBatch::RewriteQuadsForLabel(const base::reffed_ptr<GLLabel>& label) {
  if (!groups_by_label_.contains(label)) return false;
  groups_changed_ = true;
  return true;
}

bool SameTextureGlyphBatch::CanAddGroup(const base::reffed_ptr<text::RenderableGlyphGroup>& group) {
  // For example, a group of 10 quads at 6 vertices of 20 bytes is 1200 bytes, which fits while
  // used bytes are at most 34800 of 36000.
  return GetGroupSizeInBytes(*group) + used_bytes_ <= capacity_bytes_;
}

void SameTextureGlyphBatch::SetOrigin(const model::Point2D& origin) {
  // An unchanged origin leaves the flag alone and forces no rewrite.
  if (origin == origin_) return;
  origin_ = origin;
  origin_changed_ = true;
}

bool SameTextureGlyphBatch::PrepareToDraw(renderer::EntityRenderer* renderer,
                                          const base::reffed_ptr<Camera>& camera,
                                          bool camera_changed,
                                          const renderer::Behavior* behavior) {
  bool result = false;
  bool made = false;
  // Built on the first call only: the vertex array, texture, blend and shader are all bound for
  // this batch's pass. entity_added_ is set even when no renderer is given.
  if (!entity_) {
    const std::string name = GetEntityName();
    vertex_array_ = CreateVertexArrayObject(max_vertex_count_, name);
    entity_ = base::MakeReffed<renderer::Entity>();
    entity_->SetVertexData(vertex_array_, pass_);
    entity_->SetState(texture_, pass_);
    entity_->SetState(blend_, pass_);
    entity_->SetState(shader_, pass_);
    entity_->set_name(name);
    if (renderer) {
      renderer->BehaviorAddEntity(const_cast<renderer::Behavior*>(behavior), entity_);
    }
    entity_added_ = true;
    made = result = true;
  }
  // The subclass's own condition, such as a changed label alpha, can force a rewrite when no flag
  // is set.
  if (origin_changed_ || groups_changed_ || made || ShouldRewriteVertexData()) {
    UpdateVertexData(vertex_array_);
    result = true;
  }
  // The transform is set only when the entity was just made or the camera changed, and only when a
  // camera is given.
  if ((made || camera_changed) && camera) {
    UpdateEntityTransform(entity_.get(), *camera);
    result = true;
  }
  // Clearing the flags here means the next call does work only for changes made after this one.
  groups_changed_ = origin_changed_ = false;
  return result;
}

void SameTextureGlyphBatch::RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                                       const renderer::Behavior* behavior) {
  // Removing again, or removing before the entity was added, does nothing.
  if (!entity_added_) return;
  if (renderer) renderer->BehaviorRemoveEntity(const_cast<renderer::Behavior*>(behavior), entity_);
  entity_added_ = false;
}

bool SameTextureGlyphBatch::AnyLabelAlphaChanged() const {
  for (const auto& [label, groups] : groups_by_label_) {
    if (label->alpha_changed()) return true;
  }
  return false;
}

math::Matrix4f SameTextureGlyphBatch::OriginTransform(const model::Point2D& origin,
                                                      const renderer::SpriteCameraValues& values) {
  // With eye height 1000 and an origin 500 units east of the camera's target, the scale is 0.001
  // and the x translation is 0.5. Wrapping the offset keeps an origin just across the antimeridian
  // beside the target.
  const float s = 1.0f / values.eye_height;
  const model::Point2D d = (origin - values.target).wrapXToWorldBounds();
  math::Matrix4f transform;
  // x, y and z are scaled alike.
  for (int axis = 0; axis < 3; ++axis) transform.at(axis, axis) = s;
  transform.at(0, 3) = static_cast<float>(d.x) * s;
  transform.at(1, 3) = static_cast<float>(d.y) * s;
  return transform;
}

}  // namespace vector
}  // namespace krvcore
