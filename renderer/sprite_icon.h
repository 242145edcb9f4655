#pragma once

#include <cstdint>
#include <functional>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"

namespace krvcore {
namespace renderer {

class TextureState;

// A rectangle of an atlas in pixels: the whole place an icon takes, border included.
struct SpriteIconRegion {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The part of `region` that a sprite of it needs to draw, in the same bottom-up atlas pixels:
// the bounds of the visible texels of the region and of the ring of texels just outside it
// (which linear filtering at the region's edge reads too), grown by one texel. When that reaches
// beyond the region on any side, the whole region. `visible` is asked only about texels inside
// the atlas. An empty result (no visible texel) has the region's origin and no size.
SpriteIconRegion VisibleSpriteRegion(const SpriteIconRegion& region, int32_t atlas_width,
                                     int32_t atlas_height,
                                     const std::function<bool(int32_t x, int32_t y)>& visible);

// The texture coordinates of an icon's place, from (ua, va) to (ub, vb).
struct SpriteTextureRect {
  float ua = 0;
  float va = 0;
  float ub = 0;
  float vb = 0;
};

// What sprites need of an icon placed in a texture atlas. The atlases and their icons belong to
// the labels, which build on the renderer; their icons implement this.
class SpriteIcon : public base::ReferenceCounted {
 public:
  // The image's own size, and the transparent pixels around it inside its place.
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual int32_t border() const = 0;
  virtual SpriteIconRegion sprite_region() const = 0;
  virtual SpriteTextureRect sprite_texture_rect() const = 0;
  // The part of the region a sprite needs to draw: its visible texels and a ring of transparent
  // ones around them, within the region. Every pixel of the full quad outside it filters
  // transparent texels only, so drawing just this part gives the same pixels for fewer
  // fragments. The whole region unless the icon knows better.
  virtual SpriteIconRegion drawn_region() const { return sprite_region(); }
  // The atlas texture; sprites of one texture batch into one draw.
  virtual const base::reffed_ptr<TextureState>& texture() const = 0;

 protected:
  ~SpriteIcon() override = default;
};

}  // namespace renderer
}  // namespace krvcore
