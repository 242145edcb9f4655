// The animation side of Layer: adding and removing animations, presentation copies and the
// per-tick advance the layer animator drives.
#include <algorithm>

#include "platform/animation/layer.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/time_source.h"

namespace platform {

// Lets animations read and write a presentation copy's values without running actions.
class Layer::PresentedValues : public AnimationTarget {
 public:
  // Holds a reference, not ownership: it lives only on the stack of presentationLayer, while the
  // copy it points at is alive.
  explicit PresentedValues(Layer& layer) : layer_(layer) {}
  // Reads go through valueForKey on the copy, so dotted paths work and an animation applied later
  // sees what earlier ones already wrote.
  Value animatedValue(const std::string& keyPath) const override {
    return layer_.valueForKey(keyPath);
  }
  // storeValue skips setValue, so applying an animation asks for no action and adds no animation
  // to the copy.
  void setAnimatedValue(const std::string& keyPath, Value value) override {
    layer_.storeValue(keyPath, std::move(value));
  }

 private:
  Layer& layer_;
};

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key) {
  if (!animation) throw Exception(kInvalidArgumentException, "cannot add a null animation");
  // Fails for a layer not owned by a shared_ptr; the animator keeps layers only through shared and
  // weak pointers.
  auto self = weak_from_this().lock();
  if (!self || presentation_) {
    throw Exception(kInternalInconsistencyException,
                    "animations run only on model layers held by a shared_ptr");
  }
  AnimationEntry entry;
  entry.key = key;
  // The stored copy, not the caller's object, is what runs and what animationForKey answers.
  entry.animation = animation->copy();
  // A begin time of 0 means now: an animation added at media time 12.5 begins at 12.5.
  if (entry.animation->beginTime() == 0) {
    entry.animation->setBeginTime(TimeSource::mediaTimeSeconds());
  }
  // Each completion gathered here is left exactly once, in finishEntry, when this entry stops or
  // ends.
  entry.completions = Transaction::enterOpenCompletions();
  // Empty keys never replace, so any number of unkeyed animations can run side by side.
  if (!key.empty()) {
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const AnimationEntry& e) { return e.key == key; });
    // The old entry stops with finished false before the new one is pushed, so its delegate hears
    // of it and the new entry goes last.
    if (it != animations_.end()) removeEntry(static_cast<size_t>(it - animations_.begin()), false);
  }
  animations_.push_back(std::move(entry));
  // Without this the display link stays paused and the animation never advances.
  LayerAnimator::shared().layerDidAddAnimation(self);
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
  if (key.empty()) return nullptr;
  for (const auto& entry : animations_) {
    if (entry.key == key) return entry.animation;
  }
  return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : animations_) {
    if (!entry.key.empty()) keys.push_back(entry.key);
  }
  return keys;
}

void Layer::removeAnimationForKey(const std::string& key) {
  if (key.empty()) return;
  for (size_t i = 0; i < animations_.size(); ++i) {
    if (animations_[i].key == key) {
      removeEntry(i, false);
      return;
    }
  }
}

void Layer::removeAllAnimations() {
  while (!animations_.empty()) removeEntry(animations_.size() - 1, false);
}

void Layer::removeEntry(size_t index, bool finished) {
  // Moved out and erased before the callbacks, so a delegate that adds or removes animations sees
  // the list without this entry.
  AnimationEntry entry = std::move(animations_[index]);
  animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(index));
  // The presentation now falls back to the model; a layer drawing an animated key must show it.
  if (animatesDisplayKey(entry)) setNeedsDisplay();
  finishEntry(entry, finished);
}

// The animation's delegate is told before any completion is left.
void Layer::finishEntry(AnimationEntry& entry, bool finished) {
  if (auto delegate = entry.animation->delegate()) {
    delegate->animationDidStop(entry.animation, finished);
  }
  // Innermost first, so a nested transaction completes before the one around it.
  for (auto it = entry.completions.rbegin(); it != entry.completions.rend(); ++it) (*it)->leave();
  entry.completions.clear();
}

bool Layer::animatesDisplayKey(const AnimationEntry& entry) const {
  std::vector<std::string> keyPaths;
  entry.animation->collectKeyPaths(keyPaths);
  return std::any_of(keyPaths.begin(), keyPaths.end(),
                     [this](const std::string& keyPath) { return needsDisplayForKey(keyPath); });
}

// On a presentation copy this answers the copy itself; a copy of a copy is never made.
std::shared_ptr<Layer> Layer::presentationLayer() const {
  if (presentation_) return std::const_pointer_cast<Layer>(shared_from_this());
  auto copy = makePresentationCopy();
  copy->presentation_ = true;
  copy->model_ = weak_from_this();
  // One time for every entry keeps the applied animations consistent with each other.
  const double now = TimeSource::mediaTimeSeconds();
  PresentedValues target(*copy);
  // Applied in the order added, so a later animation of the same key writes over an earlier one.
  for (const auto& entry : animations_) {
    // With now 10 and begin 10.5 the local time is -0.5: nothing is applied unless the animation
    // fills backwards, and then its state at time 0.
    const double local = now - entry.animation->beginTime();
    if (local >= 0) {
      entry.animation->apply(local, target);
    } else if (entry.animation->fillsBackwards()) {
      entry.animation->apply(0, target);
    }
  }
  return copy;
}

std::shared_ptr<Layer> Layer::modelLayer() const {
  if (!presentation_) return std::const_pointer_cast<Layer>(shared_from_this());
  // Null once the model layer is gone.
  return std::const_pointer_cast<Layer>(model_.lock());
}

bool Layer::advanceAnimations(double now) {
  auto self = shared_from_this();  // a delegate may drop the last outside owner
  // Start what is due. Entries are re-found by animation after each callback, since a delegate
  // may add or remove animations while it is told.
  std::vector<std::shared_ptr<Animation>> starting;
  // Only marked here; delegates are called after the loop, since they may add or remove entries
  // and invalidate these iterators.
  for (auto& entry : animations_) {
    if (!entry.started && now >= entry.animation->beginTime()) {
      entry.started = true;
      starting.push_back(entry.animation);
    }
  }
  for (const auto& animation : starting) {
    if (auto delegate = animation->delegate()) delegate->animationDidStart(animation);
  }

  // A pending setNeedsDisplay rides on this display; the flag is cleared first so a display that
  // marks the layer again keeps the mark.
  bool display = needsDisplay_;
  std::vector<std::shared_ptr<Animation>> ending;
  for (auto& entry : animations_) {
    if (!entry.started || entry.ended) continue;
    if (animatesDisplayKey(entry)) display = true;
    // Begin 2 with an active duration of 0.5 ends on the first tick at 2.5 or later; the display
    // above runs before the end, giving the final frame.
    if (now >= entry.animation->beginTime() + entry.animation->activeDuration()) {
      entry.ended = true;
      ending.push_back(entry.animation);
    }
  }
  if (display) {
    needsDisplay_ = false;
    this->display();
  }
  for (const auto& animation : ending) {
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const AnimationEntry& e) { return e.animation == animation; });
    if (it == animations_.end()) continue;
    // A kept entry stays with ended set: the presentation still applies it, but it no longer keeps
    // the layer ticking.
    if (animation->isRemovedOnCompletion()) {
      AnimationEntry entry = std::move(*it);
      animations_.erase(it);
      finishEntry(entry, true);
    } else {
      finishEntry(*it, true);
    }
  }
  // False once every remaining entry has ended, which lets the animator drop the layer and pause
  // the link.
  return std::any_of(animations_.begin(), animations_.end(),
                     [](const AnimationEntry& e) { return !e.ended; });
}

}  // namespace platform
