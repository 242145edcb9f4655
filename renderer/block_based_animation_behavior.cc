#include "renderer/block_based_animation_behavior.h"

#include <utility>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "renderer/entity_renderer.h"

namespace krvcore {
namespace renderer {
namespace ios {

BlockBasedAnimationBehavior::BlockBasedAnimationBehavior(ID id, Block block)
    : Behavior(id, 0, 0), block_(std::move(block)) {}

bool BlockBasedAnimationBehavior::Initialize(EntityRenderer* renderer) {
  animation_.Start(renderer->time());
  return false;
}

bool BlockBasedAnimationBehavior::Commit(EntityRenderer* renderer) {
  // After the final frame the closure is gone; the queued removal takes effect next frame.
  if (!block_) return false;
  const float value = animation_.Update(renderer->time());
  const bool changed = block_(renderer, value, &animation_);
  if (animation_.finished()) {
    renderer->RemoveBehavior(base::reffed_ptr<Behavior>(this, base::kTakeNewRef));
    block_ = nullptr;
  }
  return changed;
}

std::string BlockBasedAnimationBehavior::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
