/*
 * Runs a short pop on a sprite entity as a renderer behavior. Each commit calls Transform, which
 * sets up the animation on first use, reads its current value and multiplies the entity's x and y
 * axis columns by it. Commit then removes the behavior once the animation has finished or the
 * entity stops animating.
 */
#include "vector/center_pop_animation.h"

#include <memory>
#include <utility>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "renderer/entity_renderer.h"
#include "renderer/interpolation.h"

namespace krvcore {
namespace vector {

CenterPopAnimation::CenterPopAnimation(base::reffed_ptr<AnimatedSpriteEntity> entity, ID id,
                                       int32_t priority, uint32_t flags)
    : CenterPopAnimation(std::move(entity), id, priority, flags, 0) {}

CenterPopAnimation::CenterPopAnimation(base::reffed_ptr<AnimatedSpriteEntity> entity, ID id,
                                       int32_t priority, uint32_t flags, double start_time)
    : renderer::Behavior(id, priority, flags),
      entity_(std::move(entity)),
      start_time_(start_time) {}

bool CenterPopAnimation::Initialize(renderer::EntityRenderer* renderer) {
  // A non-negative start time means the animation is already set up, so the per-frame call from
  // Transform changes nothing after the first.
  if (animation_.start_time() >= 0) return false;
  animation_.set_interpolation(
      std::unique_ptr<renderer::Interpolation>(renderer::PopInterpolation::MakePopInterpolation()));
  // The platform stretches the 0.15 s base; with a drag coefficient of 2, the test reads 0.3 s.
  animation_.set_duration(renderer::PlatformCalculateAnimationDuration(0.15));
  // A negative start time, like 0, also falls back to the current clock.
  animation_.set_start_time(start_time_ > 0 ? start_time_ : renderer->time()->CurrentUpTime());
  return false;
}

void CenterPopAnimation::Transform(renderer::EntityRenderer* renderer) {
  Initialize(renderer);
  // The animation passes a time before its start on as a negative progress, which would scale
  // the sprite by a negative factor (drawn mirrored); until a start that lies ahead the pop
  // holds its start scale.
  const float value = renderer->time()->CurrentUpTime() < animation_.start_time()
                          ? (*animation_.interpolation())(0.0f)
                          : animation_.Update(renderer->time());
  if (entity_ == nullptr) return;
  const math::Matrix4f current = entity_->Transform();
  // For example, an owner sets the x scale to 10 and the pop writes 6 at value 0.6. A second call
  // then sees 6 equal to last_set_ and scales 10 again, not 6.
  if (!has_set_ || !(current == last_set_)) placement_ = current;
  math::Matrix4f scaled = placement_;
  // Column 3, the translation, is left untouched, so the sprite grows about its anchor.
  for (int column = 0; column < 2; ++column) {
    for (int row = 0; row < 4; ++row) scaled.at(row, column) *= value;
  }
  entity_->SetTransform(scaled);
  last_set_ = scaled;
  has_set_ = true;
}

bool CenterPopAnimation::Commit(renderer::EntityRenderer* renderer) {
  Transform(renderer);
  if (!animation_.finished() && entity_ != nullptr && entity_->animating()) return true;
  if (entity_ != nullptr) entity_->set_animating(false);
  renderer->RemoveBehavior(base::reffed_ptr<renderer::Behavior>(this, base::kTakeNewRef));
  return true;
}

std::string CenterPopAnimation::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace vector
}  // namespace krvcore
