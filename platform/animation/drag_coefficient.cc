#include "platform/animation/drag_coefficient.h"

#include <atomic>
#include <cmath>

#include "platform/foundation/exception.h"

namespace platform {

namespace {
// Read from the render side too (render-side animations scale their durations), hence atomic.
std::atomic<double> gDragCoefficient{1.0};
}  // namespace

double AnimationDragCoefficient() { return gDragCoefficient.load(std::memory_order_relaxed); }

void SetAnimationDragCoefficientForTesting(double coefficient) {
  if (!std::isfinite(coefficient) || coefficient <= 0) {
    throw Exception(kInvalidArgumentException, "drag coefficient must be finite and above 0");
  }
  gDragCoefficient.store(coefficient, std::memory_order_relaxed);
}

double CalculateAnimationDuration(double seconds) { return seconds * AnimationDragCoefficient(); }

}  // namespace platform
