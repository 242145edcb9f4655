#pragma once

#include <memory>

#include "platform/graphics/geometry.h"

namespace platform {

// The screen views are shown on. Its size and scale are the device facts the host sets
// (platform::Device), read each time so that a host describing another screen is followed.
class Screen {
 public:
  static std::shared_ptr<Screen> mainScreen();

  // Pixels per point.
  double scale() const;
  // The screen in points, at the origin.
  Rect bounds() const;
  // Refreshes per second; the display link ticks at this rate.
  double maximumFramesPerSecond() const;
};

}  // namespace platform
