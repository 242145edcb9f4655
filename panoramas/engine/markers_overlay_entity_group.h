#pragma once

#include <tuple>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/texture_atlases_context.h"
#include "model/matrix4f.h"
#include "panoramas/engine/bounding_box.h"
#include "panoramas/engine/camera.h"
#include "panoramas/engine/kerbline_scene_marker.h"
#include "panoramas/engine/overlay_entity_group.h"
#include "renderer/behavior.h"
#include "vector/sprite_entity.h"

namespace krvcore::kerbline {

class MarkersOverlayBehavior;

// The markers of a scene: one sprite per marker in pass kPassMarkers, standing on the ground in
// the marker's direction, facing the viewer and kept in place as the camera moves. Changes are
// queued from any thread and carried out by the group's behaviour at the next frame.
class MarkersOverlayEntityGroup : public OverlayEntityGroup {
 public:
  // A marker's sprite, its transform and its box in the sprite's own units.
  using MarkerTransform = std::tuple<base::reffed_ptr<KerblineSceneMarker>, math::Matrix4f,
                                     BoundingBox>;

  static constexpr char kSpriteName[] = "KerblineMarker.Image";

  MarkersOverlayEntityGroup(const base::reffed_ptr<Camera>& camera,
                            const base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& context);

  // Shows the marker in place of any other with its identifier.
  virtual void UpdateMarker(const base::reffed_ptr<KerblineSceneMarker>& marker);
  virtual void RemoveMarker(long long entityID);
  void SetAlpha(float alpha) override;
  void AddEntitiesToRenderer(krvcore::renderer::EntityRenderer* renderer) override;
  void RemoveEntitiesFromRenderer(krvcore::renderer::EntityRenderer* renderer) override;

  // For the tap test: every marker that has a sprite, in identifier order.
  std::vector<MarkerTransform> GetMarkerTransforms() const;
  // The marker's sprite, or null while it has none.
  base::reffed_ptr<krvcore::vector::SpriteEntity> SpriteForMarker(long long entityID) const;
  krvcore::renderer::Behavior* behavior() const;

  // The size factor of a marker at a distance in metres: full size up to 19 m, then shrinking.
  static float ScaleForDistance(double distance);

 protected:
  ~MarkersOverlayEntityGroup() override;

 private:
  base::reffed_ptr<MarkersOverlayBehavior> behavior_;
  bool attached_ = false;
};

}  // namespace krvcore::kerbline
