/*
 * Implements animation timing and the animations that write key-path values. Animation turns
 * duration, repeat count and autoreversing into an active duration, and progressAt maps a local
 * time onto a paced fraction of one leg. PropertyAnimation adds a key path and, when additive,
 * adds the animated value to the value beneath. BasicAnimation interpolates between from, to and
 * by values. KeyframeAnimation steps, paces or interpolates through a list of values.
 * AnimationGroup maps its own time onto each child. Each apply reads the target's current animated
 * value for its key path and writes the result back, so the order of application decides what an
 * additive animation adds to.
 */
#include "platform/animation/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/animation/keyframe_pacing.h"
#include "platform/animation/value_interpolation.h"
#include "platform/foundation/exception.h"

namespace platform {

void Animation::setDuration(double seconds) {
  // NaN, infinite and negative durations are refused; zero is allowed.
  if (!std::isfinite(seconds) || seconds < 0) {
    throw Exception(kInvalidArgumentException, "animation duration must be finite and >= 0");
  }
  duration_ = seconds;
}

Value Animation::valueForKey(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? Value() : it->second;
}

void Animation::setRepeatCount(double count) {
  // Only NaN and negative counts are refused, so an infinite repeat count is accepted and makes
  // the active duration infinite.
  if (std::isnan(count) || count < 0) {
    throw Exception(kInvalidArgumentException, "animation repeat count must be >= 0");
  }
  repeatCount_ = count;
}

double Animation::activeDuration() const {
  // A count of 0 means one run. For example, a duration of 2 s, 1.5 repeats and autoreversing give
  // 2 × 1.5 × 2 = 6 s.
  const double runs = repeatCount_ > 0 ? repeatCount_ : 1;
  if (std::isinf(runs)) return std::numeric_limits<double>::infinity();
  return duration_ * runs * (autoreverses_ ? 2 : 1);
}

void Animation::setValue(const std::string& key, Value value) { values_[key] = std::move(value); }

double Animation::progressAt(double localTime) const {
  const double active = activeDuration();
  double fraction = 1;
  if (duration_ > 0 && active > 0) {
    const double time = std::clamp(localTime, 0.0, active);
    // Legs: one per run, two when autoreversing; odd legs run backwards.
    const double legs = time / duration_;
    double leg = std::floor(legs);
    fraction = legs - leg;
    if (time >= active && fraction == 0) {
      // The very end belongs to the last leg, at its far end.
      leg -= 1;
      fraction = 1;
    }
    // A zero-length animation that does not autoreverse keeps fraction 1, so it shows its end
    // value at once.
    if (autoreverses_ && std::fmod(leg, 2) == 1) fraction = 1 - fraction;
  } else if (autoreverses_) {
    // A zero-length autoreversing animation is back where it started at once.
    fraction = 0;
  }
  // The fraction goes through pace, so callers get the paced value rather than the raw one.
  return pace(fraction);
}

std::shared_ptr<PropertyAnimation> PropertyAnimation::withKeyPath(std::string keyPath) {
  return std::make_shared<PropertyAnimation>(std::move(keyPath));
}

std::shared_ptr<Animation> PropertyAnimation::copy() const {
  return std::make_shared<PropertyAnimation>(*this);
}

void PropertyAnimation::collectKeyPaths(std::vector<std::string>& keyPaths) const {
  keyPaths.push_back(keyPath_);
}

Value PropertyAnimation::combined(const Value& beneath, Value animated) const {
  return additive_ ? AddValues(beneath, animated) : animated;
}

std::shared_ptr<BasicAnimation> BasicAnimation::withKeyPath(std::string keyPath) {
  return std::make_shared<BasicAnimation>(std::move(keyPath));
}

std::shared_ptr<Animation> BasicAnimation::copy() const {
  return std::make_shared<BasicAnimation>(*this);
}

// from is resolved as from_, then to − by, then the value beneath; to is resolved as to_, then
// from_ + by, then the resolved from + by, then the value beneath. With only by = 5 over a value
// of 10, it runs 10 → 15.
void BasicAnimation::apply(double localTime, AnimationTarget& target) const {
  const Value beneath = target.animatedValue(keyPath());
  Value from, to;
  if (from_) {
    from = *from_;
  } else if (to_ && by_) {
    from = SubtractValues(*to_, *by_);
  } else {
    from = beneath;
  }
  if (to_) {
    to = *to_;
  } else if (from_ && by_) {
    to = AddValues(*from_, *by_);
  } else if (by_) {
    to = AddValues(from, *by_);
  } else {
    to = beneath;
  }
  // When additive, combined adds the interpolated value to the value beneath; otherwise the
  // interpolated value replaces it.
  target.setAnimatedValue(keyPath(),
                          combined(beneath, InterpolateValues(from, to, progressAt(localTime))));
}

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::withKeyPath(std::string keyPath) {
  return std::make_shared<KeyframeAnimation>(std::move(keyPath));
}

void KeyframeAnimation::setKeyTimes(std::vector<double> keyTimes) {
  for (size_t i = 0; i < keyTimes.size(); ++i) {
    const double t = keyTimes[i];
    // Equal neighbouring times are allowed, but a time below its predecessor or outside [0, 1]
    // throws, leaving the previous key times unchanged.
    if (!std::isfinite(t) || t < 0 || t > 1 || (i > 0 && t < keyTimes[i - 1])) {
      throw Exception(kInvalidArgumentException, "key times must rise within [0, 1]");
    }
  }
  keyTimes_ = std::move(keyTimes);
}

std::shared_ptr<Animation> KeyframeAnimation::copy() const {
  return std::make_shared<KeyframeAnimation>(*this);
}

void KeyframeAnimation::apply(double localTime, AnimationTarget& target) const {
  const size_t count = values_.size();
  if (count == 0) return;
  // A single value is held for the whole animation, with no interpolation.
  if (count == 1) {
    target.setAnimatedValue(keyPath(), combined(target.animatedValue(keyPath()), values_[0]));
    return;
  }
  const double t = progressAt(localTime);
  if (calculation_ == KeyframeCalculation::kDiscrete) {
    // The last value whose key time has come; without key times each value holds 1/count.
    size_t shown = 0;
    for (size_t i = 1; i < count; ++i) {
      const double time =
          keyTimes_.size() == count ? keyTimes_[i] : static_cast<double>(i) / count;
      if (t >= time) shown = i;
    }
    target.setAnimatedValue(keyPath(), combined(isAdditive() ? target.animatedValue(keyPath())
                                                             : Value(),
                                                values_[shown]));
    return;
  }
  if (calculation_ == KeyframeCalculation::kPaced || calculation_ == KeyframeCalculation::kCubicPaced) {
    const PacedKeyframePath path(values_, calculation_ == KeyframeCalculation::kCubicPaced);
    target.setAnimatedValue(keyPath(), combined(isAdditive() ? target.animatedValue(keyPath())
                                                             : Value(),
                                                path.valueAt(t)));
    return;
  }
  // Key times are used only when there is one per value; otherwise the values are spread evenly.
  auto timeOf = [&](size_t i) {
    return keyTimes_.size() == count ? keyTimes_[i] : static_cast<double>(i) / (count - 1);
  };
  size_t segment = 0;
  while (segment + 2 < count && t >= timeOf(segment + 1)) ++segment;
  const double start = timeOf(segment);
  const double span = timeOf(segment + 1) - start;
  // A zero span, from two equal key times, jumps straight to the later value.
  double local = span > 0 ? std::clamp((t - start) / span, 0.0, 1.0) : 1.0;
  // Segments without a timing entry, or with a null one, stay linear.
  if (segment < segmentTimings_.size() && segmentTimings_[segment]) {
    local = segmentTimings_[segment]->evaluate(local);
  }
  target.setAnimatedValue(
      keyPath(), combined(isAdditive() ? target.animatedValue(keyPath()) : Value(),
                          InterpolateValues(values_[segment], values_[segment + 1], local)));
}

std::shared_ptr<Animation> AnimationGroup::copy() const {
  // The children are copied too, so changing a copy's children never affects this group.
  auto group = std::make_shared<AnimationGroup>(*this);
  for (auto& child : group->animations_) {
    if (child) child = child->copy();
  }
  return group;
}

void AnimationGroup::apply(double localTime, AnimationTarget& target) const {
  // The group's own timing function paces its whole timeline; children keep their own too.
  const double groupTime = progressAt(localTime) * duration();
  for (const auto& child : animations_) {
    if (!child) continue;
    const double childTime = groupTime - child->beginTime();
    if (childTime < 0) continue;
    // Children not yet begun are skipped. Children past their end are held at their active
    // duration, so they keep showing their final value.
    child->apply(std::min(childTime, child->activeDuration()), target);
  }
}

void AnimationGroup::collectKeyPaths(std::vector<std::string>& keyPaths) const {
  // Null children are skipped here as they are in apply.
  for (const auto& child : animations_) {
    if (child) child->collectKeyPaths(keyPaths);
  }
}

}  // namespace platform
