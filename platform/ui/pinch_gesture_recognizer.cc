/*
 * Shared machinery for the two-finger recognisers: anchor() records where the first two touches
 * are and the current value as base_, and each move asks the subclass's measure for a new value
 * from the live segment relative to that anchored segment. The value goes through a velocity
 * tracker as the x of a point. The pinch scales base_ by the ratio of finger distances; the
 * rotation adds the change of the segment's angle to base_.
 */
#include "platform/ui/pinch_gesture_recognizer.h"

#include <cmath>
#include <numbers>

namespace platform {

void TwoFingerGestureRecognizer::anchor(double timestamp) {
  // With fewer than two fingers it stays unanchored, so moves are ignored and the value holds.
  anchored_ = numberOfTouches() >= 2;
  tracker_.clear();
  if (!anchored_) return;
  anchorA_ = touches()[0]->screenLocation();
  anchorB_ = touches()[1]->screenLocation();
  // A new anchor continues from the current value: a scale of 1.5 when a finger is put back keeps
  // growing from 1.5.
  base_ = value_;
  // The tracker takes points, so the scalar rides as x with y fixed at 0.
  tracker_.addPoint({value_, 0}, timestamp);
}

void TwoFingerGestureRecognizer::touchesBegan(const TouchList&, const TouchEvent& event) {
  anchor(event.timestamp);
}

void TwoFingerGestureRecognizer::touchesMoved(const TouchList&, const TouchEvent& event) {
  if (!anchored_ || numberOfTouches() < 2) return;
  value_ = measure(touches()[0]->screenLocation(), touches()[1]->screenLocation(), base_);
  tracker_.addPoint({value_, 0}, event.timestamp);
  velocity_ = tracker_.velocity(event.timestamp).x;
  if (state() == GestureRecognizerState::kPossible) {
    // The threshold is measured from this anchor's base, not from the gesture's first value.
    if (passesThreshold(value_, base_)) setState(GestureRecognizerState::kBegan);
  } else {
    setState(GestureRecognizerState::kChanged);
  }
}

void TwoFingerGestureRecognizer::touchesEnded(const TouchList&, const TouchEvent& event) {
  if (numberOfTouches() > 0) {
    anchor(event.timestamp);
    return;
  }
  // Lifting the last finger before the threshold was passed fails the gesture.
  setState(state() == GestureRecognizerState::kPossible ? GestureRecognizerState::kFailed
                                                        : GestureRecognizerState::kEnded);
}

void TwoFingerGestureRecognizer::reset() {
  // initialValue_ is 1 for the pinch and 0 for the rotation, set by their constructors.
  value_ = initialValue_;
  velocity_ = 0;
  anchored_ = false;
  tracker_.clear();
}

double PinchGestureRecognizer::measure(const Point& a, const Point& b, double base) const {
  const double d0 = std::hypot(anchorB().x - anchorA().x, anchorB().y - anchorA().y);
  // Written as !(d0 > 0) so a NaN distance is caught as well as zero.
  if (!(d0 > 0)) return base;  // fingers on one spot give no ratio
  // E.g. base 1, fingers anchored 100 points apart and now 150 apart: 1 × 150 / 100 = 1.5.
  return base * std::hypot(b.x - a.x, b.y - a.y) / d0;
}

bool PinchGestureRecognizer::passesThreshold(double value, double base) const {
  const double d0 = std::hypot(anchorB().x - anchorA().x, anchorB().y - anchorA().y);
  // Turns the ratio back into points of distance change: |1.5 / 1 − 1| × 100 = 50 > 8. A base of 0
  // never passes.
  return base != 0 && std::fabs(value / base - 1) * d0 > kThreshold;
}

double RotationGestureRecognizer::measure(const Point& a, const Point& b, double base) const {
  const double a0 = std::atan2(anchorB().y - anchorA().y, anchorB().x - anchorA().x);
  // E.g. anchored at about 2.97 radians, now at about −2.97: the raw delta of −5.93 becomes 0.35
  // after adding 2π, a small turn rather than almost a full one.
  double delta = std::atan2(b.y - a.y, b.x - a.x) - a0;
  // The shortest turn: fingers crossing the ±π line must not make the rotation jump.
  while (delta > std::numbers::pi) delta -= 2 * std::numbers::pi;
  while (delta < -std::numbers::pi) delta += 2 * std::numbers::pi;
  return base + delta;
}

bool RotationGestureRecognizer::passesThreshold(double value, double base) const {
  // Compares radians turned since this anchor with the threshold.
  return std::fabs(value - base) > kThreshold;
}

}  // namespace platform
