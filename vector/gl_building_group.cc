/*
 * Builds the building subsets of one tile from its features, then drives their placement,
 * visibility and growth. The constructor walks the features in order. It opens a new subset
 * whenever the current one refuses a feature, and finishes each subset, which writes its buffers
 * and entities, as it is stored. SetTransform and the growth behaviour both reach the entities
 * through UpdateTranform, which scales the matrix's third column by height_scale_.
 * AddEntitiesToRenderer either starts a growth behaviour that holds a raw pointer back to the
 * group, or jumps to full height. The destructor and ReleaseAnimationBehavior clear that pointer.
 */
#include "vector/gl_building_group.h"

#include <utility>

#include "base/device_utils.h"
#include "base/internal_report.h"
#include "renderer/entity_renderer.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

GLBuildingGroup::GLBuildingGroup(const KRVTileCoords& coords,
                                 const std::vector<KRVFeaturePtr>& features,
                                 const KRVStyleTable& style_table,
                                 std::shared_ptr<KRVGLTileResources> resources, bool indoor,
                                 bool polygon_offset)
    : GLFeatureGroup(std::move(resources)),
      coords_(coords),
      style_table_(&style_table),
      indoor_(indoor),
      polygon_offset_(polygon_offset),
      bounds_(coords.bound2D()) {
  // The first feature decides the first subset's kind, so an empty list or a null first feature
  // leaves the group with no subsets.
  if (features.empty() || !features.front()) return;
  // NewSubset is null for a feature that is neither a footprint nor a mesh; the loop then stops at
  // once.
  base::reffed_ptr<GLBuildingGroupSubset> current = NewSubset(*features.front());
  for (const KRVFeaturePtr& feature : features) {
    if (!current) break;
    if (!feature) continue;
    if (!BuildingIndicesAreSound(*feature)) {
      ++dropped_building_count_;
      continue;
    }
    const Counts counts = GetCountsForBuilding(*feature);
    // The current subset refuses when it would overflow 16-bit counts, or when it is of another
    // kind or shading.
    if (!current->CanAddBuildingWithCounts(*feature, counts)) {
      // A footprint that fails the limits on its own would fail in a fresh subset too, so it is
      // dropped and counted. Example: 70000 vertices exceeds 65536.
      if (!counts.FitsIn16Bits() && dynamic_cast<const KRVBuilding*>(feature.get()) != nullptr) {
        ++dropped_building_count_;
        continue;
      }
      // Finishing before replacing matters: DoneAddingBuildings is what creates the buffers and
      // entities of the subset being closed.
      FinishSubset(std::move(current));
      current = NewSubset(*feature);
      if (!current) break;
    }
    current->AddBuilding(feature, counts);
  }
  // The last subset is kept only when it holds buildings and geometry. Subsets closed inside the
  // loop are kept either way.
  if (current && current->NumBuildings() > 0 && current->counts().HasGeometry()) {
    FinishSubset(std::move(current));
  }
  // The style table is read only while the subsets are written.
  style_table_ = nullptr;
  if (dropped_building_count_ > 0) {
    KRVCLog("Dropped %zu buildings of tile %s: indices outside their points or too many vertices",
            dropped_building_count_, coords.stringValue().c_str());
  }
}

GLBuildingGroup::~GLBuildingGroup() {
  // A behaviour still running must not reach a group that is gone.
  if (animation_behavior_) animation_behavior_->set_group(nullptr);
}

// The kind of subset follows the feature; a mesh subset also takes the mesh's shading, which later
// meshes must match.
base::reffed_ptr<GLBuildingGroupSubset> GLBuildingGroup::NewSubset(const KRVFeature& feature) const {
  if (dynamic_cast<const KRVBuilding*>(&feature) != nullptr) {
    return base::MakeReffed<GLExtrudedBuildingGroupSubset>(coords_, tile_resources(), style_table_,
                                                           indoor_, polygon_offset_);
  }
  if (const auto* mesh = dynamic_cast<const KRVStripifiedMesh*>(&feature)) {
    return base::MakeReffed<GL3DBuildingGroupSubset>(coords_, tile_resources(), style_table_,
                                                     indoor_, mesh->isSmoothShaded());
  }
  return {};
}

