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

}  // namespace
}  // namespace platform
