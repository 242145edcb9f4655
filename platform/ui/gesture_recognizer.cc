/*
 * Implements the recogniser state machine, its targets and timers, and arbitration through
 * GestureArena. Leaving Possible for Began or Ended first checks the required-to-fail recognisers,
 * active recognisers it cannot share with, and the delegate. While a requirement is still
 * possible, the state is held in pending_ and replayed by resolveHold when the arena re-tries.
 * Each failure re-runs GestureArena::resolveWaiting, so one failure can release others. forceReset
 * returns the recogniser to Possible, clearing touches, hold and timer, and leaves the arena.
 */
#include "platform/ui/gesture_recognizer.h"

#include <algorithm>

#include "platform/foundation/run_loop.h"
#include "platform/ui/gesture_arena.h"
#include "platform/ui/touch_dispatcher.h"
#include "platform/ui/view.h"

namespace platform {

GestureRecognizer::~GestureRecognizer() {
  if (timer_) timer_->invalidate();
}

void GestureRecognizer::addTarget(std::weak_ptr<void> target, Action action) {
  // The weak flag separates a real target from addAction's empty pointer, which would never lock.
  targets_.push_back({std::move(target), true, std::move(action)});
}

void GestureRecognizer::addAction(Action action) {
  targets_.push_back({{}, false, std::move(action)});
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled) return;
  if (state_ == GestureRecognizerState::kBegan || state_ == GestureRecognizerState::kChanged) {
    setState(GestureRecognizerState::kCancelled);
  } else if (state_ == GestureRecognizerState::kPossible) {
    setState(GestureRecognizerState::kFailed);
  }
  // Cancellation runs the actions before the reset. A failure runs none.
  forceReset();
}

void GestureRecognizer::requireGestureRecognizerToFail(
    const std::shared_ptr<GestureRecognizer>& other) {
  // Self and null are ignored; duplicates are kept.
  if (other && other.get() != this) requiredToFail_.push_back(other);
}

Point GestureRecognizer::locationInView(const View* view) const {
  Point screen = lastScreenLocation_;
  if (!touches_.empty()) {
    screen = {0, 0};
    for (const auto& t : touches_) {
      screen.x += t->screenLocation().x;
      screen.y += t->screenLocation().y;
    }
    // Touches at (10,0) and (30,20) give (20,10).
    screen.x /= static_cast<double>(touches_.size());
    screen.y /= static_cast<double>(touches_.size());
  }
  return view ? view->convertPointFromView(screen, nullptr) : screen;
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
  // An out-of-range index falls back to the centroid.
  if (index >= touches_.size()) return locationInView(view);
  return touches_[index]->locationInView(view);
}

void GestureRecognizer::touchesCancelled(const TouchList& /*touches*/,
                                         const TouchEvent& /*event*/) {
  if (state_ == GestureRecognizerState::kBegan || state_ == GestureRecognizerState::kChanged) {
    setState(GestureRecognizerState::kCancelled);
  } else if (state_ == GestureRecognizerState::kPossible) {
    setState(GestureRecognizerState::kFailed);
  }
}

