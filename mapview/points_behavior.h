#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/texture_atlases_context.h"
#include "mapview/colored_point.h"
#include "model/matrix4f.h"
#include "model/point_2d.h"
#include "renderer/behavior.h"
#include "renderer/entity.h"
#include "renderer/fixed_function_states.h"
#include "renderer/render_pass.h"
#include "renderer/sprite_camera.h"
#include "vector/camera.h"
#include "vector/mutable_state.h"

extern const char kKRVPointsBehaviorID[];

// The atlas icon of a point type, or null outside 1 to 12.
const char* KRVPointIconNameForType(uint32_t type);

// How much of its pixel size a point keeps at a zoom: all of it from zoom 17, shrinking to two
// thirds at 16.75 and below.
float KRVPointSizeFactorForZoom(float zoom);

// The transform that lays a quad of pixel size flat on the ground at a world point, at `factor`
// of its pixel size, turned with the map's bearing.
krvcore::math::Matrix4f KRVPointTransform(krvcore::model::Point2D position, float factor,
                                          const krvcore::renderer::SpriteCameraValues& camera);

// One point's sprite: a quad of the icon's pixel size centred on the model origin, which the
// behaviour places at the point.
class PointEntity : public krvcore::renderer::Entity {
 public:
  PointEntity(krvcore::model::Point2D position, bool shrinkAtLowZoom)
      : position_(position), shrinkAtLowZoom_(shrinkAtLowZoom) {}

  krvcore::model::Point2D position() const { return position_; }
  bool shrinkAtLowZoom() const { return shrinkAtLowZoom_; }
  std::string StringValue() const override;

 protected:
  ~PointEntity() override = default;

 private:
  const krvcore::model::Point2D position_;
  const bool shrinkAtLowZoom_;
};

// Draws a list of point symbols at a constant pixel size on the ground plane. The entities are
// built when the zoom changes and only moved when the camera moves at one zoom. The behaviour
// keeps its own copy of the points, so whatever happens to the provider's list while the
// behaviour waits in the renderer's queue or runs, it reads only memory of its own.
class PointsBehavior : public krvcore::renderer::Behavior {
 public:
  PointsBehavior(krvcore::renderer::PassID pass,
                 krvcore::base::reffed_ptr<krvcore::vector::Camera> camera,
                 krvcore::base::reffed_ptr<krvcore::renderer::BlendState> blend,
                 std::vector<krvcore::vector::ColoredPoint> points,
                 krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases);

  bool Commit(krvcore::renderer::EntityRenderer* renderer) override;
  bool Cleanup(krvcore::renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

  // In point order; points without a sprite have none.
  const std::vector<krvcore::base::reffed_ptr<PointEntity>>& entities() const { return entities_; }
  const std::vector<krvcore::vector::ColoredPoint>& points() const { return points_; }
  float lastZoom() const { return lastZoom_; }

 protected:
  ~PointsBehavior() override = default;

 private:
  void rebuildEntities(krvcore::renderer::EntityRenderer* renderer);

  const krvcore::renderer::PassID pass_;
  const krvcore::base::reffed_ptr<krvcore::vector::Camera> camera_;
  krvcore::vector::MutableStateTracker cameraTracker_;
  const krvcore::base::reffed_ptr<krvcore::renderer::BlendState> blendState_;
  float lastZoom_ = -1.0f;
  const std::vector<krvcore::vector::ColoredPoint> points_;
  std::vector<krvcore::base::reffed_ptr<PointEntity>> entities_;
  const krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases_;
};
