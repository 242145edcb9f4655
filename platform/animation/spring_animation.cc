#include "platform/animation/spring_animation.h"

#include <cmath>

namespace platform {

namespace {

// The swing left at the end of the duration.
constexpr double kSettledFraction = 1e-3;
constexpr double kLeastDampingRatio = 0.01;
constexpr double kMostDampingRatio = 1000;

double DecayFactor(double zeta) { return zeta <= 1 ? zeta : zeta - std::sqrt(zeta * zeta - 1); }

}  // namespace

double SpringProgress(double elapsed, double duration, double dampingRatio,
                      double initialVelocity) {
  if (!(duration > 0) || elapsed >= duration) return 1;
  if (elapsed <= 0) return 0;
  const double zeta = std::fmin(
      dampingRatio > kLeastDampingRatio ? dampingRatio : kLeastDampingRatio, kMostDampingRatio);
  const double v0 = std::isfinite(initialVelocity) ? initialVelocity : 0;
  // The stiffness ω₀ is chosen so that the slowest decay, e^(−kω₀t), is down to the settled
  // fraction at the end: k is ζ up to critical damping, the slow mode's ζ − √(ζ² − 1) beyond.
  const double omega = -std::log(kSettledFraction) / (DecayFactor(zeta) * duration);
  const double t = elapsed;
  // y is the distance still to go (1 at the start), moving at −v0 at first.
  double y;
  if (zeta < 1) {
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const double b = (zeta * omega - v0) / omegaD;
    y = std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + b * std::sin(omegaD * t));
  } else if (zeta == 1) {
    y = (1 + (omega - v0) * t) * std::exp(-omega * t);
  } else {
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - root);
    const double r2 = -omega * (zeta + root);
    const double c2 = (-v0 - r1) / (r2 - r1);
    y = (1 - c2) * std::exp(r1 * t) + c2 * std::exp(r2 * t);
  }
  return 1 - y;
}

std::shared_ptr<SpringAnimation> SpringAnimation::withKeyPath(std::string keyPath) {
  return std::make_shared<SpringAnimation>(std::move(keyPath));
}

std::shared_ptr<Animation> SpringAnimation::copy() const {
  return std::make_shared<SpringAnimation>(*this);
}

double SpringAnimation::pace(double fraction) const {
  return SpringProgress(fraction * duration(), duration(), dampingRatio_, initialVelocity_);
}

}  // namespace platform
