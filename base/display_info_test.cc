/*
 * Tests the scale thresholds on both sides of each boundary, and checks that the cached display
 * facts come from the device once.
 */
#include "base/display_info.h"

#include <doctest/doctest.h>

#include "platform/foundation/device.h"

namespace {

using krvcore::system::DisplayInfo;

TEST_CASE("Display server codes by scale") {
  struct Case {
    double scale;
    int density;
    int ios_scale;
    int text_size;
  };
  // Values just under a threshold, such as 1.999 and 2.999, show that each comparison is
  // greater-or-equal with no rounding.
  const Case cases[] = {
      {1.0, 1, 1, 1}, {1.5, 1, 1, 1},   {1.999, 1, 1, 1}, {2.0, 4, 2, 3},
      {2.5, 4, 2, 3}, {2.999, 4, 2, 3}, {3.0, 4, 3, 3},   {4.0, 4, 3, 3},
  };
  for (const Case& c : cases) {
    CAPTURE(c.scale);
    CHECK(DisplayInfo::ScreenPixelDensityForScale(c.scale) == c.density);
    CHECK(DisplayInfo::IosScreenScaleForScale(c.scale) == c.ios_scale);
    CHECK(DisplayInfo::TextSizeForScale(c.scale) == c.text_size);
  }
}

TEST_CASE("Display facts are worked out once from the device") {
  const auto device = platform::Device::current();
  // The first answers may have been asked before this test; they came from the device then,
  // and later changes to the device leave them alone.
  const double scale = DisplayInfo::DisplayScale();
  const platform::Size logical = DisplayInfo::DisplayLogicalSize();
  const platform::Size pixels = DisplayInfo::DisplayPixelSize();
  CHECK(scale > 0);
  // Exact floating-point equality holds because the getter multiplies the same cached values in
  // the same way.
  CHECK(pixels.width == logical.width * scale);
  CHECK(pixels.height == logical.height * scale);
  CHECK(DisplayInfo::ClientPropertiesScreenPixelDensity() ==
        DisplayInfo::ScreenPixelDensityForScale(scale));
  CHECK(DisplayInfo::ClientInformationIosScreenScale() ==
        DisplayInfo::IosScreenScaleForScale(scale));
  CHECK(DisplayInfo::MapTileRequestTextSize() == DisplayInfo::TextSizeForScale(scale));

  // The scale and both sizes are moved, so any getter that read the device again would give a
  // different answer.
  device->setScreenScale(scale + 1);
  device->setScreenSize(logical.width + 10, logical.height + 10);
  CHECK(DisplayInfo::DisplayScale() == scale);
  CHECK(DisplayInfo::DisplayLogicalSize() == logical);
  CHECK(DisplayInfo::DisplayPixelSize() == pixels);
  CHECK(DisplayInfo::MapTileRequestTextSize() == DisplayInfo::TextSizeForScale(scale));
  // Puts the device back so later tests see its normal facts.
  device->reset();
}

}  // namespace
