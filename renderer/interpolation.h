#pragma once

namespace krvcore {
namespace renderer {

// Shapes a progress value, normally in [0, 1]. Owned by whoever made it.
class Interpolation {
 public:
  virtual float operator()(float t) const = 0;
  virtual ~Interpolation() = default;
};

class LinearInterpolation : public Interpolation {
 public:
  float operator()(float t) const override { return t; }
};

class QuadraticEaseInInterpolation : public Interpolation {
 public:
  float operator()(float t) const override { return t * t; }
};

class QuadraticEaseOutInterpolation : public Interpolation {
 public:
  float operator()(float t) const override { return -t * (t - 2); }
};

class QuadraticEaseInOutInterpolation : public Interpolation {
 public:
  float operator()(float t) const override;
};

// A damped spring settling at 1: frequency omega, damping zeta in (0, 1).
class SecondOrderResponseInterpolation : public Interpolation {
 public:
  SecondOrderResponseInterpolation(float frequency, float damping);
  float operator()(float t) const override;

 private:
  float root_;              // sqrt(1 - zeta^2)
  float phase_;             // atan(root / zeta)
  float decay_;             // zeta * omega
  float damped_frequency_;  // omega * root
};

// Decays from 0 to 1 with rate k, normalised so both ends are exact.
class ExponentialDecayInterpolation : public Interpolation {
 public:
  explicit ExponentialDecayInterpolation(float rate);
  float operator()(float t) const override;

 private:
  float rate_;
  float end_;            // e^-k
  float inverse_range_;  // 1 / (1 - e^-k)
};

// Rises past 1 to 1 + overshoot at the peak time, then settles back to 1.
class PopInterpolation : public Interpolation {
 public:
  PopInterpolation(float overshoot, float peak_time);
  float operator()(float t) const override;
  // (0.2, 0.8): 1.2 at t = 0.8, 1.0 at t = 1. Owned by the caller.
  static PopInterpolation* MakePopInterpolation();

 private:
  float overshoot_;
  float peak_time_;
};

// (offset + scale * bounce(t))^2 over the classic four-arc bounce.
class EaseOutBounceInterpolation : public Interpolation {
 public:
  EaseOutBounceInterpolation(float offset, float scale);
  float operator()(float t) const override;
  static float Bounce(float t);
  // (0.8, 0.3): 0.64 at t = 0, 1.21 at t = 1. Owned by the caller.
  static EaseOutBounceInterpolation* MakeEaseOutBounceInterpolation();

 private:
  float offset_;
  float scale_;
};

}  // namespace renderer
}  // namespace krvcore
