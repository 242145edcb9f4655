#pragma once

#include "platform/ui/gesture_recognizer.h"

namespace platform {

// A continuous recogniser for fingers held still: after the required taps, the fingers must
// stay down for the minimum duration within the allowable movement; it then begins, reports
// movement as changes and ends when the fingers lift.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double points) { allowableMovement_ = points; }
  int numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 0 ? 0 : taps; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const TouchList& touches, const TouchEvent& event) override;
  void touchesMoved(const TouchList& touches, const TouchEvent& event) override;
  void touchesEnded(const TouchList& touches, const TouchEvent& event) override;
  void reset() override;

 private:
  double minimumPressDuration_ = 0.5;
  double allowableMovement_ = 10;
  int tapsRequired_ = 0;
  int touchesRequired_ = 1;
  int tapsDone_ = 0;
  Point start_;
};

}  // namespace platform
