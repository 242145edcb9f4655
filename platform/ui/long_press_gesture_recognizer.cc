/*
 * Runs a long press as a state machine over the touch callbacks. Required taps are counted in
 * touchesEnded, each one followed by a timer that fails the gesture if the next press is late.
 * Once the taps are done, a timer begins the gesture if exactly the required number of fingers is
 * still down. Moving farther than the allowable movement from the start fails it before it begins;
 * after that, moves report changes and the last lift ends it.
 */
#include "platform/ui/long_press_gesture_recognizer.h"

#include <cmath>

namespace platform {
namespace {

constexpr double kTapInterval = 0.35;

}  // namespace

void LongPressGestureRecognizer::touchesBegan(const TouchList&, const TouchEvent&) {
  // Too many fingers fails a gesture that has not begun and cancels one that has.
  if (static_cast<int>(numberOfTouches()) > touchesRequired_) {
    setState(state() == GestureRecognizerState::kPossible ? GestureRecognizerState::kFailed
                                                          : GestureRecognizerState::kCancelled);
    return;
  }
  // Reset at each finger down, so movement is measured from the centroid at the latest press.
  start_ = locationInView(nullptr);
  // Waits until all the required fingers are down before any timer starts.
  if (static_cast<int>(numberOfTouches()) < touchesRequired_) return;
  if (tapsDone_ < tapsRequired_) {
    // A press that is only a tap must lift within twice the tap interval.
    startTimer(kTapInterval * 2, [this] { setState(GestureRecognizerState::kFailed); });
    return;
  }
  startTimer(minimumPressDuration_, [this] {
    // Checked again when the timer fires, since fingers may have lifted meanwhile.
    if (static_cast<int>(numberOfTouches()) == touchesRequired_) {
      setState(GestureRecognizerState::kBegan);
    }
  });
}

void LongPressGestureRecognizer::touchesMoved(const TouchList&, const TouchEvent&) {
  if (state() != GestureRecognizerState::kPossible) {
    setState(GestureRecognizerState::kChanged);
    return;
  }
  const Point here = locationInView(nullptr);
  if (std::hypot(here.x - start_.x, here.y - start_.y) > allowableMovement_) {
    setState(GestureRecognizerState::kFailed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchList&, const TouchEvent&) {
  if (state() != GestureRecognizerState::kPossible) {
    if (numberOfTouches() == 0) setState(GestureRecognizerState::kEnded);
    return;
  }
  // Only the lift of the last finger counts as the end of a tap.
  if (numberOfTouches() > 0) return;
  if (tapsDone_ < tapsRequired_) {
    ++tapsDone_;
    // The next press must follow within the tap interval.
    startTimer(kTapInterval, [this] { setState(GestureRecognizerState::kFailed); });
    return;
  }
  // The fingers lifted before the press timer fired, with no taps left to count.
  setState(GestureRecognizerState::kFailed);
}

// Only the tap count needs clearing; start_ is overwritten at the next finger down.
void LongPressGestureRecognizer::reset() { tapsDone_ = 0; }

}  // namespace platform
