#pragma once

#include <climits>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/gesture_velocity_tracker.h"

namespace platform {

// A continuous recogniser for fingers dragged across the view. It begins once the centroid has
// moved beyond the hysteresis with an allowed number of fingers down; adding or lifting a finger
// re-anchors the translation so it does not jump, and it ends when the last finger lifts.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 10;
  static constexpr double kVelocityWindow = 0.1;

  int minimumNumberOfTouches() const { return minimumTouches_; }
  void setMinimumNumberOfTouches(int n) { minimumTouches_ = n < 1 ? 1 : n; }
  int maximumNumberOfTouches() const { return maximumTouches_; }
  void setMaximumNumberOfTouches(int n) { maximumTouches_ = n < 1 ? 1 : n; }

  // In the given view's coordinate space, through its transforms and those of its ancestors
  // (a rotated view sees the drag turned, a scaled one sees it scaled); a null view means
  // screen points.
  Point translationInView(const View* view) const;
  void setTranslation(const Point& translation, const View* view);
  // Points of the given view (or of the screen) per second.
  Point velocityInView(const View* view) const;

  void touchesBegan(const TouchList& touches, const TouchEvent& event) override;
  void touchesMoved(const TouchList& touches, const TouchEvent& event) override;
  void touchesEnded(const TouchList& touches, const TouchEvent& event) override;
  void reset() override;

 protected:
  // Whether a touch that went down may start this pan (the screen-edge pan narrows it).
  virtual bool acceptsStart(const Touch& /*touch*/) const { return true; }

 private:
  void reanchor(double timestamp);

  int minimumTouches_ = 1;
  int maximumTouches_ = INT_MAX;
  Point anchor_;       // centroid, screen, at the last re-anchor
  Point base_;         // translation at the last re-anchor
  Point translation_;  // screen points
  Point velocity_;     // screen points per second
  GestureVelocityTracker tracker_{kVelocityWindow};
  bool tooMany_ = false;
};

}  // namespace platform
