#pragma once

#include <cstdint>

namespace krvcore {
namespace vector {

// Vertices of tile groups are placed in tile units: 0 at the tile's south-west corner, 1 one tile
// width further. The world difference wraps like every 32-bit world difference, so it is taken
// unsigned and read back as signed before it becomes a float.
inline float TileUnitsFromWorld(int32_t world, int32_t origin, float tile_width) {
  const auto difference =
      static_cast<int32_t>(static_cast<uint32_t>(world) - static_cast<uint32_t>(origin));
  return static_cast<float>(difference) / tile_width;
}

// Style colours are ARGB words; vertex colours are the bytes R, G, B, A.
inline void RGBABytesFromARGB(uint32_t argb, uint8_t* out) {
  out[0] = static_cast<uint8_t>((argb >> 16) & 0xFF);
  out[1] = static_cast<uint8_t>((argb >> 8) & 0xFF);
  out[2] = static_cast<uint8_t>(argb & 0xFF);
  out[3] = static_cast<uint8_t>((argb >> 24) & 0xFF);
}

inline uint8_t AlphaOfARGB(uint32_t argb) { return static_cast<uint8_t>(argb >> 24); }

}  // namespace vector
}  // namespace krvcore
