#pragma once

#include <memory>
#include <string>

#include "platform/animation/animation.h"

namespace platform {

// The progress, from 0 towards 1, of a spring released at the start with the initial velocity
// (in whole distances per second) `elapsed` seconds into a motion of `duration` seconds. The
// spring's stiffness is chosen so that its slowest decay is down to a thousandth by the end; a
// damping ratio of 1 arrives without overshoot, smaller ratios oscillate about 1, larger ones
// creep in. A ratio of 0 or less, or not a number, counts as a barely damped 0.01. From the end
// on the progress is 1.
double SpringProgress(double elapsed, double duration, double dampingRatio,
                      double initialVelocity);

// A basic animation moving along a spring instead of a timing function: the value overshoots
// and settles as SpringProgress describes, and reaches its end exactly at the end.
class SpringAnimation : public BasicAnimation {
 public:
  static std::shared_ptr<SpringAnimation> withKeyPath(std::string keyPath);
  explicit SpringAnimation(std::string keyPath) : BasicAnimation(std::move(keyPath)) {}

  double dampingRatio() const { return dampingRatio_; }
  void setDampingRatio(double ratio) { dampingRatio_ = ratio; }
  double initialVelocity() const { return initialVelocity_; }
  void setInitialVelocity(double velocity) { initialVelocity_ = velocity; }

  std::shared_ptr<Animation> copy() const override;

 protected:
  double pace(double fraction) const override;

 private:
  double dampingRatio_ = 1;
  double initialVelocity_ = 0;
};

}  // namespace platform
