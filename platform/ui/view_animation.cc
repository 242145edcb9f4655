// View animations: changes made inside View::animate become layer animations.
#include <algorithm>
#include <vector>

#include "platform/animation/spring_animation.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation_context.h"

namespace platform {

namespace view_animation {

namespace {

// Open animation blocks, innermost last; an inner block's timing wins.
thread_local std::vector<Context> gContexts;

}  // namespace

void RunInContext(const Context& context, const std::function<void()>& block) {
  gContexts.push_back(context);
  // Popping in a destructor keeps gContexts balanced even when the block throws, so Innermost
  // never goes on returning the context of a block that has already ended.
  struct Pop {
    ~Pop() { gContexts.pop_back(); }
  } pop;
  if (block) block();
}

// The pointer aims into gContexts, so a caller must not keep it across a later RunInContext:
// push_back may reallocate the vector and move every element.
const Context* Innermost() { return gContexts.empty() ? nullptr : &gContexts.back(); }

// The context is taken by value so that allowsUserInteraction can be set from the options without
// touching the caller's copy. The curve comes from the bits under kViewAnimationOptionCurveMask,
// and any value not matched below, the ease-in-out bit included, gets ease-in-out.
void RunAnimationBlock(Context context, uint64_t options, const std::function<void()>& block,
                       std::function<void(bool finished)> completion) {
  std::shared_ptr<const MediaTimingFunction> timing;
  switch (options & kViewAnimationOptionCurveMask) {
    case kViewAnimationOptionCurveEaseIn:
      timing = MediaTimingFunction::named(kMediaTimingFunctionEaseIn);
      break;
    case kViewAnimationOptionCurveEaseOut:
      timing = MediaTimingFunction::named(kMediaTimingFunctionEaseOut);
      break;
    case kViewAnimationOptionCurveLinear:
      // Read before the block's own transaction opens: the enclosing one's curve, if any.
      timing = Transaction::animationTimingFunction();
      // The named linear curve is used only when no enclosing transaction has set a curve, so a
      // linear block nested in an ease-in block runs ease-in.
      if (!timing) timing = MediaTimingFunction::named(kMediaTimingFunctionLinear);
      break;
    default:
      timing = MediaTimingFunction::named(kMediaTimingFunctionEaseInEaseOut);
      break;
  }
  // The duration, curve and completion are set after this scope opens, so they belong to this
  // block's own transaction and leave the enclosing one unchanged.
  TransactionScope transaction;
  Transaction::setAnimationDuration(context.duration);
  Transaction::setAnimationTimingFunction(std::move(timing));
  if (completion) {
    // The wrapper only ever passes true, so the completions set up here report every block as
    // finished.
    Transaction::setCompletionBlock([completion = std::move(completion)] { completion(true); });
  }
  // actionForLayer reads this flag to decide whether each animation it builds gets tagged with
  // kBlocksTouchesKey.
  context.allowsUserInteraction = (options & kViewAnimationOptionAllowUserInteraction) != 0;
  // The block runs while the transaction is open, so every layer change it makes picks up this
  // duration and curve. The transaction closes when this function returns, after RunInContext has
  // already popped the context.
  RunInContext(context, block);
}

}  // namespace view_animation

namespace {

// Dotted key paths ("bounds.size") count as the key they are a part of.
bool IsViewAnimatableKey(const std::string& keyPath) {
  // When there is no dot, find returns npos and substr keeps the whole string; "bounds.size" is
  // cut to "bounds" and so passes the check.
  const std::string key = keyPath.substr(0, keyPath.find('.'));
  return key == kLayerBoundsKey || key == kLayerPositionKey || key == kLayerOpacityKey ||
         key == kLayerBackgroundColorKey || key == kLayerTransformKey;
}

// Notes a change of the key in the keyframe (or whole-duration) segment of the context.
void RecordKeyframeChange(const view_animation::Context& context, Layer& layer,
                          const std::string& key) {
  // Tracks are matched by key and by layer identity; a track whose layer has expired locks to null
  // and so never matches again.
  auto& tracks = context.keyframes->tracks;
  auto track = std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) {
    return t.key == key && t.layer.lock().get() == &layer;
  });
  if (track == tracks.end()) {
    view_animation::KeyframeTrack added;
    added.layer = layer.weak_from_this();
    added.key = key;
    // The start value is taken from the presentation layer at the first change, so a keyframe run
    // can begin from an animation already in flight.
    added.start = layer.presentationLayer()->valueForKey(key);
    tracks.push_back(std::move(added));
    track = std::prev(tracks.end());
  }
  // A second change in the same keyframe only moves its end value.
  if (!track->segments.empty() && !track->segments.back().to &&
      track->segments.back().start == context.segmentStart) {
    return;
  }
  // The to-value stays empty until ResolvePendingKeyframes reads it from the model after the
  // keyframe's block has run. The curve is that of the transaction open at the time of the change.
  track->segments.push_back({context.segmentStart, context.segmentEnd,
                             Transaction::animationTimingFunction(), std::nullopt});
}

}  // namespace

