#pragma once

#include "platform/ui/gesture_recognizer.h"

namespace platform {

// A discrete recogniser for one or more taps of a number of fingers. It fails when a finger
// moves beyond the allowable distance, when more fingers than required touch, when a finger
// stays down too long, or when the next tap does not follow in time.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kAllowableMovement = 10;
  static constexpr double kMaximumTapDuration = 0.75;
  static constexpr double kMaximumTapInterval = 0.35;

  int numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 1 ? 1 : taps; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

  Point locationInView(const View* view) const override;

  void touchesBegan(const TouchList& touches, const TouchEvent& event) override;
  void touchesMoved(const TouchList& touches, const TouchEvent& event) override;
  void touchesEnded(const TouchList& touches, const TouchEvent& event) override;
  void reset() override;

 private:
  int tapsRequired_ = 1;
  int touchesRequired_ = 1;
  int tapsDone_ = 0;
  size_t touchesInTap_ = 0;
  Point start_;
  Point location_;
};

}  // namespace platform
