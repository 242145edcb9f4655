#pragma once

#include <cstdint>
#include <string>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "renderer/animation_3d.h"
#include "renderer/behavior.h"
#include "vector/animated_sprite_entity.h"

namespace krvcore {
namespace vector {

// Makes a sprite pop when it is shown: its x and y axes grow from nothing past full size and
// settle, over 0.15 s, about the sprite's anchor. Leaves the renderer when the pop ends or the
// entity stops animating.
class CenterPopAnimation : public renderer::Behavior {
 public:
  CenterPopAnimation(base::reffed_ptr<AnimatedSpriteEntity> entity, ID id, int32_t priority,
                     uint32_t flags);
  // A start time of 0 starts at the renderer clock of the first frame.
  CenterPopAnimation(base::reffed_ptr<AnimatedSpriteEntity> entity, ID id, int32_t priority,
                     uint32_t flags, double start_time);

  bool Initialize(renderer::EntityRenderer* renderer) override;
  // Scales the entity's placement by the pop's current value. Owners that place the entity
  // themselves set its transform and call this in the same commit.
  void Transform(renderer::EntityRenderer* renderer);
  bool Commit(renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

  const base::reffed_ptr<AnimatedSpriteEntity>& entity() const { return entity_; }
  const renderer::Animation3D& animation() const { return animation_; }

 protected:
  ~CenterPopAnimation() override = default;

 private:
  base::reffed_ptr<AnimatedSpriteEntity> entity_;
  renderer::Animation3D animation_;
  double start_time_;
  // The placement the pop scales, and the transform it last gave the entity: a transform other
  // than the last one given is a new placement by the owner. Scaling the entity's transform as
  // found would compound the pop frame after frame (and a first value of 0 would keep the sprite
  // invisible for good).
  math::Matrix4f placement_;
  math::Matrix4f last_set_;
  bool has_set_ = false;
};

}  // namespace vector
}  // namespace krvcore
