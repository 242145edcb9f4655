/*
 * Keeps the recogniser's own list of followed fingers. New touches join it until it holds
 * maximumTouches_, and ended or cancelled touches leave it only if they were followed. Each change
 * is reported to the subclass hooks after the list has changed.
 */
#include "mapview/multi_touch_gesture_recognizer.h"

#include <algorithm>

void KRVMultiTouchGestureRecognizer::touchesBegan(const platform::TouchList& touches,
                                                  const platform::TouchEvent& /*event*/) {
  for (const auto& touch : touches) {
    // With maximumTouches_ of zero or less, no finger is ever followed.
    if (static_cast<int>(tracked_.size()) >= maximumTouches_) return;
    tracked_.push_back(touch);
    touchDown(touch);
  }
}

void KRVMultiTouchGestureRecognizer::touchesEnded(const platform::TouchList& touches,
                                                  const platform::TouchEvent& /*event*/) {
  // A subclass may forget every finger from its touchUp, so each one is looked up afresh.
  for (const auto& touch : touches) {
    auto it = std::find(tracked_.begin(), tracked_.end(), touch);
    if (it == tracked_.end()) continue;
    tracked_.erase(it);
    touchUp(touch);
  }
}

void KRVMultiTouchGestureRecognizer::touchesCancelled(const platform::TouchList& touches,
                                                      const platform::TouchEvent& event) {
  touchesEnded(touches, event);
}
