/*
 * Puts a wrapping layer in front of an inner layer and sends writes, reads and animations of the
 * keys in `propertiesToForward_` through to it. `setValue` and `valueForKey` pass forwarded keys
 * through `wrappedSetValue` and `wrappedValueForKey`, where the wrapValue and unwrapValue hooks
 * convert values. `addAnimation` copies each forwarded property animation, also inside groups, and
 * rewrites its key path and values for the wrapped layer. The caller's animation is then added to
 * this layer as well. A keyed copy carries an id shared with the caller's animation and reports
 * back through a weak delegate. If the copy stops early, `animationDidStop` removes the caller's
 * animation, but only while it still holds that key.
 */
#include "mapview/ca_layer.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "mapview/camera_animation_options.h"
#include "mapview/follow_along.h"
#include "mapview/gesture_handler_view.h"
#include "mapview/prefill_basic_animation.h"
#include "mapview/screenshot_notifications.h"
#include "mapview/weak_animation_delegate.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {

// Ids that tie a caller's animation to its forwarded copy; the first is 1.
int64_t NextAnimationId() {
  // `fetch_add` returns the value before the increment, so the first call yields 0 + 1 = 1. The
  // counter is atomic, so calls from different threads never get the same id.
  static std::atomic<int64_t> counter{0};
  return counter.fetch_add(1) + 1;
}

}  // namespace

void KRVCALayer::wrappedSetValue(const std::string& key, platform::Value value) {
  // Without a wrapped layer, a forwarded key is stored on this layer like any other.
  if (!wrapped_) {
    platform::Layer::setValue(key, std::move(value));
    return;
  }
  auto delegate = wrapped_->delegate();
  // Only an unanimated write resets gesture state and drops the wrapped layer's animation for the
  // key. Without that removal, a running animation there would go on driving the key over the new
  // value.
  if (!platform::Transaction::willAnimate()) {
    // A value set without animation takes over from whatever moved the inner camera.
    if (auto* gestures = dynamic_cast<KRVGestureHandlerView*>(delegate.get())) {
      gestures->resetGestureState();
    }
    wrapped_->removeAnimationForKey(key);
    KRVLayerHintDidChangeValueForDisplayKey(*this);
  }
  // Both destinations get the value converted by `wrapValue`. When `assignToDelegate` holds and
  // the wrapped layer has no delegate, the value is dropped.
  platform::Value wrappedValue = wrapValue(value, key);
  if (assignToDelegate()) {
    if (delegate) assignValueToDelegate(*delegate, key, wrappedValue);
  } else {
    wrapped_->setValue(key, std::move(wrappedValue));
  }
}

platform::Value KRVCALayer::wrappedValueForKey(const std::string& key) const {
  if (!wrapped_) return platform::Layer::valueForKey(key);
  // Reads undo the conversion with `unwrapValue`, so callers see values in this layer's own form.
  return unwrapValue(wrapped_->valueForKey(key), key);
}

platform::Value KRVCALayer::valueForKey(const std::string& key) const {
  return forwards(key) ? wrappedValueForKey(key) : platform::Layer::valueForKey(key);
}

void KRVCALayer::setValue(const std::string& key, platform::Value value) {
  // A presentation copy keeps forwarded writes on itself rather than writing through to its
  // wrapped layer.
  if (forwards(key) && !isPresentationCopy()) {
    wrappedSetValue(key, std::move(value));
  } else {
    platform::Layer::setValue(key, std::move(value));
  }
}

std::shared_ptr<platform::PropertyAnimation> KRVCALayer::updatePropertyAnimation(
    const platform::PropertyAnimation& animation) const {
  // A null result tells the callers to forward nothing for this animation.
  if (!forwards(animation.keyPath())) return nullptr;
  // The copy is rewritten, so the caller's animation keeps its own key path and values.
  auto copy = std::static_pointer_cast<platform::PropertyAnimation>(animation.copy());
  const std::string& key = animation.keyPath();
  if (auto* basic = dynamic_cast<platform::BasicAnimation*>(copy.get())) {
    basic->setKeyPath(wrappedKeyPathForKeyPath(key));
    // Only the ends that are present are converted, so an absent from, by or to value stays
    // absent.
    auto wrapEnd = [this, &key](const std::optional<platform::Value>& end) {
      return end ? std::optional<platform::Value>(wrapValue(*end, key)) : std::nullopt;
    };
    basic->setFromValue(wrapEnd(basic->fromValue()));
    basic->setByValue(wrapEnd(basic->byValue()));
    basic->setToValue(wrapEnd(basic->toValue()));
    if (wrapped_) KRVPrefillCABasicAnimation(*wrapped_, *basic);
  } else if (auto* keyframes = dynamic_cast<platform::KeyframeAnimation*>(copy.get())) {
    std::vector<platform::Value> values;
    for (const auto& v : keyframes->values()) values.push_back(wrapValue(v, key));
    keyframes->setValues(std::move(values));
  }
  return copy;
}

std::shared_ptr<platform::Animation> KRVCALayer::forwardedAnimation(
    const std::shared_ptr<platform::Animation>& animation) const {
  // A group is forwarded as a copy that holds only the rewritten copies of its forwarded children.
  // When no child is forwarded, nothing goes to the wrapped layer.
  if (auto group = std::dynamic_pointer_cast<platform::AnimationGroup>(animation)) {
    std::vector<std::shared_ptr<platform::Animation>> forwarded;
    KRVAnimationGroupEnumeratePropertyAnimations(
        *group, [this, &forwarded](const std::shared_ptr<platform::PropertyAnimation>& child) {
          if (auto copy = updatePropertyAnimation(*child)) forwarded.push_back(copy);
        });
    if (forwarded.empty()) return nullptr;
    auto copy = std::static_pointer_cast<platform::AnimationGroup>(group->copy());
    copy->setAnimations(std::move(forwarded));
    return copy;
  }
  if (auto* property = dynamic_cast<platform::PropertyAnimation*>(animation.get())) {
    return updatePropertyAnimation(*property);
  }
  // Animations that are neither groups nor property animations are never forwarded.
  return nullptr;
}

