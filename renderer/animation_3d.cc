#include "renderer/animation_3d.h"

#include <atomic>
#include <cmath>

namespace krvcore {
namespace renderer {

namespace {
// No symbol is looked up by name at run time: the coefficient is a plain setting.
std::atomic<double> drag_coefficient{1.0};
}  // namespace

double AnimationDragCoefficient() { return drag_coefficient.load(std::memory_order_relaxed); }

void SetAnimationDragCoefficientForTesting(double coefficient) {
  drag_coefficient.store(coefficient, std::memory_order_relaxed);
}

double PlatformCalculateAnimationDuration(double seconds) {
  return seconds * AnimationDragCoefficient();
}

Animation3D::Animation3D()
    : duration_(PlatformCalculateAnimationDuration(0.25)),
      interpolation_(std::make_unique<LinearInterpolation>()) {}

void Animation3D::set_interpolation(std::unique_ptr<Interpolation> interpolation) {
  if (interpolation) interpolation_ = std::move(interpolation);
}

float Animation3D::Update(const KRVx_Time* clock) {
  const double elapsed = clock->CurrentUpTime() - start_time_;
  const bool finite = repeat_count_ != kRepeatInfinite;
  if (finite && elapsed >= repeat_count_ * duration_) {
    if (!finished_) {
      finished_ = true;
      if (finish_listener_ != nullptr) finish_listener_->OnAnimationFinished(this, true);
    }
    return (*interpolation_)(1.0f);
  }
  // A period of zero has no progress to measure; it is at its end at once (fmod would give
  // NaN).
  if (!(duration_ > 0)) return (*interpolation_)(1.0f);
  const double r = std::fmod(elapsed, 2 * duration_);
  double local = r;
  if (r > duration_) local = auto_reverse_ ? 2 * duration_ - r : r - duration_;
  return (*interpolation_)(static_cast<float>(local / duration_));
}

}  // namespace renderer
}  // namespace krvcore
