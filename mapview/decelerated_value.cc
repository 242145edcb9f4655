/*
 * Computes the decelerating value in closed form from the total elapsed time rather than step by
 * step, so the size of each tick does not change the path.
 */
#include "mapview/decelerated_value.h"

#include <algorithm>

KRVDeceleratedValue::KRVDeceleratedValue(float value, float runTime, float velocity, float damping,
                                         float absoluteMin, float absoluteMax)
    : velocity_(velocity),
      acceleration_(-velocity / runTime),
      initialValue_(value),
      min_(absoluteMin),
      max_(absoluteMax),
      maxTime_(runTime),
      damping_(damping),
      value_(value) {}

bool KRVDeceleratedValue::tickWithDelta(float delta) {
  // Clamping time at the run time stops the value where the velocity reaches zero.
  totalTime_ = std::min(totalTime_ + delta, maxTime_);
  const float t = totalTime_;
  // For v 100, T 1 and damping 1, a is −100, and at t 0.5 the value is 50 − 12.5 = 37.5.
  value_ = initialValue_ + damping_ * (velocity_ * t + 0.5f * acceleration_ * t * t);
  // A bound equal to 0 is skipped, and that side stays open.
  if (min_ != 0) value_ = std::max(min_, value_);
  if (max_ != 0) value_ = std::min(max_, value_);
  return totalTime_ < maxTime_;
}
