#pragma once

#include <functional>
#include <string>

#include "renderer/animation_3d.h"
#include "renderer/behavior.h"

namespace krvcore {
namespace renderer {
namespace ios {

// Runs a closure with the animation's shaped progress in every frame until the animation
// finishes, then takes itself out of the renderer.
class BlockBasedAnimationBehavior : public Behavior {
 public:
  using Block = std::function<bool(EntityRenderer*, float value, Animation3D* animation)>;

  BlockBasedAnimationBehavior(ID id, Block block);

  // Starts the animation at the renderer's clock.
  bool Initialize(EntityRenderer* renderer) override;
  bool Commit(EntityRenderer* renderer) override;
  std::string StringValue() const override;

  // Configure before the behaviour is added.
  Animation3D& animation() { return animation_; }

 protected:
  ~BlockBasedAnimationBehavior() override = default;

 private:
  Animation3D animation_;
  Block block_;
};

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
