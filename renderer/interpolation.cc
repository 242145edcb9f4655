/*
 * Evaluates easing curves of progress t; the constructors precompute each curve's constants so
 * each call does only the per-t work.
 */
#include "renderer/interpolation.h"

#include <cmath>

namespace krvcore {
namespace renderer {

float QuadraticEaseInOutInterpolation::operator()(float t) const {
  const float s = 2 * t;
  // The halves meet at 0.5 and mirror each other: t = 0.25 gives 0.125, and t = 0.75 gives 0.875.
  if (s < 1) return 0.5f * s * s;
  const float u = s - 1;
  return -0.5f * (u * (u - 2) - 1);
}

SecondOrderResponseInterpolation::SecondOrderResponseInterpolation(float frequency, float damping)
    : root_(std::sqrt(1.0f - damping * damping)),
      phase_(std::atan(root_ / damping)),
      decay_(damping * frequency),
      damped_frequency_(frequency * root_) {}

// At t = 0, sin(phase) equals root, so the curve starts at exactly 0; damping 0.6 gives root 0.8.
float SecondOrderResponseInterpolation::operator()(float t) const {
  return 1.0f - std::exp(-decay_ * t) * std::sin(damped_frequency_ * t + phase_) / root_;
}

ExponentialDecayInterpolation::ExponentialDecayInterpolation(float rate)
    : rate_(rate), end_(std::exp(-rate)), inverse_range_(1.0f / (1.0f - end_)) {}

float ExponentialDecayInterpolation::operator()(float t) const {
  // Normalised by end_ and inverse_range_, t = 0 gives exactly 0 and t = 1 exactly 1.
  return 1.0f - (std::exp(-rate_ * t) - end_) * inverse_range_;
}

PopInterpolation::PopInterpolation(float overshoot, float peak_time)
    : overshoot_(overshoot), peak_time_(peak_time) {}

float PopInterpolation::operator()(float t) const {
  if (t < peak_time_) return (1 + overshoot_) * t / peak_time_;
  // Reaches 1 when t - peak_time equals overshoot: 0.8 + 0.2 = 1 for the default.
  return (1 + overshoot_) - overshoot_ * std::sqrt((t - peak_time_) / overshoot_);
}

PopInterpolation* PopInterpolation::MakePopInterpolation() {
  return new PopInterpolation(0.2f, 0.8f);
}

EaseOutBounceInterpolation::EaseOutBounceInterpolation(float offset, float scale)
    : offset_(offset), scale_(scale) {}

float EaseOutBounceInterpolation::Bounce(float t) {
  constexpr float k = 7.5625f;
  // Each arc touches 1 at its ends: at t = 1 the last arc gives 0.015625 + 0.984375 = 1.
  if (t < 0.36363637f) return k * t * t;
  if (t < 0.72727275f) {
    const float u = t - 0.54545456f;
    return k * u * u + 0.75f;
  }
  if (t < 0.90909094f) {
    const float u = t - 0.8181818f;
    return k * u * u + 0.9375f;
  }
  const float u = t - 0.95454544f;
  return k * u * u + 0.984375f;
}

float EaseOutBounceInterpolation::operator()(float t) const {
  const float v = offset_ + scale_ * Bounce(t);
  return v * v;
}

EaseOutBounceInterpolation* EaseOutBounceInterpolation::MakeEaseOutBounceInterpolation() {
  return new EaseOutBounceInterpolation(0.8f, 0.3f);
}

}  // namespace renderer
}  // namespace krvcore
