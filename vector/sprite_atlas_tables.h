#pragma once

#include <cstdint>

namespace krvcore {
namespace vector {

// One sprite of a prebuilt atlas image: its lookup name, the atlas PNG it is cut from (without
// extension, in the core resource bundle) and its rectangle in that image, in pixels from the
// image's top-left corner.
struct KRVSpriteAtlasItem {
  const char* name;
  const char* image;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// The static description of one prebuilt atlas image at one screen scale.
struct KRVSpriteAtlasDescriptor {
  uint32_t width;
  uint32_t height;
  uint64_t count;
  const KRVSpriteAtlasItem* items;
};

// Three families, each at 1x, 2x and 3x; every scale of a family lists the same sprites in the
// same order and only the rectangles differ.
extern const KRVSpriteAtlasDescriptor kKRVSpritesTextureAtlas_1x;
extern const KRVSpriteAtlasDescriptor kKRVSpritesTextureAtlas_2x;
extern const KRVSpriteAtlasDescriptor kKRVSpritesTextureAtlas_3x;
extern const KRVSpriteAtlasDescriptor kKRVNavSpritesTextureAtlas_1x;
extern const KRVSpriteAtlasDescriptor kKRVNavSpritesTextureAtlas_2x;
extern const KRVSpriteAtlasDescriptor kKRVNavSpritesTextureAtlas_3x;
extern const KRVSpriteAtlasDescriptor kKRVNavNightModeSpritesTextureAtlas_1x;
extern const KRVSpriteAtlasDescriptor kKRVNavNightModeSpritesTextureAtlas_2x;
extern const KRVSpriteAtlasDescriptor kKRVNavNightModeSpritesTextureAtlas_3x;

// The descriptor of a family for a screen scale: 3x from 3.0, 2x from 2.0, else 1x.
const KRVSpriteAtlasDescriptor& SpriteAtlasForScale(double scale,
                                                    const KRVSpriteAtlasDescriptor& atlas1x,
                                                    const KRVSpriteAtlasDescriptor& atlas2x,
                                                    const KRVSpriteAtlasDescriptor& atlas3x);

}  // namespace vector
}  // namespace krvcore