void GLBuildingGroup::FinishSubset(base::reffed_ptr<GLBuildingGroupSubset> subset) {
  subset->DoneAddingBuildings();
  subsets_.push_back(std::move(subset));
}

// Column 2 holds the matrix's response to model z, so scaling it scales every height. Example: at
// 0.5 a 20-unit building draws 10 high. Outlines show only when the scale is exactly 1.
void GLBuildingGroup::UpdateTranform() {
  math::Matrix4f transform = transform_;
  for (int row = 0; row < 4; ++row) transform.at(row, 2) *= height_scale_;
  for (const auto& subset : subsets_) {
    if (subset->fill_entity()) subset->fill_entity()->SetTransform(transform);
    if (subset->outline_entity()) subset->outline_entity()->SetTransform(transform);
    subset->SetStrokesVisible(height_scale_ == 1.0f);
  }
}

void GLBuildingGroup::SetTransform(const math::Matrix4f& transform,
                                   const base::reffed_ptr<Camera>& camera) {
  transform_ = transform;
  UpdateTranform();
  if (KRVIsiPadIdiom()) ApplyBuildingsFrustum(camera);
}

// A missing or untilted camera (viewing angle 0 or less) shows everything without fading. Fading
// applies only to visible groups not wholly inside the fully visible frustum.
void GLBuildingGroup::ApplyBuildingsFrustum(const base::reffed_ptr<Camera>& camera) {
  bool visible = true;
  bool fading = false;
  if (camera && camera->GetCameraPosition().viewing_angle_radians() > 0) {
    visible = camera->GetBuildingsFrustumProjection().IntersectsRegion2D(bounds_);
    fading =
        visible && !camera->GetFullyVisibleBuildingsFrustumProjection().ContainsRegion2D(bounds_);
  }
  for (const auto& subset : subsets_) {
    subset->SetVisible(visible);
    subset->SetUseFadingShaders(fading);
  }
}

// Detaching before letting go means the behaviour, which the renderer still holds, ends itself on
// its next commit and no longer touches this group.
void GLBuildingGroup::ReleaseAnimationBehavior() {
  if (!animation_behavior_) return;
  animation_behavior_->set_group(nullptr);
  animation_behavior_ = nullptr;
}

void GLBuildingGroup::AddEntitiesToRenderer(renderer::EntityRenderer* renderer,
                                            renderer::Behavior* behavior, bool animate) {
  // Any earlier behaviour is detached first, so at most one behaviour points at this group.
  ReleaseAnimationBehavior();
  if (animate) {
    // The completion block drops the group's reference once growth ends; it is handed the group,
    // or null if already detached.
    animation_behavior_ = base::MakeReffed<GLBuildingGroupAnimationBehavior>(
        [](GLBuildingGroup* group) {
          if (group != nullptr) group->ReleaseAnimationBehavior();
        });
    animation_behavior_->set_group(this);
    renderer->AddBehavior(animation_behavior_);
  } else {
    // Without animation the group jumps to full height, and UpdateTranform also makes the outlines
    // visible.
    height_scale_ = 1.0f;
    UpdateTranform();
  }
  // Every fill entity is added before any outline entity.
  for (const auto& subset : subsets_) {
    if (subset->fill_entity()) {
      renderer->BehaviorAddEntity(behavior,
                                  base::reffed_ptr<renderer::BaseEntity>(subset->fill_entity()));
    }
  }
  for (const auto& subset : subsets_) {
    if (subset->outline_entity()) {
      renderer->BehaviorAddEntity(behavior,
                                  base::reffed_ptr<renderer::BaseEntity>(subset->outline_entity()));
    }
  }
}

void GLBuildingGroup::RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                                 renderer::Behavior* behavior) {
  for (const auto& subset : subsets_) {
    if (subset->fill_entity()) {
      renderer->BehaviorRemoveEntity(behavior,
                                     base::reffed_ptr<renderer::BaseEntity>(subset->fill_entity()));
    }
    if (subset->outline_entity()) {
      renderer->BehaviorRemoveEntity(
          behavior, base::reffed_ptr<renderer::BaseEntity>(subset->outline_entity()));
    }
  }
  // The height returns to 0, the value a new group starts with, so a later animated add grows from
  // the ground.
  ReleaseAnimationBehavior();
  height_scale_ = 0;
}

}  // namespace vector
}  // namespace krvcore
