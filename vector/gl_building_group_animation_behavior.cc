/*
 * Grows a building group over a short eased animation. Initialize starts the animation at the
 * renderer's time. Each Commit writes the progress into the group's height scale and reapplies its
 * transform. Once the animation finishes or the group detaches, the behaviour removes itself from
 * the renderer and hands its completion block the group, once.
 */
#include "vector/gl_building_group_animation_behavior.h"

#include <memory>
#include <utility>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "renderer/entity_renderer.h"
#include "renderer/interpolation.h"
#include "vector/gl_building_group.h"

namespace krvcore {
namespace vector {

const char GLBuildingGroupAnimationBehavior::kID[] = "GLBuildingGroupAnimationBehavior";

GLBuildingGroupAnimationBehavior::GLBuildingGroupAnimationBehavior(Completion completion)
    : renderer::Behavior(kID, 0, 0), completion_(std::move(completion)) {}

bool GLBuildingGroupAnimationBehavior::Initialize(renderer::EntityRenderer* renderer) {
  animation_.set_interpolation(std::make_unique<renderer::QuadraticEaseInOutInterpolation>());
  animation_.set_duration(renderer::PlatformCalculateAnimationDuration(kDurationSeconds));
  animation_.Start(renderer->time());
  return false;
}

bool GLBuildingGroupAnimationBehavior::Commit(renderer::EntityRenderer* renderer) {
  const float progress = animation_.Update(renderer->time());
  if (group_ != nullptr) {
    group_->set_height_scale(progress);
    group_->UpdateTranform();
  }
  // It keeps running while unfinished and attached; a detached group ends it at the next commit.
  if (!animation_.finished() && group_ != nullptr) return true;
  renderer->RemoveBehavior(base::reffed_ptr<renderer::Behavior>(this, base::kTakeNewRef));
  if (completion_) {
    // The block may release the last reference the group holds; the renderer still holds one.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    completion(group_);
  }
  return true;
}

std::string GLBuildingGroupAnimationBehavior::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace vector
}  // namespace krvcore
