#include "renderer/sprite_icon.h"

#include <algorithm>

namespace krvcore {
namespace renderer {

SpriteIconRegion VisibleSpriteRegion(const SpriteIconRegion& region, int32_t atlas_width,
                                     int32_t atlas_height,
                                     const std::function<bool(int32_t x, int32_t y)>& visible) {
  // A clamped texture repeats its edge texels beyond the atlas, and those are inside the scan.
  const int32_t x0 = std::max(region.x - 1, 0);
  const int32_t y0 = std::max(region.y - 1, 0);
  const int32_t x1 = std::min(region.x + region.width + 1, atlas_width);
  const int32_t y1 = std::min(region.y + region.height + 1, atlas_height);
  int32_t min_x = x1;
  int32_t min_y = y1;
  int32_t max_x = x0 - 1;
  int32_t max_y = y0 - 1;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      if (!visible(x, y)) continue;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  if (max_x < min_x) return {region.x, region.y, 0, 0};
  const int32_t left = min_x - 1;
  const int32_t bottom = min_y - 1;
  const int32_t right = max_x + 2;
  const int32_t top = max_y + 2;
  // Whether a pixel on a quad's edge is drawn hangs on the rounding of its corners, which move
  // when the quad shrinks: every edge must lie where filtering reads transparent texels only.
  if (left < region.x || bottom < region.y || right > region.x + region.width ||
      top > region.y + region.height) {
    return region;
  }
  return {left, bottom, right - left, top - bottom};
}

}  // namespace renderer
}  // namespace krvcore
