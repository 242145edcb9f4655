#pragma once

// Reading label pixels back (included by tests only): frames drawn into a square BGRA snapshot
// whose rows count from the bottom, as GL's do.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace label_pixels_test {

// The pixel at (x, y) counted from the centre of a size x size snapshot, y upward, as R, G, B, A.
inline std::array<int, 4> PixelFromCentre(const std::vector<uint8_t>& pixels, int size, int x,
                                          int y) {
  const size_t i = (static_cast<size_t>(y + size / 2) * size + (x + size / 2)) * 4;
  return {pixels[i + 2], pixels[i + 1], pixels[i], pixels[i + 3]};
}

inline bool Near(std::array<int, 4> a, std::array<int, 4> b, int tolerance = 2) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

}  // namespace label_pixels_test
