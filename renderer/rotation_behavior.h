#pragma once

#include <string>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "model/vector3f.h"
#include "renderer/animation_3d.h"
#include "renderer/behavior.h"
#include "renderer/entity.h"

namespace krvcore {
namespace renderer {

// Spins one entity about an axis, one turn every two seconds, until it is removed.
class RotationBehavior : public Behavior, public Animation3D {
 public:
  // A zero or non-finite axis has no direction to turn about: it is reported and the behaviour
  // then leaves the entity alone.
  RotationBehavior(const base::reffed_ptr<Entity>& entity, float x, float y, float z);

  bool Initialize(EntityRenderer* renderer) override;
  bool Compute(EntityRenderer* renderer) override;
  bool Commit(EntityRenderer* renderer) override;
  std::string StringValue() const override;

  bool has_axis() const { return has_axis_; }
  math::Vector3f axis() const { return axis_; }

 protected:
  ~RotationBehavior() override = default;

 private:
  base::reffed_ptr<Entity> entity_;
  math::Vector3f axis_;
  bool has_axis_ = false;
  float angle_ = 0;
  float applied_angle_ = 0;
  math::Matrix4f transform_;
};

}  // namespace renderer
}  // namespace krvcore
