#pragma once

// Finding drawn things in a captured frame: the bounding box of the pixels of one colour near a
// screen point, compared channel by channel with a tolerance, so that the tests judge positions
// from pixels rather than from what the drawing code believes it drew.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

namespace krv_testing {

// The largest channel difference between a captured pixel (RGBA, red high) and a colour
// (ARGB); alpha is not compared.
inline int Difference(uint32_t rgba, uint32_t argb) {
  int most = 0;
  for (int shift : {8, 16, 24}) {
    most = std::max(most, std::abs(static_cast<int>((rgba >> shift) & 0xFF) -
                                   static_cast<int>((argb >> (shift - 8)) & 0xFF)));
  }
  return most;
}

// A box of pixels, inclusive; empty until a pixel is added.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  bool empty() const { return x1 < x0; }
  double cx() const { return (x0 + x1 + 1) / 2.0; }
  double cy() const { return (y0 + y1 + 1) / 2.0; }
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// Pixels of a colour within `radius` pixels of a screen point (in points).
inline Box BoxOf(const platform::Image& image, platform::Point p, int radius, uint32_t argb,
                 int tolerance = 12) {
  const double s = image.scale();
  const int cx = static_cast<int>(p.x * s), cy = static_cast<int>(p.y * s);
  Box box;
  for (int y = std::max(0, cy - radius); y <= std::min(image.pixelHeight() - 1, cy + radius); ++y) {
    for (int x = std::max(0, cx - radius); x <= std::min(image.pixelWidth() - 1, cx + radius);
         ++x) {
      if (Difference(image.rgbaAt(x, y), argb) <= tolerance) box.add(x, y);
    }
  }
  return box;
}

}  // namespace krv_testing
