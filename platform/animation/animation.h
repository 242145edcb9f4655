#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/media_timing_function.h"
#include "platform/foundation/value.h"

namespace platform {

class Animation;

// Hears when an animation starts and stops. An animation holds its delegate strongly until the
// animation is released, so a delegate made only for one animation (a block adaptor) lives long
// enough; the layer drops a finished or removed animation, which ends the hold.
class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationDidStart(const std::shared_ptr<Animation>& /*animation*/) {}
  // `finished` is false when the animation was removed or replaced before its end.
  virtual void animationDidStop(const std::shared_ptr<Animation>& /*animation*/,
                                bool /*finished*/) {}
};

// What an animation writes into while a layer's presented values are computed: the values read
// so far (the model values, then earlier animations' results) and the place to write.
class AnimationTarget {
 public:
  virtual ~AnimationTarget() = default;
  virtual Value animatedValue(const std::string& keyPath) const = 0;
  virtual void setAnimatedValue(const std::string& keyPath, Value value) = 0;
};

// The base of all animations: timing (begin time in media time, duration, timing function),
// a delegate, removal on completion and custom values callers attach by key. A layer adds a
// copy of an animation, so changing an animation after adding it has no effect on the layer.
class Animation {
 public:
  // The duration an animation gets when none is set.
  static constexpr double kDefaultDuration = 0.25;

  virtual ~Animation() = default;
  virtual std::shared_ptr<Animation> copy() const = 0;

  // Media time of the start; 0 means "when added to a layer".
  double beginTime() const { return beginTime_; }
  void setBeginTime(double seconds) { beginTime_ = seconds; }
  double duration() const { return duration_; }
  // Raises "NSInvalidArgumentException" for a negative or non-finite duration.
  void setDuration(double seconds);
  // Absent means linear pacing.
  const std::shared_ptr<const MediaTimingFunction>& timingFunction() const { return timing_; }
  void setTimingFunction(std::shared_ptr<const MediaTimingFunction> function) {
    timing_ = std::move(function);
  }
  const std::shared_ptr<AnimationDelegate>& delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<AnimationDelegate> delegate) { delegate_ = std::move(delegate); }
  // Whether the start value shows already before the begin time (a delayed animation that
  // should not first flash the new model value).
  bool fillsBackwards() const { return fillsBackwards_; }
  void setFillsBackwards(bool fills) { fillsBackwards_ = fills; }
  bool isRemovedOnCompletion() const { return removedOnCompletion_; }
  void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }
  // How many times the duration runs (fractions allowed, infinity for ever); 0 means once.
  // Raises "NSInvalidArgumentException" for a negative count or not a number.
  double repeatCount() const { return repeatCount_; }
  void setRepeatCount(double count);
  // Whether each run plays forwards and then backwards, doubling its length.
  bool autoreverses() const { return autoreverses_; }
  void setAutoreverses(bool autoreverses) { autoreverses_ = autoreverses; }
  // The time from the begin time to the end: the duration times the repeat count (at least
  // once), doubled when autoreversing; infinite for an endless repeat.
  double activeDuration() const;

  // Custom values; a missing key reads as null.
  Value valueForKey(const std::string& key) const;
  void setValue(const std::string& key, Value value);

  // Writes the animation's effect `localTime` seconds after its begin time.
  virtual void apply(double localTime, AnimationTarget& target) const = 0;
  // The key paths the animation drives (a group answers its children's).
  virtual void collectKeyPaths(std::vector<std::string>& keyPaths) const = 0;

 protected:
  Animation() = default;
  Animation(const Animation&) = default;
  // The paced progress at a local time: the elapsed fraction of the current run of the
  // duration (running backwards on the return leg of an autoreversing animation), held at the
  // end state past the active duration and passed through pace.
  double progressAt(double localTime) const;
  // The progress at an elapsed fraction of one run: the timing function's, or the fraction
  // itself without one. An animation with motion of its own (a spring) answers its own.
  virtual double pace(double fraction) const {
    return timing_ ? timing_->evaluate(fraction) : fraction;
  }

 private:
  double beginTime_ = 0;
  double duration_ = kDefaultDuration;
  std::shared_ptr<const MediaTimingFunction> timing_;
  std::shared_ptr<AnimationDelegate> delegate_;
  bool removedOnCompletion_ = true;
  bool fillsBackwards_ = false;
  bool autoreverses_ = false;
  double repeatCount_ = 0;
  std::map<std::string, Value, std::less<>> values_;
};

// An animation of one key path. On its own it changes no value, which is what a hint that only
// keeps a layer displaying for a while needs.
class PropertyAnimation : public Animation {
 public:
  static std::shared_ptr<PropertyAnimation> withKeyPath(std::string keyPath);
  explicit PropertyAnimation(std::string keyPath) : keyPath_(std::move(keyPath)) {}