void View::animate(double duration, double delay, const std::function<void()>& animations,
                   std::function<void(bool finished)> completion) {
  // Same as animateWithOptions with the ease-in-out curve and without
  // kViewAnimationOptionAllowUserInteraction, so its animations block touches.
  animateWithOptions(duration, delay, kViewAnimationOptionCurveEaseInOut, animations,
                     std::move(completion));
}

void View::animateWithOptions(double duration, double delay, uint64_t options,
                              const std::function<void()>& animations,
                              std::function<void(bool finished)> completion) {
  view_animation::Context context;
  context.duration = duration;
  context.delay = delay;
  view_animation::RunAnimationBlock(context, options, animations, std::move(completion));
}

void View::animateWithSpring(double duration, double delay, double dampingRatio,
                             double initialVelocity, uint64_t options,
                             const std::function<void()>& animations,
                             std::function<void(bool finished)> completion) {
  view_animation::Context context;
  context.duration = duration;
  context.delay = delay;
  // first holds the damping ratio and second holds the initial velocity; actionForLayer reads them
  // in that order.
  context.spring = std::make_pair(dampingRatio, initialVelocity);
  view_animation::RunAnimationBlock(context, options, animations, std::move(completion));
}

// No transaction is opened here, only a disabled context. An animation block nested inside pushes
// its own context and turns animation back on for its changes.
void View::performWithoutAnimation(const std::function<void()>& block) {
  view_animation::Context context;
  context.disabled = true;
  view_animation::RunInContext(context, block);
}

bool View::isAnimationBlockingTouches() const {
  const double now = TimeSource::mediaTimeSeconds();
  for (const auto& key : layer_->animationKeys()) {
    auto animation = layer_->animationForKey(key);
    // A delayed animation counts as well, because its beginTime lies in the future and now is
    // below the end. With a 0.5 delay and 0.5 duration started at time T, touches are blocked
    // until about T + 1.0.
    if (animation && animation->valueForKey(view_animation::kBlocksTouchesKey).boolValue() &&
        now < animation->beginTime() + animation->activeDuration()) {
      return true;
    }
  }
  return false;
}

std::optional<std::shared_ptr<Animation>> View::actionForLayer(Layer& layer,
                                                               const std::string& key) {
  // The three kinds of result are: nullopt lets the layer class decide, an empty pointer means the
  // change applies at once with no animation, and a non-null pointer is the animation to run.
  if (key == kLayerAnchorPointKey) return std::shared_ptr<Animation>();  // never animated
  if (!IsViewAnimatableKey(key)) return std::nullopt;  // keys of a layer class: the class decides
  // Outside an animation block a view's changes apply at once.
  const view_animation::Context* context = view_animation::Innermost();
  if (!context || context->disabled) return std::shared_ptr<Animation>();
  // Keyframes are checked before springs, so a change made inside animateKeyframes is recorded
  // rather than animated right away.
  if (context->keyframes) {
    // Keyframe changes apply to the model now and animate together when the block ends.
    RecordKeyframeChange(*context, layer, key);
    return std::shared_ptr<Animation>();
  }
  std::shared_ptr<BasicAnimation> animation;
  if (context->spring) {
    auto spring = SpringAnimation::withKeyPath(key);
    spring->setDampingRatio(context->spring->first);
    spring->setInitialVelocity(context->spring->second);
    animation = spring;
  } else {
    animation = BasicAnimation::withKeyPath(key);
    // Only basic animations take the curve that RunAnimationBlock put on the transaction; springs
    // ignore the curve option altogether.
    animation->setTimingFunction(Transaction::animationTimingFunction());
  }
  // Starting from the presented value means that interrupting a running animation picks up from
  // what is on screen instead of jumping.
  animation->setFromValue(layer.presentationLayer()->valueForKey(key));
  animation->setDuration(context->duration);
  if (context->delay > 0) {
    // beginTime is an absolute media time. Filling backwards shows the from-value during the delay
    // instead of the new model value.
    animation->setBeginTime(TimeSource::mediaTimeSeconds() + context->delay);
    animation->setFillsBackwards(true);
  }
  if (!context->allowsUserInteraction) {
    animation->setValue(view_animation::kBlocksTouchesKey, Value(true));
  }
  return animation;
}

}  // namespace platform
