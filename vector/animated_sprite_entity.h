#pragma once

#include <string>
#include <utility>

#include "vector/sprite_entity.h"

namespace krvcore {
namespace vector {

// A sprite entity that an animation behaviour may be playing on; the behaviour stops when the
// flag is cleared.
class AnimatedSpriteEntity : public SpriteEntity {
 public:
  AnimatedSpriteEntity(base::reffed_ptr<renderer::SpriteIcon> icon, math::Vector2f offset,
                       bool flipped, renderer::PassID pass, const std::string& name)
      : SpriteEntity(std::move(icon), offset, flipped, pass, name) {}

  bool animating() const { return animating_; }
  void set_animating(bool animating) { animating_ = animating; }

 protected:
  ~AnimatedSpriteEntity() override = default;

 private:
  bool animating_ = false;
};

}  // namespace vector
}  // namespace krvcore
