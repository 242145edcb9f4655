#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

// Pictures of a whole screen, GL content included: every window on the screen drawn into an
// image of the screen's size and scale, carrying the orientation of the host's interface.
class KRVScreenshot {
 public:
  static std::shared_ptr<platform::Image> screenshotOfMainScreenWaitForUpdates(bool wait);
  // The platform keeps no list of windows: the key window stands for the application's windows.
  static std::shared_ptr<platform::Image> screenshotOfScreen(
      const std::shared_ptr<platform::Screen>& screen, bool wait);
  // The windows in the application's window order; those on other screens are left out. With
  // `wait`, pending layout is done first.
  static std::shared_ptr<platform::Image> internalScreenshotOfScreen(
      const std::shared_ptr<platform::Screen>& screen, bool wait,
      const std::vector<std::shared_ptr<platform::Window>>& windows);
};
