/*
 * Renders shaders into 8-bit RGBA rows by supersampling, and writes those rows as a PNG file
 * assembled by hand with zlib. Render calls the shader at sample points in point units and turns
 * coverage-weighted sums into straight colour. WritePNG prefixes each row with filter type 0,
 * deflates the whole image into one IDAT chunk, and frames the signature, IHDR, IDAT and IEND
 * chunks with big-endian lengths and CRCs.
 */
#include "tools/bundle_images/sampled_image.h"

#include <zlib.h>

#include <cmath>
#include <fstream>

namespace bundle_images {

int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

Pixels Render(int widthPoints, int heightPoints, int scale, const Shader& shade) {
  constexpr int kSamples = 4;
  Pixels pixels{widthPoints * scale, heightPoints * scale, {}};
  for (int py = 0; py < pixels.height; ++py) {
    std::vector<uint8_t> row;
    for (int px = 0; px < pixels.width; ++px) {
      double acc[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Sample offsets are 0.125, 0.375, 0.625 and 0.875 of a pixel, divided by the scale to
          // give points: at scale 2, pixel 3, first sample, x = 3.125 / 2 = 1.5625.
          const double x = (px + (sx + 0.5) / kSamples) / scale;
          const double y = (py + (sy + 0.5) / kSamples) / scale;
          const std::optional<Shade> c = shade(x, y);
          if (!c) continue;
          acc[0] += c->r * c->a;
          acc[1] += c->g * c->a;
          acc[2] += c->b * c->a;
          acc[3] += c->a;
        }
      }
      // Alpha is the coverage averaged over 16 samples, and colour is the premultiplied sum
      // divided by the summed alpha. For example, 8 opaque red samples give alpha 0.5, stored as
      // RoundEven(127.5) = 128, with red still 255.
      const double alpha = acc[3] / (kSamples * kSamples);
      if (alpha <= 0) {
        row.insert(row.end(), {0, 0, 0, 0});
        continue;
      }
      // PNG stores straight (not premultiplied) colour.
      for (int i = 0; i < 3; ++i) row.push_back(RoundEven(acc[i] / acc[3] * 255));
      row.push_back(RoundEven(alpha * 255));
    }
    pixels.rows.push_back(std::move(row));
  }
  return pixels;
}

namespace {

void PutBigEndian(std::string* out, uint32_t value) {
  // Most significant byte first, as PNG lengths, sizes and CRCs require.
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

void PutChunk(std::string* out, const char* kind, const std::string& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(kind, 4) + data;
  out->append(body);
  // The CRC covers the four-letter type and the data, but not the length.
  PutBigEndian(out, static_cast<uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace

bool WritePNG(const std::string& path, const Pixels& pixels) {
  std::string raw;
  for (const auto& row : pixels.rows) {
    // Each scanline starts with its filter-type byte; type 0 stores the bytes unchanged.
    raw.push_back('\0');
    raw.append(row.begin(), row.end());
  }
  // compressBound gives the worst-case size, and compress2 overwrites packedSize with the real
  // one, which the resize below keeps.
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  std::string header;
  PutBigEndian(&header, static_cast<uint32_t>(pixels.width));
  PutBigEndian(&header, static_cast<uint32_t>(pixels.height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, filter 0, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", packed);
  PutChunk(&png, "IEND", "");
  std::ofstream out(path, std::ios::binary);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  // A failed open or write leaves the stream in a failed state, so the result is false.
  return static_cast<bool>(out);
}

}  // namespace bundle_images
