#pragma once

#include <functional>
#include <string>

#include "renderer/animation_3d.h"
#include "renderer/behavior.h"

namespace krvcore {
namespace vector {

class GLBuildingGroup;

// Grows a building group's buildings out of the ground over 0.4 seconds: each frame sets the
// group's height scale to the eased progress. When the growth ends, or the group lets go of it,
// it takes itself out of the renderer and calls its block with the group still attached.
class GLBuildingGroupAnimationBehavior : public renderer::Behavior {
 public:
  static const char kID[];
  static constexpr double kDurationSeconds = 0.4;
  using Completion = std::function<void(GLBuildingGroup*)>;

  explicit GLBuildingGroupAnimationBehavior(Completion completion);

  bool Initialize(renderer::EntityRenderer* renderer) override;
  bool Commit(renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

  // The group grown; null detaches it, after which the next commit ends the behaviour.
  void set_group(GLBuildingGroup* group) { group_ = group; }
  GLBuildingGroup* group() const { return group_; }

 protected:
  ~GLBuildingGroupAnimationBehavior() override = default;

 private:
  renderer::Animation3D animation_;
  Completion completion_;
  GLBuildingGroup* group_ = nullptr;
};

}  // namespace vector
}  // namespace krvcore
