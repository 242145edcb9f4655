#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/geometry.h"

namespace platform {

// Plays the on-screen keyboard's notifications the way the system posts them, for tests: each
// step posts its notifications (will change frame, then will show or will hide) in one turn on
// the default centre and then pumps the main run loop. Frames are in screen coordinates; a
// docked keyboard spans the main screen's width at its bottom, a floating one sits where it is
// put. Main thread.
class KeyboardInjector {
 public:
  // The duration and the view animation curve every step's user info carries.
  explicit KeyboardInjector(double duration = 0.25, int64_t curve = 0)
      : duration_(duration), curve_(curve) {}

  // A docked keyboard of the height comes up, or one already up takes that height.
  void showDocked(double height);
  void changeDocked(double height);
  // The keyboard undocks and floats at the frame.
  void showFloating(const Rect& frame);
  // The keyboard goes below the screen's bottom edge.
  void hide();

  // One notification (a kKeyboard… name) with that end frame, duration and curve, without
  // pumping: several posts in a row land in one turn of the run loop.
  static void post(const std::string& name, const Rect& endFrame, double duration, int64_t curve);

  // The docked frame of a keyboard of that height on the main screen.
  static Rect dockedFrame(double height);

 private:
  void step(const Rect& endFrame, const char* secondName);

  double duration_;
  int64_t curve_;
  double lastHeight_ = 0;
};

}  // namespace platform
