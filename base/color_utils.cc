#include "base/color_utils.h"

#include <cmath>

#include "base/string_printf.h"

namespace {

// A component times 255, truncated. Components are 0..1 by contract; one outside that range
// (or not a number) is held to it first, since converting an out-of-range double to an integer
// is undefined.
unsigned ComponentByte(double component) {
  if (!(component > 0)) return 0;
  if (component >= 1) return 255;
  return static_cast<unsigned>(component * 255);
}

}  // namespace

std::string KRVHexStringForColorRef(const platform::Color& color) {
  return krvcore::utils::krvutils::KRVx_StringPrintf(
      "0x%02x%02x%02x%02x", ComponentByte(color.red), ComponentByte(color.green),
      ComponentByte(color.blue), ComponentByte(color.alpha));
}

platform::Color KRVx_RTWUIColorFromRGBA(uint32_t rgba) {
  auto byte = [rgba](int shift) { return ((rgba >> shift) & 0xff) / 255.0; };
  return {byte(24), byte(16), byte(8), byte(0)};
}

namespace krvcore::utils::krvutils {

std::array<float, 4> VectorColorForUIColor(const platform::Color& color) {
  return {static_cast<float>(color.red), static_cast<float>(color.green),
          static_cast<float>(color.blue), static_cast<float>(color.alpha)};
}

}  // namespace krvcore::utils::krvutils
