#pragma once

#include <array>

#include "mapview/multi_touch_gesture_recognizer.h"

// Two fingers dragged up or down together. It begins once both have moved more than
// kStartThreshold points the same way since the second one went down, and fails at once when
// they went down more than kMaximumStartSeparation points apart vertically (that is a rotation
// or a pinch, not a tilt). It ends when either finger lifts.
class KRVTiltGestureRecognizer : public KRVMultiTouchGestureRecognizer {
 public:
  static constexpr float kStartThreshold = 5;
  static constexpr float kMaximumStartSeparation = 100;

  // The mean vertical movement of the two fingers since the second went down, in points of the
  // view, positive down the screen.
  double tiltAmount() const { return tiltAmount_; }

  void touchesMoved(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void reset() override;

 protected:
  void touchDown(const std::shared_ptr<platform::Touch>& touch) override;
  void touchUp(const std::shared_ptr<platform::Touch>& touch) override;

 private:
  struct Vec2 {
    float x = 0;
    float y = 0;
  };
  Vec2 pointOf(size_t index) const;
  void move();

  std::array<Vec2, 2> startPoints_{};
  std::array<Vec2, 2> currentPoints_{};
  double tiltAmount_ = 0;
};
