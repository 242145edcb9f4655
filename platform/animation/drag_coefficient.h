#pragma once

namespace platform {

// The slow-animation factor that stretches every animation duration. On this platform there is
// no system setting behind it: it is 1 unless a test sets another value.
double AnimationDragCoefficient();
// Sets the factor (a test stretching animations); raises "NSInvalidArgumentException" unless it
// is finite and above 0. Main thread only, like the animations it scales.
void SetAnimationDragCoefficientForTesting(double coefficient);

// A duration scaled by the drag coefficient.
double CalculateAnimationDuration(double seconds);

}  // namespace platform
