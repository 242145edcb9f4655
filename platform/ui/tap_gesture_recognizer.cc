/*
 * Recognises taps by counting the most fingers down at once in each tap. It fails on too many
 * fingers, on a one-finger tap moving past kAllowableMovement, and when the tap-duration or
 * tap-interval timer fires. Locations are kept in screen coordinates and converted on request.
 * reset clears the tap and finger counts for the next gesture.
 */
#include "platform/ui/tap_gesture_recognizer.h"

#include <cmath>

#include "platform/ui/view.h"

namespace platform {

Point TapGestureRecognizer::locationInView(const View* view) const {
  return view ? view->convertPointFromView(location_, nullptr) : location_;
}

void TapGestureRecognizer::touchesBegan(const TouchList& /*touches*/, const TouchEvent&) {
  cancelTimer();
  const size_t down = numberOfTouches();
  // More fingers down than required fails at once, for example three when two are required.
  if (down > static_cast<size_t>(touchesRequired_)) {
    setState(GestureRecognizerState::kFailed);
    return;
  }
  if (touchesInTap_ == 0) {
    const Point here = GestureRecognizer::locationInView(nullptr);
    // Only the first finger of the first tap sets start_, so every later tap of a multi-tap is
    // measured from the same place.
    if (tapsDone_ == 0) start_ = here;
  }
  // Fingers may land one after another, so the tap counts the highest number down at once.
  touchesInTap_ = std::max(touchesInTap_, down);
  location_ = GestureRecognizer::locationInView(nullptr);
  startTimer(kMaximumTapDuration, [this] { setState(GestureRecognizerState::kFailed); });
}

void TapGestureRecognizer::touchesMoved(const TouchList& /*touches*/, const TouchEvent&) {
  const Point here = GestureRecognizer::locationInView(nullptr);
  // Movement fails only one-finger taps.
  if (std::hypot(here.x - start_.x, here.y - start_.y) > kAllowableMovement && touchesInTap_ == 1) {
    setState(GestureRecognizerState::kFailed);
  }
}

void TapGestureRecognizer::touchesEnded(const TouchList& touches, const TouchEvent&) {
  if (numberOfTouches() > 0) return;  // the tap ends with its last finger
  // The end location is taken from the lifted finger, in screen coordinates.
  location_ = touches.front()->screenLocation();
  if (touchesInTap_ == 1 &&
      std::hypot(location_.x - start_.x, location_.y - start_.y) > kAllowableMovement) {
    setState(GestureRecognizerState::kFailed);
    return;
  }
  // The peak finger count must equal the requirement: one finger when two are required fails here.
  if (touchesInTap_ != static_cast<size_t>(touchesRequired_)) {
    setState(GestureRecognizerState::kFailed);
    return;
  }
  touchesInTap_ = 0;
  ++tapsDone_;
  cancelTimer();
  if (tapsDone_ >= tapsRequired_) {
    setState(GestureRecognizerState::kEnded);
  } else {
    // Waits for the next tap; if the interval timer fires first, the recogniser fails.
    startTimer(kMaximumTapInterval, [this] { setState(GestureRecognizerState::kFailed); });
  }
}

void TapGestureRecognizer::reset() {
  tapsDone_ = 0;
  touchesInTap_ = 0;
}

}  // namespace platform
