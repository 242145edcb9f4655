/*
 * Keeps a pan's translation in screen points. At every finger down or lift the current translation
 * becomes base_ and the centroid becomes anchor_; each move then sets the translation to base_
 * plus the centroid's movement since the anchor and feeds it to the velocity tracker. Views see
 * translation and velocity as vectors converted on read and write. Possible turns to Began past
 * the hysteresis with an allowed finger count, later moves report Changed, and the last lift ends
 * it, or fails it if it never began.
 */
#include "platform/ui/pan_gesture_recognizer.h"

#include <cmath>

#include "platform/ui/view.h"

namespace platform {

namespace {

// Translations and velocities are vectors: only the linear part of a conversion applies to
// them, which is the difference between the converted vector and the converted origin. A null
// view keeps screen points, where touches are measured.
Point VectorFromScreen(const Point& v, const View* view) {
  if (!view) return v;
  // In a view drawn at twice its size, screen vector (10, 0) has tip and origin 5 view points
  // apart, giving (5, 0); the view's position cancels out in the difference.
  const Point tip = view->convertPointFromView(v, nullptr);
  const Point origin = view->convertPointFromView({0, 0}, nullptr);
  return {tip.x - origin.x, tip.y - origin.y};
}

Point VectorToScreen(const Point& v, const View* view) {
  if (!view) return v;
  const Point tip = view->convertPointToView(v, nullptr);
  const Point origin = view->convertPointToView({0, 0}, nullptr);
  return {tip.x - origin.x, tip.y - origin.y};
}

}  // namespace

Point PanGestureRecognizer::translationInView(const View* view) const {
  return VectorFromScreen(translation_, view);
}

// Re-anchors so later moves add to the new value, and drops earlier samples so velocity is not
// measured across the jump.
void PanGestureRecognizer::setTranslation(const Point& translation, const View* view) {
  translation_ = VectorToScreen(translation, view);
  base_ = translation_;
  anchor_ = locationInView(nullptr);
  tracker_.clear();
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  return VectorFromScreen(velocity_, view);
}

// The first sample is the current translation, so velocity after a re-anchor is measured from
// where the fingers are now.
void PanGestureRecognizer::reanchor(double timestamp) {
  base_ = translation_;
  anchor_ = locationInView(nullptr);
  tracker_.clear();
  tracker_.addPoint(translation_, timestamp);
}

void PanGestureRecognizer::touchesBegan(const TouchList& touches, const TouchEvent& event) {
  // Only when every finger down is one that just arrived, i.e. the gesture's first fingers; each
  // must be accepted or the pan fails.
  if (state() == GestureRecognizerState::kPossible && numberOfTouches() == touches.size()) {
    for (const auto& t : touches) {
      if (!acceptsStart(*t)) {
        setState(GestureRecognizerState::kFailed);
        return;
      }
    }
  }
  // Once set, this stays until reset and fails the pan at its next move while it has not begun.
  if (static_cast<int>(numberOfTouches()) > maximumTouches_) tooMany_ = true;
  reanchor(event.timestamp);
}

void PanGestureRecognizer::touchesMoved(const TouchList& /*touches*/, const TouchEvent& event) {
  const Point here = locationInView(nullptr);
  // E.g. base (30, 0), anchor (100, 100), centroid now (110, 95): translation (40, −5).
  translation_ = {base_.x + here.x - anchor_.x, base_.y + here.y - anchor_.y};
  tracker_.addPoint(translation_, event.timestamp);
  velocity_ = tracker_.velocity(event.timestamp);
  const int n = static_cast<int>(numberOfTouches());
  if (state() == GestureRecognizerState::kPossible) {
    if (tooMany_ || n > maximumTouches_) {
      setState(GestureRecognizerState::kFailed);
      return;
    }
    // The hysteresis applies to the whole translation, including what was carried through
    // re-anchors.
    if (n < minimumTouches_ || std::hypot(translation_.x, translation_.y) <= kHysteresis) return;
    setState(GestureRecognizerState::kBegan);
  } else {
    setState(GestureRecognizerState::kChanged);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchList& /*touches*/, const TouchEvent& event) {
  // Fingers remain: re-anchoring keeps the centroid's shift from jumping the translation.
  if (numberOfTouches() > 0) {
    reanchor(event.timestamp);
    return;
  }
  velocity_ = tracker_.velocity(event.timestamp);
  if (state() == GestureRecognizerState::kPossible) {
    setState(GestureRecognizerState::kFailed);
  } else {
    setState(GestureRecognizerState::kEnded);
  }
}

void PanGestureRecognizer::reset() {
  // Clears every point and the too-many flag so the next gesture starts at zero.
  translation_ = base_ = anchor_ = velocity_ = {};
  tracker_.clear();
  tooMany_ = false;
}

}  // namespace platform
