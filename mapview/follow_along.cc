/*
 * Implements the follow-along hints: each one adds a property animation of kKRVFollowAlongKey with
 * a chosen duration, so the layer keeps displaying for that long. The hint follows a given
 * animation, the longest candidate-key animation or the transaction's duration, or one frame when
 * a display key changes without animation.
 */
#include "mapview/follow_along.h"

#include <algorithm>
#include <optional>

#include "platform/animation/transaction.h"

namespace {

// Long enough for the layer to display on the next frame.
constexpr double kOneFrameHint = 0.001;

}  // namespace

// Only the group's direct children are visited; any child the cast rejects is skipped.
void KRVAnimationGroupEnumeratePropertyAnimations(
    const platform::AnimationGroup& group,
    const std::function<void(const std::shared_ptr<platform::PropertyAnimation>&)>& block) {
  for (const auto& animation : group.animations()) {
    if (auto property = std::dynamic_pointer_cast<platform::PropertyAnimation>(animation)) {
      block(property);
    }
  }
}

// A plain layer displays for no key of its own.
bool KRVLayerNeedsDisplayForKeyFollowAlong(const std::string& key) {
  return key == kKRVFollowAlongKey;
}

void KRVLayerHintDuration(platform::Layer& layer, double duration) {
  auto hint = platform::PropertyAnimation::withKeyPath(kKRVFollowAlongKey);
  hint->setDuration(duration);
  layer.addAnimation(hint, "");
}

void KRVLayerHintDidChangeValueForDisplayKey(platform::Layer& layer) {
  // Presentation copies and changes inside an animating transaction get no one-frame hint; it is
  // only for a change made without animation.
  if (layer.isPresentationCopy() || platform::Transaction::willAnimate()) return;
  KRVLayerHintDuration(layer, kOneFrameHint);
}

void KRVLayerHintBrokenDisplayAnimation(platform::Layer& layer,
                                        const std::shared_ptr<platform::Animation>& animation,
                                        const std::set<std::string>& candidateKeys) {
  // Stays empty when no candidate key is found, and then no hint is added at all.
  std::optional<double> longest;
  auto consider = [&](const std::shared_ptr<platform::PropertyAnimation>& property) {
    if (candidateKeys.count(property->keyPath()) == 0) return;
    // value_or(0) lets the first match set the value; a matching animation with zero duration
    // still counts.
    longest = std::max(longest.value_or(0), property->duration());
  };
  if (auto group = std::dynamic_pointer_cast<platform::AnimationGroup>(animation)) {
    KRVAnimationGroupEnumeratePropertyAnimations(*group, consider);
  } else if (auto property = std::dynamic_pointer_cast<platform::PropertyAnimation>(animation)) {
    consider(property);
  }
  if (!longest) return;
  // Example: a 0.25 s candidate animation inside a 0.4 s transaction gives a 0.4 s hint; with a
  // 0.1 s transaction it gives 0.25 s.
  KRVLayerHintDuration(layer, std::max(*longest, platform::Transaction::animationDuration()));
}

void KRVLayerFollowAlongToAnimation(platform::Layer& layer,
                                    const std::shared_ptr<platform::Animation>& animation) {
  // A null animation still gives a one-frame hint.
  KRVLayerHintDuration(layer, animation ? animation->duration() : kOneFrameHint);
}
