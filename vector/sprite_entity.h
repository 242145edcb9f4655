#pragma once

#include <string>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "model/point_2d.h"
#include "model/vector2f.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity.h"
#include "renderer/sprite_camera.h"
#include "renderer/sprite_icon.h"

namespace krvcore {
namespace vector {

// One atlas icon drawn as a textured quad in one pass, for sprites that need an entity of their
// own (a marker, the location dot). The quad is one unit wide, with the anchor on the model
// origin; TransformForLocation scales it to its size in pixels.
class SpriteEntity : public renderer::Entity {
 public:
  // The anchor is in pixels from the icon's centre.
  SpriteEntity(base::reffed_ptr<renderer::SpriteIcon> icon, math::Vector2f anchor, bool flip,
               renderer::PassID pass, const std::string& name);

  // Rebuilds the quad for the current icon; without an icon or texture the old quad stays
  // (reported).
  void UpdateGeometry(math::Vector2f anchor);
  void SwitchSprite(base::reffed_ptr<renderer::SpriteIcon> icon, math::Vector2f anchor);
  // The premultiplied texture state set at construction, through which owners fade the sprite.
  base::reffed_ptr<renderer::AdjustableTextureShaderState> ShaderState(renderer::PassID pass) const;
  // Stands the quad upright at a world point, facing the viewer, width x scale pixels wide at
  // the camera's target distance and turned by rotation (radians) in the screen plane.
  math::Matrix4f TransformForLocation(model::Point2D point, float scale, double rotation,
                                      const renderer::SpriteCamera& camera) const;
  std::string StringValue() const override;

  renderer::PassID pass() const { return pass_; }
  const base::reffed_ptr<renderer::SpriteIcon>& icon() const { return icon_; }
  float width() const { return width_; }
  bool flip() const { return flip_; }

 protected:
  ~SpriteEntity() override = default;

 private:
  renderer::PassID pass_;
  base::reffed_ptr<renderer::SpriteIcon> icon_;
  float width_ = 0;
  bool flip_;
};

}  // namespace vector
}  // namespace krvcore
