/*
 * Runs a fixed-length animation from the renderer's clock. Initialize starts it when the behaviour
 * joins, and a subclass calls Running at each commit to read progress until the animation
 * finishes. A zero duration starts no animation, and Running reports nothing from the first call.
 */
#include "panoramas/engine/timed_behavior.h"

#include "renderer/entity_renderer.h"

namespace krvcore::kerbline {

bool TimedBehavior::Initialize(krvcore::renderer::EntityRenderer* renderer) {
  if (duration_ > 0) {
    // The duration in seconds is passed through the platform's conversion before use.
    animation_.set_duration(krvcore::renderer::PlatformCalculateAnimationDuration(duration_));
    animation_.Start(renderer->time());
  }
  return false;
}

bool TimedBehavior::Running(krvcore::renderer::EntityRenderer* renderer, float* progress) {
  // A zero duration returns false without touching the unstarted animation.
  if (animation_.finished() || duration_ == 0) return false;
  *progress = animation_.Update(renderer->time());
  return true;
}

}  // namespace krvcore::kerbline
