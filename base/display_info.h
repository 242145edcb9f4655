#pragma once

#include "platform/graphics/geometry.h"

namespace krvcore::system {

// Facts about the main screen and the codes the servers are told, each worked out once per
// process from the platform's device facts on its first use.
class DisplayInfo {
 public:
  // Pixels per point.
  static double DisplayScale();
  // The screen's size in points; zero when the platform reports no screen.
  static platform::Size DisplayLogicalSize();
  // The logical size times the scale.
  static platform::Size DisplayPixelSize();

  // Screen pixel density sent with the client properties: 4 from scale 2.0 on, else 1.
  static int ClientPropertiesScreenPixelDensity();
  // Screen scale sent with the client information: 3 from scale 3.0, 2 from 2.0, else 1.
  static int ClientInformationIosScreenScale();
  // Text size asked for in map tile requests: 3 from scale 2.0 on, else 1.
  static int MapTileRequestTextSize();

  // The codes above for a given scale.
  static int ScreenPixelDensityForScale(double scale);
  static int IosScreenScaleForScale(double scale);
  static int TextSizeForScale(double scale);
};

}  // namespace krvcore::system
