/*
 * Turns an entity about a unit axis by the angle that its Animation3D progress gives. Compute
 * derives the new transform and Commit writes it to the entity.
 */
#include "renderer/rotation_behavior.h"

#include <cmath>

#include "base/class_name.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "renderer/entity_renderer.h"

namespace krvcore {
namespace renderer {

RotationBehavior::RotationBehavior(const base::reffed_ptr<Entity>& entity, float x, float y,
                                   float z)
    : entity_(entity) {
  // The axis is normalised by its length; for example, (0, 3, 4) has length 5 and becomes (0, 0.6,
  // 0.8).
  const float length = std::sqrt(x * x + y * y + z * z);
  has_axis_ = std::isfinite(length) && length > 0;
  if (has_axis_) {
    axis_ = math::Vector3f{x / length, y / length, z / length};
  } else {
    KRV_REPORT_ERROR_INTERNAL("RotationBehavior needs a finite, non-zero axis.");
  }
  set_repeat_count(kRepeatInfinite);
  set_duration(PlatformCalculateAnimationDuration(2.0));
}

bool RotationBehavior::Initialize(EntityRenderer* renderer) {
  Start(renderer->time());
  applied_angle_ = 0;
  return false;
}

bool RotationBehavior::Compute(EntityRenderer* renderer) {
  if (!has_axis_ || !entity_) return false;
  // The value of Update is scaled by 2π to give an angle in radians.
  angle_ = Update(renderer->time()) * 6.2831855f;
  // Only the change since the last applied angle is rotated onto the entity's current transform,
  // because that transform already holds the earlier turns; for example, angles of 1.0 and then
  // 1.5 rotate by 0.5.
  const float delta = angle_ - applied_angle_;
  if (delta == 0) return false;
  transform_ = entity_->Transform().Rotated(delta, axis_);
  applied_angle_ = angle_;
  return true;
}

bool RotationBehavior::Commit(EntityRenderer*) {
  entity_->SetTransform(transform_);
  return true;
}

std::string RotationBehavior::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace renderer
}  // namespace krvcore
