#pragma once

#include <cstdint>
#include <cstdlib>

namespace platform::testing {

// Whether the pixel's straight RGBA (0xRRGGBBAA) is within the tolerance of the expected on
// every channel.
inline bool Near(uint32_t actual, uint32_t expected, int tolerance = 3) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

}  // namespace platform::testing
