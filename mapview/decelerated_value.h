#pragma once

// A value that keeps moving after the fingers leave and slows at a constant rate to rest at
// the run time: value = initial + damping × (v·t + a·t²/2) with a = −v ÷ run time, kept within
// its bounds (a bound of exactly 0 means that side is open).
class KRVDeceleratedValue {
 public:
  KRVDeceleratedValue(float value, float runTime, float velocity, float damping, float absoluteMin,
                      float absoluteMax);

  // Moves time on by `delta` seconds (never past the run time); answers whether the value is
  // still moving.
  bool tickWithDelta(float delta);
  float value() const { return value_; }

  float velocity() const { return velocity_; }
  float acceleration() const { return acceleration_; }
  float initialValue() const { return initialValue_; }
  float min() const { return min_; }
  float max() const { return max_; }
  float totalTime() const { return totalTime_; }
  float maxTime() const { return maxTime_; }
  float damping() const { return damping_; }

 private:
  float velocity_;
  float acceleration_;
  float initialValue_;
  float min_;
  float max_;
  float totalTime_ = 0;
  float maxTime_;
  float damping_;
  float value_;
};
