#pragma once

#include "platform/graphics/geometry.h"

// Turns a desktop mouse into the fingers a map view understands: a drag with the left button
// is one finger moving; each wheel step is a short two-finger pinch about the pointer, spreading
// for a step away from the user (zoom in) and closing for a step towards them.
namespace map_demo {

// Where the fingers go: the platform's touch injector in the demo, a recorder in tests.
class FingerSink {
 public:
  virtual ~FingerSink() = default;
  virtual void down(const platform::Point& point) = 0;
  virtual void move(const platform::Point& point) = 0;
  virtual void up() = 0;
  virtual void down2(const platform::Point& a, const platform::Point& b) = 0;
  virtual void move2(const platform::Point& a, const platform::Point& b) = 0;
  virtual void up2() = 0;
};

class MouseTouchMapper {
 public:
  // Half the distance between the two fingers when a wheel pinch starts, in points.
  static constexpr double kPinchHalfSpan = 50;
  // How much one wheel step multiplies the fingers' distance by.
  static constexpr double kPinchFactorPerStep = 1.25;
  // Wheel steps beyond this in one event are taken as this many.
  static constexpr double kMaxStepsPerEvent = 8;

  explicit MouseTouchMapper(FingerSink& sink) : sink_(sink) {}

  void buttonDown(const platform::Point& point);
  void pointerMoved(const platform::Point& point);
  void buttonUp(const platform::Point& point);
  // steps > 0: the wheel turned away from the user (zoom in).
  void wheel(const platform::Point& pointer, double steps);

  bool dragging() const { return dragging_; }

 private:
  FingerSink& sink_;
  bool dragging_ = false;
};

}  // namespace map_demo
