/*
 * Each public call works out a keyboard end frame and goes through step. Step posts
 * will-change-frame, then will show or will hide when asked, and then drains the main run loop.
 * lastHeight_ carries the last docked height into hide.
 */
#include "platform/ui/keyboard_injector.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/screen.h"

namespace platform {

void KeyboardInjector::post(const std::string& name, const Rect& endFrame, double duration,
                            int64_t curve) {
  NotificationCenter::defaultCenter()->post(name, nullptr,
                                            KeyboardUserInfo(endFrame, duration, curve));
}

Rect KeyboardInjector::dockedFrame(double height) {
  Rect screen = Screen::mainScreen()->bounds();
  // Bottom-aligned: for example, a screen with maxY 568 and a 216-point keyboard puts y at 352.
  return Rect(0, screen.maxY() - height, screen.size.width, height);
}

void KeyboardInjector::step(const Rect& endFrame, const char* secondName) {
  // Change-frame is always posted before show or hide, and observers see them in that order.
  post(kKeyboardWillChangeFrameNotification, endFrame, duration_, curve_);
  if (secondName) post(secondName, endFrame, duration_, curve_);
  // Pumping here lets the observers' queued work finish before the step returns.
  RunLoop::main()->runUntilIdle();
}

void KeyboardInjector::showDocked(double height) {
  lastHeight_ = height;
  step(dockedFrame(height), kKeyboardWillShowNotification);
}

void KeyboardInjector::changeDocked(double height) {
  lastHeight_ = height;
  step(dockedFrame(height), nullptr);
}

// Floating leaves lastHeight_ alone, so a later hide still uses the last docked height.
void KeyboardInjector::showFloating(const Rect& frame) { step(frame, nullptr); }

void KeyboardInjector::hide() {
  Rect screen = Screen::mainScreen()->bounds();
  // The frame sits just below the bottom edge (y = maxY) at the last docked height, which is 0 if
  // nothing was ever docked.
  step(Rect(0, screen.maxY(), screen.size.width, lastHeight_), kKeyboardWillHideNotification);
}

}  // namespace platform