void KRVCALayer::addAnimation(const std::shared_ptr<platform::Animation>& animation,
                              const std::string& key) {
  if (animation && wrapped_) {
    if (auto forwarded = forwardedAnimation(animation)) {
      // The copy takes the performance mode of the transaction that is current when the animation
      // is added.
      KRVAnimationSetPerformanceMode(*forwarded, KRVTransactionPerformanceMode());
      // A keyed copy reports to this layer, which holds the copy only weakly. An unkeyed copy
      // reports straight to the wrapped layer's delegate when that delegate is an
      // AnimationDelegate, and then carries no id or key.
      if (!key.empty()) {
        auto self = std::static_pointer_cast<KRVCALayer>(shared_from_this());
        forwarded->setDelegate(std::make_shared<KRVWeakAnimationDelegate>(
            std::weak_ptr<platform::AnimationDelegate>(self)));
        // The same id goes on both animations. `animationDidStop` compares them to tell whether
        // the caller's animation under this key is still the one the copy came from.
        const int64_t id = NextAnimationId();
        animation->setValue(kKRVAnimationIdKey, platform::Value(id));
        forwarded->setValue(kKRVAnimationIdKey, platform::Value(id));
        forwarded->setValue(kKRVAnimationKeyKey, platform::Value(key));
      } else if (auto owner = std::dynamic_pointer_cast<platform::AnimationDelegate>(
                     wrapped_->delegate())) {
        forwarded->setDelegate(std::make_shared<KRVWeakAnimationDelegate>(owner));
      }
      // Both layers get the same key, so `removeAnimationForKey` with that key reaches both.
      wrapped_->addAnimation(forwarded, key);
    }
  }
  platform::Layer::addAnimation(animation, key);
}

void KRVCALayer::removeAnimationForKey(const std::string& key) {
  if (wrapped_) wrapped_->removeAnimationForKey(key);
  platform::Layer::removeAnimationForKey(key);
}

void KRVCALayer::removeAllAnimations() {
  if (wrapped_) wrapped_->removeAllAnimations();
  platform::Layer::removeAllAnimations();
}

std::shared_ptr<platform::Layer> KRVCALayer::presentationLayer() const {
  // When the base returns a distinct KRVCALayer, its `wrapped_` becomes the wrapped layer's
  // presentation layer. Reads of forwarded keys on the copy then come from the wrapped layer's
  // presentation layer.
  auto copy = platform::Layer::presentationLayer();
  if (auto* forwarding = dynamic_cast<KRVCALayer*>(copy.get());
      forwarding != nullptr && forwarding != this && wrapped_) {
    forwarding->wrapped_ = wrapped_->presentationLayer();
  }
  return copy;
}

void KRVCALayer::display() {
  platform::Layer::display();
  if (wrapped_) wrapped_->display();
}

bool KRVCALayer::needsDisplayForKey(const std::string& key) const {
  // Whether a key needs redrawing is decided only by the follow-along rule; the base class's
  // answer is not consulted.
  return KRVLayerNeedsDisplayForKeyFollowAlong(key);
}

void KRVCALayer::renderInContext(platform::BitmapContext& context) const {
  // `screen` stays null when there is no wrapped layer, its delegate is not a view, or the view
  // has no window. Both notifications are still posted, with a null object.
  std::shared_ptr<void> screen;
  if (wrapped_) {
    if (auto* view = dynamic_cast<platform::View*>(wrapped_->delegate().get())) {
      if (auto window = view->window()) screen = window->screen();
    }
  }
  auto center = platform::NotificationCenter::defaultCenter();
  center->post(kKRVWillTakeScreenshotNotification, screen);
  // The did-notification is posted on both paths, so every will-notification is paired with one.
  // The exception is rethrown unchanged.
  try {
    platform::Layer::renderInContext(context);
  } catch (...) {
    center->post(kKRVDidTakeScreenshotNotification, screen);
    throw;
  }
  center->post(kKRVDidTakeScreenshotNotification, screen);
}

void KRVCALayer::animationDidStart(const std::shared_ptr<platform::Animation>& animation) {
  // Start reports go only to the wrapped layer's delegate; this layer keeps nothing about them.
  if (!wrapped_) return;
  if (auto owner = std::dynamic_pointer_cast<platform::AnimationDelegate>(wrapped_->delegate())) {
    owner->animationDidStart(animation);
  }
}

void KRVCALayer::animationDidStop(const std::shared_ptr<platform::Animation>& animation,
                                  bool finished) {
  if (wrapped_) {
    if (auto owner =
            std::dynamic_pointer_cast<platform::AnimationDelegate>(wrapped_->delegate())) {
      owner->animationDidStop(animation, finished);
    }
  }
  if (finished) return;
  if (animation->valueForKey(kKRVAnimationKeyKey).isNull()) return;
  // The forwarded copy went early: the caller's animation goes too, unless a newer one has
  // taken its key meanwhile.
  const std::string key = animation->valueForKey(kKRVAnimationKeyKey).stringValue();
  auto own = platform::Layer::animationForKey(key);
  // Example: caller animation A is added under "k" with id 5, then B under "k" with id 6. A's copy
  // then stops early carrying id 5. The animation under "k" has id 6, so B stays.
  if (own && own->valueForKey(kKRVAnimationIdKey) == animation->valueForKey(kKRVAnimationIdKey)) {
    platform::Layer::removeAnimationForKey(key);
  }
}
