#pragma once

// Test support (included by tests only): palette PNGs written with libpng's full writer, the
// way image tools store indexed images, so that the decoders meet real files.

#include <png.h>

#include <cstdint>
#include <vector>

#include "platform/foundation/data.h"

namespace platform {
namespace testing {

struct PaletteColor {
  uint8_t r, g, b;
};

// A palette PNG of width x height at the bit depth (1, 2, 4 or 8) with one palette index per
// pixel in indices (rows top to bottom); alphas, when not empty, go into a tRNS chunk.
inline Data MakePalettePNG(int width, int height, int bitDepth,
                           const std::vector<PaletteColor>& palette,
                           const std::vector<uint8_t>& indices,
                           const std::vector<uint8_t>& alphas = {}) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> out;
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep bytes, png_size_t length) {
        auto* sink = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        sink->insert(sink->end(), bytes, bytes + length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, bitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colors;
  for (const PaletteColor& c : palette) colors.push_back({c.r, c.g, c.b});
  png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
  if (!alphas.empty()) {
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  }
  png_write_info(png, info);
  // Rows packed at the bit depth, first pixel in the high bits.
  const int perByte = 8 / bitDepth;
  const size_t rowBytes = (static_cast<size_t>(width) + perByte - 1) / perByte;
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      const int shift = 8 - bitDepth * (x % perByte + 1);
      row[x / perByte] |=
          static_cast<uint8_t>(indices[static_cast<size_t>(y) * width + x] << shift);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return Data(std::move(out));
}

}  // namespace testing
}  // namespace platform
