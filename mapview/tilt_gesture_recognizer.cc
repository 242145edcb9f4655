/*
 * Recognizes two fingers dragged vertically together. Touch-down records the start points once
 * exactly two fingers are down. Each move compares the current points with those start points: it
 * begins the gesture, or updates tiltAmount_ while the gesture runs. Lifting a finger ends the
 * gesture or fails it, then reset() clears the amount.
 */
#include "mapview/tilt_gesture_recognizer.h"

#include <cmath>

#include "platform/ui/view.h"

using platform::GestureRecognizerState;

KRVTiltGestureRecognizer::Vec2 KRVTiltGestureRecognizer::pointOf(size_t index) const {
  const platform::Point p = touches()[index]->locationInView(view().get());
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

void KRVTiltGestureRecognizer::touchDown(const std::shared_ptr<platform::Touch>& /*touch*/) {
  if (touches().size() != 2) return;
  startPoints_ = {pointOf(0), pointOf(1)};
  // Example: fingers going down at y 100 and y 201 are 101 apart, so the recognizer fails before
  // any move; at y 200 they are 100 apart and stay possible.
  if (std::fabs(startPoints_[0].y - startPoints_[1].y) > kMaximumStartSeparation) {
    setState(GestureRecognizerState::kFailed);
    reset();
    return;
  }
  move();
}

void KRVTiltGestureRecognizer::touchesMoved(const platform::TouchList& /*touches*/,
                                            const platform::TouchEvent& /*event*/) {
  move();
}

void KRVTiltGestureRecognizer::move() {
  if (touches().size() != 2) return;
  currentPoints_ = {pointOf(0), pointOf(1)};
  const float dy0 = startPoints_[0].y - currentPoints_[0].y;
  const float dy1 = startPoints_[1].y - currentPoints_[1].y;
  const GestureRecognizerState s = state();
  if (s == GestureRecognizerState::kPossible) {
    // Both fingers must pass the threshold, and the positive product requires both to move the
    // same way. Example: start y 200 and 230, now 194 and 224, gives dy 6 and 6, so it begins. The
    // amount stays 0 until the next move.
    if (std::fabs(dy0) > kStartThreshold && std::fabs(dy1) > kStartThreshold && dy0 * dy1 > 0) {
      setState(GestureRecognizerState::kBegan);
    }
    return;
  }
  if (s == GestureRecognizerState::kBegan || s == GestureRecognizerState::kChanged) {
    // Difference of the two means. Example: start 200 and 230 (mean 215), now 180 and 216 (mean
    // 198), gives -17.
    tiltAmount_ = (currentPoints_[0].y + currentPoints_[1].y) / 2.0f -
                  (startPoints_[0].y + startPoints_[1].y) / 2.0f;
    setState(GestureRecognizerState::kChanged);
  }
}

void KRVTiltGestureRecognizer::touchUp(const std::shared_ptr<platform::Touch>& /*touch*/) {
  const GestureRecognizerState s = state();
  setState(s == GestureRecognizerState::kBegan || s == GestureRecognizerState::kChanged
               ? GestureRecognizerState::kEnded
               : GestureRecognizerState::kFailed);
  reset();
}

void KRVTiltGestureRecognizer::reset() {
  KRVMultiTouchGestureRecognizer::reset();
  tiltAmount_ = 0;
}
