#pragma once

#include "renderer/animation_3d.h"
#include "renderer/behavior.h"

namespace krvcore::kerbline {

// A behaviour that runs a linear animation of a given duration from the frame it joins the
// renderer. Subclasses apply the progress in Commit and remove themselves at the end.
class TimedBehavior : public krvcore::renderer::Behavior {
 public:
  explicit TimedBehavior(double duration) : duration_(duration) {}

  // Starts the animation at the renderer clock's time; asks for no redraw.
  bool Initialize(krvcore::renderer::EntityRenderer* renderer) override;

  double duration() const { return duration_; }

 protected:
  ~TimedBehavior() override = default;

  // The progress (0 to 1) at the renderer clock's time while the animation runs; nothing once
  // it has finished (or when it has no duration), which is when the subclass ends.
  bool Running(krvcore::renderer::EntityRenderer* renderer, float* progress);

 private:
  double duration_;
  krvcore::renderer::Animation3D animation_;
};

}  // namespace krvcore::kerbline