  const std::string& keyPath() const { return keyPath_; }
  void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
  // An additive animation adds its value to the value beneath it (the model's) instead of
  // replacing it.
  bool isAdditive() const { return additive_; }
  void setAdditive(bool additive) { additive_ = additive; }

  std::shared_ptr<Animation> copy() const override;
  void apply(double, AnimationTarget&) const override {}
  void collectKeyPaths(std::vector<std::string>& keyPaths) const override;

 protected:
  // The value to show for an animated one: added to the value beneath when additive.
  Value combined(const Value& beneath, Value animated) const;

 private:
  std::string keyPath_;
  bool additive_ = false;
};

// From one value to another. Missing ends are filled when the value is computed: without a
// from value, to - by when both are given, else the value beneath the animation (the model's);
// without a to value, from + by when both are given, else the value beneath.
class BasicAnimation : public PropertyAnimation {
 public:
  static std::shared_ptr<BasicAnimation> withKeyPath(std::string keyPath);
  explicit BasicAnimation(std::string keyPath) : PropertyAnimation(std::move(keyPath)) {}

  const std::optional<Value>& fromValue() const { return from_; }
  void setFromValue(std::optional<Value> value) { assign(from_, std::move(value)); }
  const std::optional<Value>& toValue() const { return to_; }
  void setToValue(std::optional<Value> value) { assign(to_, std::move(value)); }
  const std::optional<Value>& byValue() const { return by_; }
  void setByValue(std::optional<Value> value) { assign(by_, std::move(value)); }

  std::shared_ptr<Animation> copy() const override;
  void apply(double localTime, AnimationTarget& target) const override;

 private:
  // Emplaces rather than move-assigns the optional: GCC 12's optimiser takes the move of one
  // optional Value into another for a read of an unset alternative (-Wmaybe-uninitialized).
  static void assign(std::optional<Value>& end, std::optional<Value>&& value) {
    if (value) {
      end.emplace(std::move(*value));
    } else {
      end.reset();
    }
  }

  std::optional<Value> from_, to_, by_;
};

// How a keyframe animation goes from one value to the next: gliding between them, or jumping,
// each value held from its key time until the next one's (the last to the end). The paced modes
// ignore key times and per-segment timing functions and move at an even speed along the whole
// path through the values (PacedKeyframePath): straight from value to value, or along a smooth
// spline through them (cubic paced).
enum class KeyframeCalculation { kLinear, kDiscrete, kPaced, kCubicPaced };

// Through a list of values. Without key times the values are spread evenly over the duration
// (discrete steps take equal shares of it); with them (one per value, rising from 0 to 1) each
// value is reached at its time. Optional per-segment timing functions pace each linear step.
class KeyframeAnimation : public PropertyAnimation {
 public:
  KeyframeCalculation calculationMode() const { return calculation_; }
  void setCalculationMode(KeyframeCalculation mode) { calculation_ = mode; }
  static std::shared_ptr<KeyframeAnimation> withKeyPath(std::string keyPath);
  explicit KeyframeAnimation(std::string keyPath) : PropertyAnimation(std::move(keyPath)) {}

  const std::vector<Value>& values() const { return values_; }
  void setValues(std::vector<Value> values) { values_ = std::move(values); }
  const std::vector<double>& keyTimes() const { return keyTimes_; }
  // Raises "NSInvalidArgumentException" unless the times rise within [0, 1].
  void setKeyTimes(std::vector<double> keyTimes);
  const std::vector<std::shared_ptr<const MediaTimingFunction>>& timingFunctions() const {
    return segmentTimings_;
  }
  void setTimingFunctions(std::vector<std::shared_ptr<const MediaTimingFunction>> functions) {
    segmentTimings_ = std::move(functions);
  }

  std::shared_ptr<Animation> copy() const override;
  void apply(double localTime, AnimationTarget& target) const override;

 private:
  std::vector<Value> values_;
  std::vector<double> keyTimes_;
  std::vector<std::shared_ptr<const MediaTimingFunction>> segmentTimings_;
  KeyframeCalculation calculation_ = KeyframeCalculation::kLinear;
};

// Several animations run on one timeline: each child's begin time is relative to the group's
// start, each child repeats and reverses by its own settings, and a child is cut off where the
// group ends.
class AnimationGroup : public Animation {
 public:
  static std::shared_ptr<AnimationGroup> create() { return std::make_shared<AnimationGroup>(); }

  const std::vector<std::shared_ptr<Animation>>& animations() const { return animations_; }
  void setAnimations(std::vector<std::shared_ptr<Animation>> animations) {
    animations_ = std::move(animations);
  }

  // A deep copy: the children are copied too.
  std::shared_ptr<Animation> copy() const override;
  void apply(double localTime, AnimationTarget& target) const override;
  void collectKeyPaths(std::vector<std::string>& keyPaths) const override;

 private:
  std::vector<std::shared_ptr<Animation>> animations_;
};

}  // namespace platform
