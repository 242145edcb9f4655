/*
 * Routes touches from a window to gesture recognisers and to touch-responder views. For each
 * batch, sendTouches first lets beginTouches hit-test new touches, apply exclusive touch and
 * record each touch's responder and the recognisers along its superview chain that accept it. It
 * then delivers the batch to recognisers grouped per recogniser, then to views grouped per
 * responder, and drops the records of finished touches. An end meant for a view is held while a
 * recogniser that delays ends is undecided; flushDelayedEnds delivers it later.
 * cancelTouchesInViews marks a recogniser's touches so that their views get a cancel and nothing
 * more.
 */
#include "platform/ui/touch_dispatcher.h"

#include <algorithm>

#include "platform/ui/gesture_arena.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform {

TouchDispatcher& TouchDispatcher::shared() {
  // A function-local static: one dispatcher for the process, built on first use.
  static TouchDispatcher dispatcher;
  return dispatcher;
}

TouchList TouchDispatcher::activeTouches() const {
  TouchList out;
  for (const auto& [key, record] : records_) {
    // Touches whose end is held back no longer count as down for exclusive touch or for the
    // events.
    if (!record.endDelayed) out.push_back(record.touch);
  }
  return out;
}

TouchEvent TouchDispatcher::makeEvent(double timestamp) const {
  return {timestamp, activeTouches()};
}

std::shared_ptr<View> TouchDispatcher::responderFor(const std::shared_ptr<View>& hit) {
  for (auto v = hit; v; v = v->superview()) {
    // The first view up the chain that is a TouchResponder gets the touch, or null if there is
    // none.
    if (dynamic_cast<TouchResponder*>(v.get())) return v;
  }
  return nullptr;
}

void TouchDispatcher::sendTouches(const std::shared_ptr<Window>& window, TouchPhase phase,
                                  const TouchList& touches) {
  if (touches.empty()) return;
  GestureArena::collect();
  flushDelayedEnds();
  // New touches are recorded before the filter below; touches left unrecorded (no hit, or blocked)
  // go nowhere.
  if (phase == TouchPhase::kBegan) beginTouches(window, touches);
  TouchList known;
  for (const auto& t : touches) {
    if (records_.count(t.get())) known.push_back(t);
  }
  // The event timestamp comes from the first known touch, or 0 when there is none.
  const TouchEvent event = makeEvent(known.empty() ? 0 : known.front()->timestamp());
  deliverToRecognizers(phase, known, event);
  deliverToViews(phase, known, event);
  // Finished records are erased unless their view end is held; those remain for flushDelayedEnds.
  if (phase == TouchPhase::kEnded || phase == TouchPhase::kCancelled) {
    for (const auto& t : known) {
      auto it = records_.find(t.get());
      if (it != records_.end() && !it->second.endDelayed) records_.erase(it);
    }
  }
  // Collecting and flushing again lets decisions made during delivery take effect in this same
  // batch.
  GestureArena::collect();
  flushDelayedEnds();
}

void TouchDispatcher::beginTouches(const std::shared_ptr<Window>& window,
                                   const TouchList& touches) {
  for (const auto& touch : touches) {
    if (!window) continue;
    const Point inWindow = window->convertPointFromView(touch->screenLocation(), nullptr);
    auto hit = window->hitTest(inWindow);
    if (!hit) continue;
    // A touch blocked by exclusive touch gets no view and no record.
    if (!TouchAllowedByExclusiveTouch(*hit, activeTouches())) continue;
    touch->setView(hit);
    Record record{touch, {}, responderFor(hit), false, false};
    // Recognisers are gathered from the hit view outward, so nearer ones come first.
    for (auto v = hit; v; v = v->superview()) {
      for (const auto& r : GestureRecognizers(*v)) {
        // A recogniser waiting to report a gesture that is already over takes no new touches;
        // one waiting to begin still follows every finger of its gesture.
        if (!r->isEnabled()) continue;
        if (r->isWaiting() && r->heldState() == GestureRecognizerState::kEnded) continue;
        if (r->state() != GestureRecognizerState::kPossible &&
            r->state() != GestureRecognizerState::kBegan &&
            r->state() != GestureRecognizerState::kChanged) {
          continue;
        }
        // The recogniser's delegate can refuse the touch.
        if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, *touch)) {
          continue;
        }
        record.recognizers.push_back(r);
      }
    }
    records_[touch.get()] = std::move(record);
  }
}

