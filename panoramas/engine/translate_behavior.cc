#include "panoramas/engine/translate_behavior.h"

#include <utility>

#include "renderer/entity_renderer.h"

namespace krvcore::kerbline {

TranslateBehavior::TranslateBehavior(base::reffed_ptr<Panorama> panorama, math::Vector3f from,
                                     math::Vector3f to, double duration)
    : TimedBehavior(duration), panorama_(std::move(panorama)), from_(from), to_(to) {}

bool TranslateBehavior::Commit(krvcore::renderer::EntityRenderer* renderer) {
  float f = 0;
  if (Running(renderer, &f)) {
    // The last step lands on the end exactly, whatever the rounding of the blend.
    panorama_->SetTranslation(f >= 1 ? to_ : from_ + (to_ - from_) * f);
    return true;
  }
  panorama_->SetTranslation(to_);
  renderer->RemoveBehavior(base::reffed_ptr<krvcore::renderer::Behavior>(this, base::kTakeNewRef));
  return true;
}

}  // namespace krvcore::kerbline
