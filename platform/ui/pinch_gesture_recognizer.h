#pragma once

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/gesture_velocity_tracker.h"

namespace platform {

// A continuous two-finger recogniser shared by the pinch and the rotation: it measures the
// segment between the first two tracked fingers, begins once the measured value passes a
// threshold, and keeps its value while fingers are added or lifted (a lone remaining finger
// changes nothing). It ends when the last finger lifts.
class TwoFingerGestureRecognizer : public GestureRecognizer {
 public:
  // Units per second of the measured value, over the last tenth of a second.
  double velocity() const { return velocity_; }

  void touchesBegan(const TouchList& touches, const TouchEvent& event) override;
  void touchesMoved(const TouchList& touches, const TouchEvent& event) override;
  void touchesEnded(const TouchList& touches, const TouchEvent& event) override;
  void reset() override;

 protected:
  // The value the segment gives relative to the segment at the anchor, combined with the value
  // at the anchor.
  virtual double measure(const Point& a, const Point& b, double base) const = 0;
  virtual bool passesThreshold(double value, double base) const = 0;

  double value_ = 0;
  double initialValue_ = 0;

 private:
  void anchor(double timestamp);

  Point anchorA_;
  Point anchorB_;
  double base_ = 0;
  bool anchored_ = false;
  double velocity_ = 0;
  GestureVelocityTracker tracker_{0.1};

 protected:
  Point anchorA() const { return anchorA_; }
  Point anchorB() const { return anchorB_; }
};

// Scale is the ratio of the finger distance to the distance when the fingers went down.
class PinchGestureRecognizer : public TwoFingerGestureRecognizer {
 public:
  static constexpr double kThreshold = 8;  // points of change in finger distance
  PinchGestureRecognizer() { value_ = initialValue_ = 1; }
  double scale() const { return value_; }
  void setScale(double scale) { value_ = scale; }

 protected:
  double measure(const Point& a, const Point& b, double base) const override;
  bool passesThreshold(double value, double base) const override;
};

// Rotation in radians (clockwise positive on a y-down screen) since the fingers went down.
class RotationGestureRecognizer : public TwoFingerGestureRecognizer {
 public:
  static constexpr double kThreshold = 0.0349066;  // 2 degrees
  double rotation() const { return value_; }
  void setRotation(double rotation) { value_ = rotation; }

 protected:
  double measure(const Point& a, const Point& b, double base) const override;
  bool passesThreshold(double value, double base) const override;
};

}  // namespace platform