void TouchDispatcher::deliverToRecognizers(TouchPhase phase, const TouchList& touches,
                                           const TouchEvent& event) {
  // Group the touches by recogniser, keeping the order in which recognisers were found.
  std::vector<std::pair<std::shared_ptr<GestureRecognizer>, TouchList>> groups;
  for (const auto& t : touches) {
    for (const auto& weak : records_[t.get()].recognizers) {
      auto r = weak.lock();
      if (!r) continue;
      // A recogniser that follows several touches in the batch gets them all in one call.
      auto it = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.first == r; });
      if (it == groups.end()) {
        groups.push_back({r, {}});
        it = groups.end() - 1;
      }
      it->second.push_back(t);
    }
  }
  // Every recogniser that hears a new touch joins before any hears it, so that one recognising
  // at once still waits for those it requires to fail, whatever order they were added in.
  if (phase == TouchPhase::kBegan) {
    for (auto& [r, list] : groups) {
      if (!r->isEnabled()) continue;
      GestureArena::join(r);
      // Every recogniser joins the arena and tracks its touches before any hook runs.
      for (const auto& t : list) r->touches_.push_back(t);
    }
  }
  for (auto& [r, list] : groups) {
    auto& tracked = r->touches_;
    if (phase == TouchPhase::kBegan) {
      if (!r->isEnabled()) continue;
    } else if (phase == TouchPhase::kEnded || phase == TouchPhase::kCancelled) {
      // Only ends of touches the recogniser tracked reach it.
      const bool wasTracking = std::any_of(list.begin(), list.end(), [&](auto& t) {
        return std::find(tracked.begin(), tracked.end(), t) != tracked.end();
      });
      if (!wasTracking) continue;
      // Saved before the ended fingers are removed from the tracked list.
      r->lastScreenLocation_ = r->locationInView(nullptr);
      // Structured bindings are captured through a named reference (clang before 16 refuses them).
      std::erase_if(tracked, [&ended = list](auto& t) {
        return std::find(ended.begin(), ended.end(), t) != ended.end();
      });
    }
    // A waiting recogniser is still Possible here and hears its touches like any other, so
    // that its own rules keep its gesture up to date while it is held back.
    const auto s = r->state();
    const bool live = r->isEnabled() && (s == GestureRecognizerState::kPossible ||
                                         s == GestureRecognizerState::kBegan ||
                                         s == GestureRecognizerState::kChanged);
    if (!live) continue;
    GestureRecognizer::OwnHooksScope scope(*r);
    switch (phase) {
      case TouchPhase::kBegan:
        r->touchesBegan(list, event);
        break;
      case TouchPhase::kMoved:
      case TouchPhase::kStationary:
        r->touchesMoved(list, event);
        break;
      case TouchPhase::kEnded:
        r->touchesEnded(list, event);
        break;
      case TouchPhase::kCancelled:
        r->touchesCancelled(list, event);
        break;
    }
  }
}

void TouchDispatcher::deliverToViews(TouchPhase phase, const TouchList& touches,
                                     const TouchEvent& event) {
  // Each responder gets one call holding all of its touches in this batch.
  std::map<View*, std::pair<std::shared_ptr<View>, TouchList>> byView;
  for (const auto& t : touches) {
    Record& record = records_[t.get()];
    auto view = record.responderView.lock();
    // A touch that was cancelled for its view sends that view nothing more.
    if (!view || record.cancelledForView) continue;
    // A held end is marked instead of delivered, and sendTouches then keeps its record.
    if (phase == TouchPhase::kEnded && endStillDelayed(record)) {
      record.endDelayed = true;
      continue;
    }
    auto& entry = byView[view.get()];
    entry.first = view;
    entry.second.push_back(t);
  }
  for (auto& [key, entry] : byView) {
    auto* responder = dynamic_cast<TouchResponder*>(entry.first.get());
    switch (phase) {
      case TouchPhase::kBegan:
        responder->touchesBegan(entry.second, event);
        break;
      case TouchPhase::kMoved:
      case TouchPhase::kStationary:
        responder->touchesMoved(entry.second, event);
        break;
      case TouchPhase::kEnded:
        responder->touchesEnded(entry.second, event);
        break;
      case TouchPhase::kCancelled:
        responder->touchesCancelled(entry.second, event);
        break;
    }
  }
}

bool TouchDispatcher::endStillDelayed(const Record& record) const {
  return std::any_of(record.recognizers.begin(), record.recognizers.end(), [](auto& weak) {
    auto r = weak.lock();
    // An end is held while a recogniser that delays ends is still Possible and has work pending:
    // it is waiting, still tracks touches, or has a timer running.
    return r && r->isEnabled() && r->delaysTouchesEnded() &&
           r->state() == GestureRecognizerState::kPossible &&
           (r->isWaiting() || !r->touches().empty() || r->timer_);
  });
}

void TouchDispatcher::cancelTouchesInViews(const GestureRecognizer& recognizer) {
  std::vector<std::pair<std::shared_ptr<View>, std::shared_ptr<Touch>>> cancelled;
  for (auto& [key, record] : records_) {
    const bool ownsTouch = std::any_of(record.recognizers.begin(), record.recognizers.end(),
                                       [&](auto& w) { return w.lock().get() == &recognizer; });
    if (!ownsTouch || record.cancelledForView) continue;
    record.cancelledForView = true;
    if (auto view = record.responderView.lock()) cancelled.push_back({view, record.touch});
  }
  // Held ends that are now cancelled will never be delivered, so their records go at once.
  std::erase_if(records_, [](auto& entry) {
    return entry.second.endDelayed && entry.second.cancelledForView;
  });
  for (auto& [view, touch] : cancelled) {
    // Cancels go out after the loop, so a responder that calls back does not disturb iteration
    // over records_; each touch is sent alone with timestamp 0.
    dynamic_cast<TouchResponder*>(view.get())->touchesCancelled({touch}, makeEvent(0));
  }
}

void TouchDispatcher::flushDelayedEnds() {
  std::vector<Record> ready;
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->second.endDelayed && !endStillDelayed(it->second)) {
      // Moved out and erased first, then delivered after the loop.
      ready.push_back(std::move(it->second));
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& record : ready) {
    auto view = record.responderView.lock();
    // Views that are gone or were cancelled get no end.
    if (!view || record.cancelledForView) continue;
    dynamic_cast<TouchResponder*>(view.get())
        ->touchesEnded({record.touch}, makeEvent(record.touch->timestamp()));
  }
}

}  // namespace platform
