#pragma once

#include <string>

#include "base/reffed_ptr.h"
#include "model/vector3f.h"
#include "panoramas/engine/panorama.h"
#include "panoramas/engine/timed_behavior.h"

namespace krvcore::kerbline {

// Slides a panorama from one translation to another over a duration, then leaves the renderer.
class TranslateBehavior : public TimedBehavior {
 public:
  TranslateBehavior(base::reffed_ptr<Panorama> panorama, math::Vector3f from, math::Vector3f to,
                    double duration);

  bool Commit(krvcore::renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override { return "<TranslateBehavior>"; }

 protected:
  ~TranslateBehavior() override = default;

 private:
  base::reffed_ptr<Panorama> panorama_;
  math::Vector3f from_;
  math::Vector3f to_;
};

}  // namespace krvcore::kerbline
