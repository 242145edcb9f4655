#pragma once

#include "platform/ui/gesture_recognizer.h"

// A firm press of one finger: recognised once the finger presses with at least
// kForceThreshold of the most force the device can measure. A second finger fails it, and so
// does lifting the finger first. Devices without pressure sensing never recognise it.
class KRVForceTouchGestureRecognizer : public platform::GestureRecognizer {
 public:
  static constexpr double kForceThreshold = 0.6;

  void touchesBegan(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesMoved(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesEnded(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesCancelled(const platform::TouchList& touches,
                        const platform::TouchEvent& event) override;

 private:
  void updateRecognizerStateWithTouches(const platform::TouchList& touches);
};
