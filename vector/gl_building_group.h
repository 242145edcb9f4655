#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "model/rectangle_2d.h"
#include "tiles/feature.h"
#include "tiles/tile_coords.h"
#include "vector/gl_building_group_animation_behavior.h"
#include "vector/gl_building_group_subset.h"
#include "vector/gl_feature_group.h"

class KRVStyleTable;

namespace krvcore {
namespace vector {

// The buildings of one vector tile: extruded footprints and then 3-D meshes (flat-shaded before
// smooth-shaded), packed into subsets within 16-bit indices. The tile's transform places them
// with their heights scaled by a growth factor: added with animation, the buildings grow out of
// the ground over 0.4 seconds, changing one matrix column per frame, and show their outlines
// only once fully grown. On tablets, buildings outside the camera's buildings frustum are hidden
// and those not wholly inside its fully visible part fade with depth.
//
// Features come from the tile: a building too large for any subset, or one whose indices name
// points it lacks, is left out and counted. Buildings take no part in the tile's stencil states
// or cross-fades.
class GLBuildingGroup : public GLFeatureGroup {
 public:
  // The indoor flag picks the alpha-controlled shaders; with the polygon offset, footprints draw
  // with the tile's parity offset instead of the building stencil.
  GLBuildingGroup(const KRVTileCoords& coords, const std::vector<KRVFeaturePtr>& features,
                  const KRVStyleTable& style_table, std::shared_ptr<KRVGLTileResources> resources,
                  bool indoor, bool polygon_offset);

  void SetTransform(const math::Matrix4f& transform, const base::reffed_ptr<Camera>& camera) override;
  void AddEntitiesToRenderer(renderer::EntityRenderer* renderer, renderer::Behavior* behavior,
                             bool animate) override;
  void RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                  renderer::Behavior* behavior) override;

  // Tablets only (SetTransform decides): hides the buildings of a tilted camera outside its
  // buildings frustum and fades those not wholly inside its fully visible part.
  void ApplyBuildingsFrustum(const base::reffed_ptr<Camera>& camera);
  // Pushes the transform, with the model z axis scaled by the height scale, into every subset,
  // and shows the outlines only at full height.
  void UpdateTranform();
  void set_height_scale(float scale) { height_scale_ = scale; }
  float height_scale() const { return height_scale_; }

  const std::vector<base::reffed_ptr<GLBuildingGroupSubset>>& subsets() const { return subsets_; }
  const base::reffed_ptr<GLBuildingGroupAnimationBehavior>& animation_behavior() const {
    return animation_behavior_;
  }
  size_t dropped_building_count() const { return dropped_building_count_; }

 protected:
  ~GLBuildingGroup() override;

 private:
  base::reffed_ptr<GLBuildingGroupSubset> NewSubset(const KRVFeature& feature) const;
  void FinishSubset(base::reffed_ptr<GLBuildingGroupSubset> subset);
  void ReleaseAnimationBehavior();

  KRVTileCoords coords_;
  const KRVStyleTable* style_table_;
  bool indoor_;
  bool polygon_offset_;
  model::Rectangle2D bounds_;
  std::vector<base::reffed_ptr<GLBuildingGroupSubset>> subsets_;
  float height_scale_ = 0;
  math::Matrix4f transform_ = math::Matrix4f::Identity();
  base::reffed_ptr<GLBuildingGroupAnimationBehavior> animation_behavior_;
  size_t dropped_building_count_ = 0;
};

}  // namespace vector
}  // namespace krvcore
