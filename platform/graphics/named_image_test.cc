/*
 * Writes solid-colour PNGs into a scratch bundle and checks which file ImageNamed picks for each
 * screen scale and name. The choice is judged by the image's scale, its point size and a sampled
 * colour. Every image found must be 24 points square, so the 48-pixel @2x file has to come back at
 * scale 2.
 */
#include "platform/graphics/named_image.h"

#include <doctest/doctest.h>

#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image_codec.h"

namespace {

// A PNG of the pixel size filled with the colour, written into the folder.
void WriteSquare(const std::string& path, int pixels, const platform::Color& color) {
  auto context = platform::BitmapContext::createRGB(pixels, pixels);
  context->setFillColor(color);
  context->fillRect({0, 0, static_cast<double>(pixels), static_cast<double>(pixels)});
  auto png = platform::EncodePNG(*context->makeImage());
  REQUIRE(png);
  platform::testing::WriteTextFile(
      path, std::string(reinterpret_cast<const char*>(png->bytes()), png->size()));
}

TEST_CASE("Application images by name: the screen's scale first, then the plain file") {
  platform::testing::ScratchRoot root;
  WriteSquare(root / "mark.png", 24, {1, 0, 0, 1});
  WriteSquare(root / "mark@2x.png", 48, {0, 0, 1, 1});
  WriteSquare(root / "plain.png", 24, {0, 1, 0, 1});
  WriteSquare(root / "secret.png", 24, {0, 1, 0, 1});
  auto bundle = platform::Bundle::bundleWithPath(root.path());
  REQUIRE(bundle);

  struct Case {
    double screen;
    const char* name;
    double scale;  // 0: no image
    uint32_t rgba;
  };
  // A 3x screen has no "@3x" file and falls back to red "mark.png" at scale 1. "plain" has no @2x
  // file and comes back at scale 1 even on a 2x screen. A missing file, a name using "..", and an
  // empty name all give null.
  const Case cases[] = {
      {1, "mark", 1, 0xFF0000FF},  {2, "mark", 2, 0x0000FFFF}, {3, "mark", 1, 0xFF0000FF},
      {2, "plain", 1, 0x00FF00FF}, {2, "missing", 0, 0},       {1, "../secret", 0, 0},
      {1, "", 0, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.screen);
    CAPTURE(c.name);
    platform::ScreenScaleScope scale(c.screen);
    auto image = platform::ImageNamed(c.name, bundle);
    if (c.scale == 0) {
      CHECK(image == nullptr);
      continue;
    }
    REQUIRE(image);
    CHECK(image->scale() == c.scale);
    CHECK(image->size() == platform::Size{24, 24});
    CHECK(image->rgbaAt(3, 3) == c.rgba);
  }

  // Without a bundle named, the application's own.
  platform::Bundle::setMainBundlePath(root.path());
  CHECK(platform::ImageNamed("plain"));
  platform::Bundle::setMainBundlePath("");
}

}  // namespace
