/*
 * Turns an alpha context into a blurred, coloured shadow image. Coverage bytes are scaled to
 * floats in 0..1 and blurred in place by three box passes in each direction. The result is then
 * multiplied by the colour's alpha and written as premultiplied ARGB words. BoxRadius sets the
 * half-width used both by the blur and by BlurReach, so the margin callers reserve matches how far
 * the blur spreads.
 */
#include "platform/graphics/shadow_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"

namespace platform {
namespace {

// Three passes of a box 2r + 1 wide spread by a variance of r (r + 1): the radius whose spread
// is nearest sigma.
int BoxRadius(double sigma) {
  // Example: sigma 2 gives sqrt(4.25) - 0.5 = 1.56, which rounds to a radius of 2. Every sigma
  // gives at least 1.
  return std::max(1, static_cast<int>(std::lround(std::sqrt(sigma * sigma + 0.25) - 0.5)));
}

}  // namespace

void BlurCoverage(std::vector<float>& values, int width, int height, double sigma) {
  if (sigma <= 0) return;
  const int radius = BoxRadius(sigma);
  std::vector<float> line;
  for (int pass = 0; pass < 3; ++pass) {
    // Each pass blurs along columns first (horizontal 0) and then along rows.
    for (int horizontal = 0; horizontal < 2; ++horizontal) {
      const int lines = horizontal ? height : width;
      const int length = horizontal ? width : height;
      line.assign(static_cast<size_t>(length), 0);
      for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& {
          return horizontal ? values[static_cast<size_t>(l) * width + i]
                            : values[static_cast<size_t>(i) * width + l];
        };
        // The line is copied out first, so the running sum reads unblurred values while results
        // are written back in place.
        for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = at(i);
        double sum = 0;
        // The window for i = 0 spans -radius..radius. Positions outside the line add nothing, so
        // coverage fades toward the edges.
        for (int i = -radius; i <= radius; ++i) {
          if (i >= 0 && i < length) sum += line[static_cast<size_t>(i)];
        }
        // This is a sliding sum: after i is written, the value leaving the window (i - radius) is
        // dropped and the one entering (i + radius + 1) is added.
        for (int i = 0; i < length; ++i) {
          at(i) = static_cast<float>(sum / (2 * radius + 1));
          const int out = i - radius;
          const int in = i + radius + 1;
          if (out >= 0) sum -= line[static_cast<size_t>(out)];
          if (in < length) sum += line[static_cast<size_t>(in)];
        }
      }
    }
  }
}

// Each of the three passes spreads by the radius, plus one pixel; for example, sigma 2 gives 3 * 2
// + 1 = 7.
int BlurReach(double sigma) { return sigma > 0 ? 3 * BoxRadius(sigma) + 1 : 0; }

std::shared_ptr<Image> ShadowImageFromCoverage(const BitmapContext& coverage, double sigma,
                                               const Color& color, double scale) {
  const int width = coverage.width();
  const int height = coverage.height();
  const auto bytes = coverage.bytes();
  std::vector<float> values(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The source is read through bytesPerRow, since context rows may be longer than width, while
      // values are packed at width.
      values[static_cast<size_t>(y) * width + x] =
          bytes[static_cast<size_t>(y) * coverage.bytesPerRow() + x] / 255.0f;
    }
  }
  BlurCoverage(values, width, height, sigma);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < values.size(); ++i) {
    // Alpha is clamped to 0..1 before it becomes a byte, and every colour channel is multiplied by
    // that same alpha, which keeps the word premultiplied.
    const double a = std::clamp(values[i] * color.alpha, 0.0, 1.0);
    const uint32_t word = (static_cast<uint32_t>(std::lround(a * 255)) << 24) |
                          (static_cast<uint32_t>(std::lround(color.red * a * 255)) << 16) |
                          (static_cast<uint32_t>(std::lround(color.green * a * 255)) << 8) |
                          static_cast<uint32_t>(std::lround(color.blue * a * 255));
    std::memcpy(&pixels[i * 4], &word, 4);
  }
  return Image::withPixels(width, height, PixelFormat::ARGB32Premultiplied, std::move(pixels),
                           scale);
}

}  // namespace platform
