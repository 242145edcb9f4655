#pragma once

#include <cstdint>

namespace krvcore {
namespace vector {

// Where an image sits in an atlas: a rectangle in atlas pixels (origin at the bottom-left, y
// upwards, as the atlas's bitmap draws) and the matching texture coordinates.
struct TextureAtlasRegion {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float s0 = 0;
  float t0 = 0;
  float s1 = 0;
  float t1 = 0;

  // The bitmap's top row is the texture's first row, so t is flipped against y.
  void SetTextureCoordinates(int32_t atlas_width, int32_t atlas_height) {
    const float w = static_cast<float>(atlas_width);
    const float h = static_cast<float>(atlas_height);
    s0 = static_cast<float>(x) / w;
    t0 = 1 - static_cast<float>(y + height) / h;
    s1 = static_cast<float>(x + width) / w;
    t1 = 1 - static_cast<float>(y) / h;
  }
  bool SamePlace(const TextureAtlasRegion& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

}  // namespace vector
}  // namespace krvcore
