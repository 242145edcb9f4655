/*
 * Answers the main screen's scale and size and the server codes derived from the scale. Each
 * getter reads the platform device only on its first call and keeps the answer in a function-local
 * static for the rest of the process. The three code getters go through DisplayScale, so they
 * always agree with it.
 */
#include "base/display_info.h"

#include "platform/foundation/device.h"

namespace krvcore::system {

double DisplayInfo::DisplayScale() {
  // A function-local static is initialised once, even when first calls race, so the device is read
  // a single time.
  static const double scale = platform::Device::current()->screenScale();
  return scale;
}

platform::Size DisplayInfo::DisplayLogicalSize() {
  static const platform::Size size = [] {
    const auto device = platform::Device::current();
    return platform::Size{device->screenWidth(), device->screenHeight()};
  }();
  return size;
}

platform::Size DisplayInfo::DisplayPixelSize() {
  static const platform::Size size = [] {
    // This is built from the other two getters, so it also fixes their cached values if they were
    // not yet asked; scale 2 and 375 by 812 points give 750 by 1624 pixels.
    const platform::Size logical = DisplayLogicalSize();
    const double scale = DisplayScale();
    return platform::Size{logical.width * scale, logical.height * scale};
  }();
  return size;
}

int DisplayInfo::ClientPropertiesScreenPixelDensity() {
  static const int code = ScreenPixelDensityForScale(DisplayScale());
  return code;
}

int DisplayInfo::ClientInformationIosScreenScale() {
  static const int code = IosScreenScaleForScale(DisplayScale());
  return code;
}

int DisplayInfo::MapTileRequestTextSize() {
  static const int code = TextSizeForScale(DisplayScale());
  return code;
}

int DisplayInfo::ScreenPixelDensityForScale(double scale) { return scale >= 2.0 ? 4 : 1; }

int DisplayInfo::IosScreenScaleForScale(double scale) {
  if (scale >= 3.0) return 3;
  if (scale >= 2.0) return 2;
  return 1;
}

int DisplayInfo::TextSizeForScale(double scale) { return scale >= 2.0 ? 3 : 1; }

}  // namespace krvcore::system
