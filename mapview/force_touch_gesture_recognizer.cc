#include "mapview/force_touch_gesture_recognizer.h"

using platform::GestureRecognizerState;

void KRVForceTouchGestureRecognizer::updateRecognizerStateWithTouches(
    const platform::TouchList& touches) {
  // The fingers already held count too: a second finger that went down on its own would
  // otherwise turn a two-finger press into a firm press as soon as either moved.
  if (touches.size() >= 2 || numberOfTouches() >= 2) {
    setState(GestureRecognizerState::kFailed);
    return;
  }
  for (const auto& touch : touches) {
    const double maximum = touch->maximumPossibleForce();
    if (maximum > 0 && touch->force() / maximum >= kForceThreshold) {
      setState(GestureRecognizerState::kEnded);
      return;
    }
  }
}

void KRVForceTouchGestureRecognizer::touchesBegan(const platform::TouchList& touches,
                                                  const platform::TouchEvent& /*event*/) {
  updateRecognizerStateWithTouches(touches);
}

void KRVForceTouchGestureRecognizer::touchesMoved(const platform::TouchList& touches,
                                                  const platform::TouchEvent& /*event*/) {
  updateRecognizerStateWithTouches(touches);
}

void KRVForceTouchGestureRecognizer::touchesEnded(const platform::TouchList& /*touches*/,
                                                  const platform::TouchEvent& /*event*/) {
  setState(GestureRecognizerState::kFailed);
}

void KRVForceTouchGestureRecognizer::touchesCancelled(const platform::TouchList& /*touches*/,
                                                      const platform::TouchEvent& /*event*/) {
  setState(GestureRecognizerState::kFailed);
}
