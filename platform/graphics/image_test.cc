#include "platform/graphics/image.h"

#include <doctest/doctest.h>

#include <cstring>
#include <vector>

namespace platform {
namespace {

std::shared_ptr<Image> OnePixel(uint32_t word) {
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &word, 4);
  return Image::withPixels(1, 1, PixelFormat::ARGB32Premultiplied, std::move(bytes));
}

TEST_CASE("Image straight colour of premultiplied pixels") {
  // Half-transparent red, correctly premultiplied.
  CHECK(OnePixel(0x80800000u)->rgbaAt(0, 0) == 0xFF000080u);
  // Fully transparent pixels carry no colour.
  CHECK(OnePixel(0x00000000u)->rgbaAt(0, 0) == 0x00000000u);
  // Channels above alpha (which GL blending can write) clamp to full intensity instead of
  // spilling into the neighbouring channel.
  CHECK(OnePixel(0x40FF8020u)->rgbaAt(0, 0) == 0xFFFF8040u);
}

TEST_CASE("An animated image shows its first frame and keeps its frames and duration") {
  const auto red = OnePixel(0xFFFF0000u)->withScale(2, ImageOrientation::Up);
  const auto blue = OnePixel(0xFF0000FFu);
  const auto animated = Image::animatedImageWithImages({red, blue}, 1.5);
  REQUIRE(animated);
  CHECK(animated->rgbaAt(0, 0) == 0xFF0000FFu);
  CHECK(animated->scale() == 2);
  REQUIRE(animated->images().size() == 2);
  CHECK(animated->images()[1] == blue);
  CHECK(animated->duration() == 1.5);
  CHECK(red->images().empty());
  CHECK(red->duration() == 0);
  CHECK(Image::animatedImageWithImages({}, 1) == nullptr);
}

TEST_CASE("Image crops to whole pixels inside it and carries cap insets") {
  // A 3 x 2 grey image whose pixel values are 10 * (x + 3 y).
  std::vector<uint8_t> grey{0, 10, 20, 30, 40, 50};
  auto image = Image::withPixels(3, 2, PixelFormat::Gray8, grey, 2.0);
  struct Case {
    int x, y, width, height;
    int expectWidth, expectHeight;
    uint8_t firstPixel;
  };
  const Case cases[] = {
      {1, 0, 2, 2, 2, 2, 10},   // inside
      {-5, 1, 7, 9, 2, 1, 30},  // cut on the left and bottom
      {2, 1, 1, 1, 1, 1, 50},   // one pixel
  };
  for (const Case& c : cases) {
    auto part = image->cropped(c.x, c.y, c.width, c.height);
    REQUIRE(part);
    CHECK(part->pixelWidth() == c.expectWidth);
    CHECK(part->pixelHeight() == c.expectHeight);
    CHECK(part->scale() == 2.0);
    CHECK(part->bytes()[0] == c.firstPixel);
  }
  for (const auto& outside : {std::vector<int>{3, 0, 1, 1}, {0, 0, 0, 1}, {0, -2, 1, 2}}) {
    CHECK(image->cropped(outside[0], outside[1], outside[2], outside[3]) == nullptr);
  }

  CHECK_FALSE(image->isResizable());
  auto resizable = image->resizableWithCapInsets({1, -2, 0.5, 0});
  CHECK(resizable->isResizable());
  // Negative insets count as 0; the pixels are shared, and cropping drops the insets.
  CHECK(resizable->capInsets() == EdgeInsets{1, 0, 0.5, 0});
  CHECK(resizable->bytes().data() == image->bytes().data());
  CHECK_FALSE(resizable->cropped(0, 0, 1, 1)->isResizable());
}

}  // namespace
}  // namespace platform