void GestureRecognizer::setState(GestureRecognizerState state) {
  using S = GestureRecognizerState;
  if (pending_) {
    // Waiting for another recogniser to fail: nothing is reported yet, but the recogniser's own
    // rules go on deciding what will be. A held gesture that is cancelled never happened.
    if (state == S::kFailed || state == S::kCancelled) {
      clearHold();
      commit(S::kFailed);
    } else if (state == S::kEnded) {
      // A held Began whose gesture ends is marked so it is reported later as Began, then Ended.
      // Changed is simply dropped while held.
      if (*pending_ == S::kBegan) {
        endsOnceBegun_ = true;
      } else {
        pending_ = S::kEnded;
      }
    }
    return;
  }
  if (state_ != S::kPossible || (state != S::kBegan && state != S::kEnded)) {
    // A gesture cancelled before it began never happened: it fails, so that a later Ended
    // cannot turn it into a recognised one.
    if (state_ == S::kPossible && state == S::kCancelled) state = S::kFailed;
    // Changed from Possible is ignored, while Cancelled from Possible commits Failed.
    if (state_ == S::kPossible && state != S::kFailed) return;  // Changed before Began
    // Final states stay until forceReset.
    if (state_ == S::kEnded || state_ == S::kCancelled || state_ == S::kFailed) return;
    commit(state);
    return;
  }
  // Leaving Possible toward recognition.
  for (const auto& required : GestureArena::requirements(*this)) {
    const S s = required->state_;
    if (s == S::kPossible) {
      pending_ = state;
      return;
    }
    if (s == S::kBegan || s == S::kChanged || s == S::kEnded) {
      commit(S::kFailed);
      return;
    }
  }
  for (const auto& other : GestureArena::members()) {
    if (other.get() == this) continue;
    const bool active = other->state_ == S::kBegan || other->state_ == S::kChanged;
    if (active && !GestureArena::canShare(*this, *other)) {
      commit(S::kFailed);
      return;
    }
  }
  if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) {
    commit(S::kFailed);
    return;
  }
  // Recognised: everything that cannot share the touches with this one fails.
  auto self = shared_from_this();
  // state_ is set before the others fail so the re-entrant resolveWaiting sees this one as active.
  state_ = state;
  for (const auto& other : GestureArena::members()) {
    if (other == self || other->state_ != S::kPossible) continue;
    if (!GestureArena::canShare(*this, *other)) {
      other->clearHold();
      other->commit(S::kFailed);
    }
  }
  if (cancelsTouchesInView_) TouchDispatcher::shared().cancelTouchesInViews(*this);
  performActions();
  // The failures above may release recognisers that were waiting on them.
  GestureArena::resolveWaiting();
}

GestureRecognizerState GestureRecognizer::heldState() const {
  if (pending_ == GestureRecognizerState::kBegan && endsOnceBegun_) {
    return GestureRecognizerState::kEnded;
  }
  return pending_.value_or(state_);
}

void GestureRecognizer::clearHold() {
  pending_.reset();
  endsOnceBegun_ = false;
}

void GestureRecognizer::resolveHold() {
  using S = GestureRecognizerState;
  const S held = *pending_;
  const bool ends = endsOnceBegun_;
  // The hold is cleared first so setState takes the normal path; a fresh wait restores the flag.
  clearHold();
  setState(held);
  if (pending_) {
    endsOnceBegun_ = ends;  // still waiting, now for another recogniser
    return;
  }
  if (state_ != S::kBegan) return;
  // A gesture whose fingers all lifted while it waited hears no more touches: it ends now
  // instead of staying begun for good.
  const bool touchesDown = std::any_of(touches_.begin(), touches_.end(), [](const auto& t) {
    return t->phase() != TouchPhase::kEnded && t->phase() != TouchPhase::kCancelled;
  });
  if (ends || !touchesDown) setState(S::kEnded);
}

void GestureRecognizer::commit(GestureRecognizerState state) {
  state_ = state;
  if (state == GestureRecognizerState::kFailed) {
    cancelTimer();
    GestureArena::resolveWaiting();
    return;
  }
  performActions();
}

void GestureRecognizer::performActions() {
  auto self = shared_from_this();
  // The copy lets actions add or remove targets during the loop.
  const auto targets = targets_;
  for (const auto& t : targets) {
    if (!t.action) continue;
    if (t.weak) {
      auto alive = t.target.lock();
      if (!alive) continue;
      t.action(*this);
    } else {
      t.action(*this);
    }
  }
}

void GestureRecognizer::forceReset() {
  cancelTimer();
  // The centroid is saved so locationInView still answers after the touches are gone.
  if (!touches_.empty()) lastScreenLocation_ = locationInView(nullptr);
  touches_.clear();
  clearHold();
  state_ = GestureRecognizerState::kPossible;
  GestureArena::leave(*this);
  reset();
}

void GestureRecognizer::startTimer(double seconds, std::function<void()> block) {
  cancelTimer();
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  // The weak capture keeps the timer from owning the recogniser. The block runs as an own hook, so
  // state() shows the held state. Cleanup then runs as after a touch delivery.
  timer_ = Timer::create(seconds, false, [weak, block = std::move(block)](Timer&) {
    if (auto self = weak.lock()) {
      {
        OwnHooksScope scope(*self);
        block();
      }
      GestureArena::collect();
      TouchDispatcher::shared().flushDelayedEnds();
    }
  });
  RunLoop::main()->addTimer(timer_);
}

void GestureRecognizer::cancelTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

}  // namespace platform

namespace platform {

void GestureRecognizerAttachment::setView(GestureRecognizer& recognizer,
                                          const std::shared_ptr<View>& view) {
  recognizer.view_ = view;
}

}  // namespace platform
