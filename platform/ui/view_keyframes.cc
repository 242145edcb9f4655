// Keyframe view animations: the changes of each keyframe are recorded per layer key and become
// one keyframe animation per key when the outer block ends.
#include <algorithm>
#include <cmath>

#include "platform/animation/transaction.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation_context.h"

namespace platform {

namespace view_animation {

// Fills every segment that has no end value with the layer's current value for its key, which is
// what that keyframe's changes left there. Segments whose layer is already gone stay empty.
void ResolvePendingKeyframes(KeyframeRecorder& recorder) {
  for (auto& track : recorder.tracks) {
    auto layer = track.layer.lock();
    for (auto& segment : track.segments) {
      if (!segment.to && layer) segment.to = layer->valueForKey(track.key);
    }
  }
}

// Builds one keyframe animation per track on its layer, skipping tracks whose layer is gone or
// that have no segments.
void AddKeyframeAnimations(const KeyframeRecorder& recorder, const Context& context) {
  for (const auto& track : recorder.tracks) {
    auto layer = track.layer.lock();
    if (!layer || track.segments.empty()) continue;
    auto segments = track.segments;
    // A stable sort keeps segments with equal starts in the order they were recorded.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    // Points of the value's course; each segment's timing paces the step into its end. Between
    // keyframes the value holds; overlapping keyframes start where the one before ended.
    std::vector<Value> values{track.start};
    std::vector<double> times{0};
    std::vector<std::shared_ptr<const MediaTimingFunction>> timings;
    for (const auto& segment : segments) {
      // Worked example: segments [0.2, 0.5] and [0.4, 0.8] give key times 0, 0.2, 0.5, 0.8, 1. The
      // second segment starts at 0.5, where the first ended, and the holds up to 0.2 and after 0.8
      // get null timings.
      const double start = std::max(segment.start, times.back());
      const double end = std::max(segment.end, start);
      if (start > times.back()) {
        values.push_back(values.back());
        times.push_back(start);
        timings.push_back(nullptr);
      }
      // A segment without an end value repeats the previous value.
      values.push_back(segment.to ? *segment.to : values.back());
      times.push_back(end);
      timings.push_back(segment.timing);
    }
    // A final hold to 1 makes the key times span the whole duration.
    if (times.back() < 1) {
      values.push_back(values.back());
      times.push_back(1);
      timings.push_back(nullptr);
    }
    auto animation = KeyframeAnimation::withKeyPath(track.key);
    animation->setValues(std::move(values));
    animation->setKeyTimes(std::move(times));
    animation->setTimingFunctions(std::move(timings));
    animation->setDuration(context.duration);
    // With a delay, the animation begins later on the media clock and shows its first value until
    // then.
    if (context.delay > 0) {
      animation->setBeginTime(TimeSource::mediaTimeSeconds() + context.delay);
      animation->setFillsBackwards(true);
    }
    // Unless user interaction was allowed, the animation is marked to block touches.
    if (!context.allowsUserInteraction) animation->setValue(kBlocksTouchesKey, Value(true));
    layer->addAnimation(animation, track.key);
  }
}

}  // namespace view_animation

namespace {

// Maps non-finite input to 0 and clamps everything else into [0, 1]; for example, 1.4 gives 1 and
// NaN gives 0.
double UnitOrZero(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0; }

}  // namespace

void View::animateKeyframes(double duration, double delay, uint64_t options,
                            const std::function<void()>& animations,
                            std::function<void(bool finished)> completion) {
  // The recorder lives for the whole call, and the context points at it so that addKeyframe calls
  // inside the block can record into it.
  view_animation::KeyframeRecorder recorder;
  view_animation::Context context;
  context.duration = duration;
  context.delay = delay;
  context.keyframes = &recorder;
  view_animation::RunAnimationBlock(
      context, options,
      [&] {
        if (animations) animations();
        // Fills any segment still lacking an end value before the animations are built from the
        // tracks.
        view_animation::ResolvePendingKeyframes(recorder);
        // Added inside the block's transaction, so that its completion waits for them.
        view_animation::AddKeyframeAnimations(recorder, *view_animation::Innermost());
      },
      std::move(completion));
}

void View::addKeyframe(double relativeStartTime, double relativeDuration,
                       const std::function<void()>& animations) {
  // Without an enclosing keyframe block, the changes simply run in whatever animation context is
  // current.
  const view_animation::Context* outer = view_animation::Innermost();
  if (!outer || !outer->keyframes) {
    if (animations) animations();
    return;
  }
  view_animation::Context context = *outer;
  context.segmentStart = UnitOrZero(relativeStartTime);
  // The end is the start plus the duration, clamped to 1 and never before the start. For example,
  // start 0.8 and duration 0.5 give an end of 1.
  context.segmentEnd = std::max(context.segmentStart,
                                UnitOrZero(context.segmentStart + UnitOrZero(relativeDuration)));
  view_animation::RunInContext(context, animations);
  // End values are taken right after this keyframe's block, so a later keyframe's change cannot
  // become this keyframe's end.
  view_animation::ResolvePendingKeyframes(*context.keyframes);
}

}  // namespace platform
