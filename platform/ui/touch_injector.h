#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/graphics/geometry.h"
#include "platform/ui/touch.h"

namespace platform {

class Window;

// Plays timed touch sequences into a window the way fingers on a screen would: each step
// updates the touches, delivers them through the touch dispatcher and pumps the main run loop,
// and each wait moves manual time forward (so tap intervals and press durations elapse without
// sleeping). Points are in the window's coordinates. Requires manual time for waits.
class TouchInjector {
 public:
  explicit TouchInjector(std::shared_ptr<Window> window);

  // Single-finger steps; `finger` names a finger across calls.
  void down(int finger, const Point& point, double force = 0, double maximumForce = 0);
  void move(int finger, const Point& point);
  void up(int finger);
  void cancel(int finger);
  // Two fingers at once (a pinch or rotation starts and ends this way).
  void down2(const Point& a, const Point& b);
  void move2(const Point& a, const Point& b);
  void up2();
  // Advances manual time and pumps the main run loop.
  void wait(double seconds);

  // Composite gestures: a tap lasts 50 ms; taps are 150 ms apart.
  void tap(const Point& point, int taps = 1);
  void twoFingerTap(const Point& a, const Point& b);
  // A drag in `steps` equal moves over `duration`, lifting at the end when asked.
  void drag(const Point& from, const Point& to, double duration, int steps, bool lift = true);
  // Two fingers on a horizontal line about the centre, spreading from one distance to another
  // (a pinch) and turning by an angle (a rotation) over the duration.
  void pinch(const Point& center, double fromDistance, double toDistance, double radians,
             double duration, int steps, bool lift = true);

 private:
  std::shared_ptr<Touch> touchFor(int finger) const;
  Point toScreen(const Point& point) const;
  void send(TouchPhase phase, const TouchList& touches);

  std::shared_ptr<Window> window_;
  std::map<int, std::shared_ptr<Touch>> fingers_;
  uint64_t nextIdentifier_ = 1;
  // Tap counting: taps close in time and place continue the count.
  Point lastTapPoint_;
  double lastTapTime_ = -1;
  int lastTapCount_ = 0;
};

}  // namespace platform
