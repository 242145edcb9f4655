/*
 * Holds the fingers down on the view and reports them as one gesture: the first finger begins it,
 * later fingers and any movement change it, and it ends only when the last held finger lifts.
 */
#include "mapview/blocking_gesture_recognizer.h"

#include <algorithm>

using platform::GestureRecognizerState;

void KRVBlockingGestureRecognizer::touchesBegan(const platform::TouchList& touches,
                                                const platform::TouchEvent& /*event*/) {
  // The state is chosen before the new touches are added, so only a touch on an empty list begins
  // the gesture.
  setState(touches_.empty() ? GestureRecognizerState::kBegan : GestureRecognizerState::kChanged);
  touches_.insert(touches_.end(), touches.begin(), touches.end());
}

void KRVBlockingGestureRecognizer::touchesMoved(const platform::TouchList& /*touches*/,
                                                const platform::TouchEvent& /*event*/) {
  setState(GestureRecognizerState::kChanged);
}

void KRVBlockingGestureRecognizer::touchesEnded(const platform::TouchList& touches,
                                                const platform::TouchEvent& /*event*/) {
  std::erase_if(touches_, [&](const auto& held) {
    return std::find(touches.begin(), touches.end(), held) != touches.end();
  });
  setState(touches_.empty() ? GestureRecognizerState::kEnded : GestureRecognizerState::kChanged);
}

void KRVBlockingGestureRecognizer::touchesCancelled(const platform::TouchList& touches,
                                                    const platform::TouchEvent& event) {
  // A cancelled finger is removed like a lifted one, so the last one also ends the gesture.
  touchesEnded(touches, event);
}
