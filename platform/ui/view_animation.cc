// View animations: changes made inside View::animate become layer animations.
#include <vector>

#include "platform/animation/transaction.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/view.h"

namespace platform {

namespace {

struct AnimationContext {
  double duration;
  double delay;
  // Inside performWithoutAnimation: changes apply at once.
  bool disabled = false;
};

// Open animation blocks, innermost last; an inner block's timing wins.
thread_local std::vector<AnimationContext> gContexts;

// Dotted key paths ("bounds.size") count as the key they are a part of.
bool IsViewAnimatableKey(const std::string& keyPath) {
  const std::string key = keyPath.substr(0, keyPath.find('.'));
  return key == kLayerBoundsKey || key == kLayerPositionKey || key == kLayerOpacityKey ||
         key == kLayerBackgroundColorKey || key == kLayerTransformKey;
}

}  // namespace

void View::animate(double duration, double delay, const std::function<void()>& animations,
                   std::function<void(bool finished)> completion) {
  animateWithOptions(duration, delay, kViewAnimationOptionCurveEaseInOut, animations,
                     std::move(completion));
}

void View::animateWithOptions(double duration, double delay, uint64_t options,
                              const std::function<void()>& animations,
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
      if (!timing) timing = MediaTimingFunction::named(kMediaTimingFunctionLinear);
      break;
    default:
      timing = MediaTimingFunction::named(kMediaTimingFunctionEaseInEaseOut);
      break;
  }
  TransactionScope transaction;
  Transaction::setAnimationDuration(duration);
  Transaction::setAnimationTimingFunction(std::move(timing));
  if (completion) {
    Transaction::setCompletionBlock([completion = std::move(completion)] { completion(true); });
  }
  gContexts.push_back({duration, delay});
  struct Pop {
    ~Pop() { gContexts.pop_back(); }
  } pop;
  if (animations) animations();
}

void View::performWithoutAnimation(const std::function<void()>& block) {
  gContexts.push_back({0, 0, true});
  struct Pop {
    ~Pop() { gContexts.pop_back(); }
  } pop;
  if (block) block();
}

std::optional<std::shared_ptr<Animation>> View::actionForLayer(Layer& layer,
                                                               const std::string& key) {
  if (key == kLayerAnchorPointKey) return std::shared_ptr<Animation>();  // never animated
  if (!IsViewAnimatableKey(key)) return std::nullopt;  // keys of a layer class: the class decides
  // Outside an animation block a view's changes apply at once.
  if (gContexts.empty() || gContexts.back().disabled) return std::shared_ptr<Animation>();
  const AnimationContext& context = gContexts.back();
  auto animation = BasicAnimation::withKeyPath(key);
  animation->setFromValue(layer.presentationLayer()->valueForKey(key));
  animation->setDuration(context.duration);
  animation->setTimingFunction(Transaction::animationTimingFunction());
  if (context.delay > 0) {
    animation->setBeginTime(TimeSource::mediaTimeSeconds() + context.delay);
    animation->setFillsBackwards(true);
  }
  return animation;
}

}  // namespace platform
