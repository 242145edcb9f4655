#pragma once

// PNG pixels read with libpng alone, for tests that check what a server sent (included by tests
// only; they link libpng).

#include <doctest/doctest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace overlay_testing {

// Straight-alpha pixels as 0xRRGGBBAA, rows top to bottom; the width goes to *width.
inline std::vector<uint32_t> DecodeWithLibpng(const std::string& png, int* width) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  REQUIRE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  REQUIRE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr));
  *width = static_cast<int>(image.width);
  std::vector<uint32_t> pixels;
  pixels.reserve(bytes.size() / 4);
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    pixels.push_back(uint32_t{bytes[i]} << 24 | uint32_t{bytes[i + 1]} << 16 |
                     uint32_t{bytes[i + 2]} << 8 | bytes[i + 3]);
  }
  return pixels;
}

}  // namespace overlay_testing
