#pragma once

// The open view animation blocks of the main thread, shared by the files that make view
// animations (plain, spring, keyframe).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/layer.h"
#include "platform/animation/media_timing_function.h"
#include "platform/foundation/value.h"

namespace platform::view_animation {

// Custom value of an animation started by a view animation that does not allow user
// interaction.
inline constexpr const char kBlocksTouchesKey[] = "krvViewAnimationBlocksTouches";

// The changes of one layer key inside animateKeyframes.
struct KeyframeTrack {
  std::weak_ptr<Layer> layer;
  std::string key;
  Value start;  // presented when the first change came
  struct Segment {
    double start, end;  // relative to the whole duration
    std::shared_ptr<const MediaTimingFunction> timing;
    std::optional<Value> to;  // read from the model when the keyframe's block has run
  };
  std::vector<Segment> segments;
};

struct KeyframeRecorder {
  std::vector<KeyframeTrack> tracks;
};

struct Context {
  double duration = 0;
  double delay = 0;
  // Inside performWithoutAnimation: changes apply at once.
  bool disabled = false;
  bool allowsUserInteraction = false;
  // A spring's damping ratio and initial velocity, for animateWithSpring.
  std::optional<std::pair<double, double>> spring;
  // Inside animateKeyframes: changes are recorded over [segmentStart, segmentEnd].
  KeyframeRecorder* keyframes = nullptr;
  double segmentStart = 0, segmentEnd = 1;
};

// Runs the block with the context innermost.
void RunInContext(const Context& context, const std::function<void()>& block);
// The innermost context, or null outside every block.
const Context* Innermost();

// Opens a transaction with the duration, the curve of the options (a linear one yields to the
// enclosing transaction's curve) and the completion, and runs the block in the context.
void RunAnimationBlock(Context context, uint64_t options, const std::function<void()>& block,
                       std::function<void(bool finished)> completion);

// Fills the to-values the keyframe block left pending from the layers' models.
void ResolvePendingKeyframes(KeyframeRecorder& recorder);
// One keyframe animation per recorded key, added to its layer.
void AddKeyframeAnimations(const KeyframeRecorder& recorder, const Context& context);

}  // namespace platform::view_animation
