#pragma once

#include <functional>
#include <limits>
#include <memory>

#include "renderer/interpolation.h"
#include "renderer/krvx_time.h"

namespace krvcore {
namespace renderer {

class Animation3D;

// Told once when a finite animation finishes.
class AnimationFinishListener {
 public:
  virtual void OnAnimationFinished(Animation3D* animation, bool finished) = 0;

 protected:
  ~AnimationFinishListener() = default;
};

// The platform's slow-animation factor: 1 here, since no platform setting stretches animations.
// Tests replace it to check that durations follow it.
double AnimationDragCoefficient();
void SetAnimationDragCoefficientForTesting(double coefficient);
// seconds × the drag coefficient.
double PlatformCalculateAnimationDuration(double seconds);

// Turns clock time into shaped progress with a duration, repetition and auto-reverse.
class Animation3D {
 public:
  // The largest finite float: repeat forever.
  static constexpr float kRepeatInfinite = std::numeric_limits<float>::max();

  Animation3D();
  virtual ~Animation3D() = default;
  Animation3D(const Animation3D&) = delete;
  Animation3D& operator=(const Animation3D&) = delete;

  // The shaped progress at the clock's current time. A finite animation past its end answers
  // the interpolation of 1 and tells its listener the first time.
  virtual float Update(const KRVx_Time* clock);

  double duration() const { return duration_; }
  void set_duration(double seconds) { duration_ = seconds; }
  double start_time() const { return start_time_; }
  void set_start_time(double seconds) { start_time_ = seconds; }
  void Start(const KRVx_Time* clock) { start_time_ = clock->CurrentUpTime(); }
  float repeat_count() const { return repeat_count_; }
  void set_repeat_count(float count) { repeat_count_ = count; }
  bool auto_reverse() const { return auto_reverse_; }
  void set_auto_reverse(bool reverse) { auto_reverse_ = reverse; }
  const Interpolation* interpolation() const { return interpolation_.get(); }
  void set_interpolation(std::unique_ptr<Interpolation> interpolation);
  bool finished() const { return finished_; }
  void set_finish_listener(AnimationFinishListener* listener) { finish_listener_ = listener; }

 private:
  double duration_;
  double start_time_ = -1;
  float repeat_count_ = 1;
  bool auto_reverse_ = false;
  std::unique_ptr<Interpolation> interpolation_;
  bool finished_ = false;
  AnimationFinishListener* finish_listener_ = nullptr;
};

}  // namespace renderer
}  // namespace krvcore
