#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/graphics/geometry.h"

// "0x" and two lower-case hex digits per component (red, green, blue, alpha), each component
// times 255 truncated to an integer: opaque red is "0xff0000ff".
std::string KRVHexStringForColorRef(const platform::Color& color);

// A colour from 0xRRGGBBAA, each byte divided by 255.
platform::Color KRVx_RTWUIColorFromRGBA(uint32_t rgba);

namespace krvcore::utils::krvutils {

// Red, green, blue and alpha as the vector drawing takes them. Platform colours are all RGB
// (a grey made with platform::Color::white has its value in all three channels), so every
// colour converts; there is no colour space here that would need the opaque-red fallback.
std::array<float, 4> VectorColorForUIColor(const platform::Color& color);

}  // namespace krvcore::utils::krvutils
