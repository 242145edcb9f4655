/*
 * Answers every question from Device::current() at the time of the call; mainScreen hands out one
 * shared instance.
 */
#include "platform/ui/screen.h"

#include "platform/animation/display_link.h"
#include "platform/foundation/device.h"

namespace platform {

std::shared_ptr<Screen> Screen::mainScreen() {
  // A function-local static, built on the first call; C++ makes its initialisation happen once
  // even across threads.
  static const auto screen = std::make_shared<Screen>();
  return screen;
}

double Screen::scale() const { return Device::current()->screenScale(); }

Rect Screen::bounds() const {
  auto device = Device::current();
  return {0, 0, device->screenWidth(), device->screenHeight()};
}

// A fixed DisplayLink constant, not read from the device.
double Screen::maximumFramesPerSecond() const { return DisplayLink::kScreenRefreshRate; }

}  // namespace platform
