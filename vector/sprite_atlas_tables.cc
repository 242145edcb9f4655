/*
 * Holds static atlas tables for three sprite families, each at 1x, 2x and 3x. Each table is an
 * array of named rectangles in one atlas image, and Describe wraps it into a descriptor with the
 * image size, item count and array. The base family is written out item by item. Both navigation
 * families come from one macro that places a disc and a chevron for a given icon size.
 * SpriteAtlasForScale picks which of a family's three descriptors a screen scale uses.
 */
#include "vector/sprite_atlas_tables.h"

#include <iterator>

namespace krvcore {
namespace vector {
namespace {

// The rectangles are those of the images drawn by tools/bundle_images (vector_images.cc).

#define KRV_BASE_ITEM(image, name, x, y, w, h) {"KRVSprites" name, image, x, y, w, h}

// Each name is the literal "KRVSprites" joined at compile time with the short name, so the first
// entry looks up as KRVSpritesBlue_dot_off. The image argument is the same for every item of one
// array.
constexpr KRVSpriteAtlasItem kKRVSpritesTextureAtlas_1x_items[] = {
    KRV_BASE_ITEM("KRVSprites-0-1x", "Blue_dot_off", 1, 34, 32, 32),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Direction_pointer", 34, 1, 8, 6),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Gray_dot_old_location", 1, 1, 32, 32),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_a", 32, 222, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_b", 32, 191, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_c", 32, 160, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_d", 32, 129, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_e", 32, 98, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_f", 32, 67, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_g", 1, 222, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_h", 1, 191, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_i", 1, 160, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_j", 1, 129, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_blank", 1, 98, 30, 30),
    KRV_BASE_ITEM("KRVSprites-0-1x", "Measle_dot", 1, 67, 30, 30),
};

// The 2x rectangles are laid out anew, not doubled from 1x. For example, Direction_pointer sits at
// (66, 428) here but at (34, 1) at 1x, so each scale needs its own table.
constexpr KRVSpriteAtlasItem kKRVSpritesTextureAtlas_2x_items[] = {
    KRV_BASE_ITEM("KRVSprites-0-2x", "Blue_dot_off", 1, 66, 64, 64),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Direction_pointer", 66, 428, 16, 12),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Gray_dot_old_location", 1, 1, 64, 64),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_a", 66, 1, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_b", 66, 62, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_c", 66, 123, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_d", 66, 184, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_e", 66, 245, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_f", 66, 306, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_g", 66, 367, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_h", 1, 131, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_i", 1, 192, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_j", 1, 253, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_blank", 1, 314, 60, 60),
    KRV_BASE_ITEM("KRVSprites-0-2x", "Measle_dot", 1, 375, 60, 60),
};

// Every rectangle has to lie inside this atlas's 512 x 274 image. The lowest row of items starts
// at y 183 and is 90 high, ending at row 273.
constexpr KRVSpriteAtlasItem kKRVSpritesTextureAtlas_3x_items[] = {
    KRV_BASE_ITEM("KRVSprites-0-3x", "Blue_dot_off", 1, 98, 96, 96),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Direction_pointer", 462, 1, 26, 18),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Gray_dot_old_location", 1, 1, 96, 96),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_a", 98, 1, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_b", 189, 1, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_c", 280, 1, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_d", 371, 1, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_e", 98, 92, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_f", 189, 92, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_g", 280, 92, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_h", 371, 92, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_i", 98, 183, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_j", 189, 183, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_blank", 280, 183, 90, 90),
    KRV_BASE_ITEM("KRVSprites-0-3x", "Measle_dot", 371, 183, 90, 90),
};

#undef KRV_BASE_ITEM

// Navigation atlases: the disc at (1, 1) and the chevron right below it.
#define KRV_NAV_ITEMS(prefix, suffix, image, size)                             \
  {{prefix "Chevron_navigation_chevron" suffix, image, 1, (size) + 2, size, size}, \
   {prefix "Chevron_navigation_disc" suffix, image, 1, 1, size, size}}

// With size 69 the disc covers rows 1 to 69 and the chevron starts at (1, 71), leaving row 70
// empty between them. The chevron ends at row 139, inside the 142-row image described below. The
// chevron is listed first.
constexpr KRVSpriteAtlasItem kKRVNavSpritesTextureAtlas_1x_items[] =
    KRV_NAV_ITEMS("KRVNavSprites", "", "KRVNavSprites-0-1x", 69);
constexpr KRVSpriteAtlasItem kKRVNavSpritesTextureAtlas_2x_items[] =
    KRV_NAV_ITEMS("KRVNavSprites", "", "KRVNavSprites-0-2x", 138);
constexpr KRVSpriteAtlasItem kKRVNavSpritesTextureAtlas_3x_items[] =
    KRV_NAV_ITEMS("KRVNavSprites", "", "KRVNavSprites-0-3x", 207);
// The "_night" suffix keeps these names, such as
// KRVNavNightModeSpritesChevron_navigation_disc_night, distinct from the day family's.
constexpr KRVSpriteAtlasItem kKRVNavNightModeSpritesTextureAtlas_1x_items[] =
    KRV_NAV_ITEMS("KRVNavNightModeSprites", "_night", "KRVNavNightModeSprites-0-1x", 69);
constexpr KRVSpriteAtlasItem kKRVNavNightModeSpritesTextureAtlas_2x_items[] =
    KRV_NAV_ITEMS("KRVNavNightModeSprites", "_night", "KRVNavNightModeSprites-0-2x", 138);
constexpr KRVSpriteAtlasItem kKRVNavNightModeSpritesTextureAtlas_3x_items[] =
    KRV_NAV_ITEMS("KRVNavNightModeSprites", "_night", "KRVNavNightModeSprites-0-3x", 207);

#undef KRV_NAV_ITEMS

// N is deduced from the array's length, so count always matches its table and adding an item needs
// no separate count.
template <size_t N>
constexpr KRVSpriteAtlasDescriptor Describe(uint32_t width, uint32_t height,
                                            const KRVSpriteAtlasItem (&items)[N]) {
  return {width, height, N, items};
}

}  // namespace

// Width and height are the whole image in pixels, not derived from the items. At 1x the furthest
// rectangle edges reach x 62 and y 252, inside 64 x 254.
const KRVSpriteAtlasDescriptor kKRVSpritesTextureAtlas_1x =
    Describe(64, 254, kKRVSpritesTextureAtlas_1x_items);
const KRVSpriteAtlasDescriptor kKRVSpritesTextureAtlas_2x =
    Describe(128, 442, kKRVSpritesTextureAtlas_2x_items);
const KRVSpriteAtlasDescriptor kKRVSpritesTextureAtlas_3x =
    Describe(512, 274, kKRVSpritesTextureAtlas_3x_items);
const KRVSpriteAtlasDescriptor kKRVNavSpritesTextureAtlas_1x =
    Describe(128, 142, kKRVNavSpritesTextureAtlas_1x_items);
const KRVSpriteAtlasDescriptor kKRVNavSpritesTextureAtlas_2x =
    Describe(256, 280, kKRVNavSpritesTextureAtlas_2x_items);
const KRVSpriteAtlasDescriptor kKRVNavSpritesTextureAtlas_3x =
    Describe(256, 418, kKRVNavSpritesTextureAtlas_3x_items);
const KRVSpriteAtlasDescriptor kKRVNavNightModeSpritesTextureAtlas_1x =
    Describe(128, 142, kKRVNavNightModeSpritesTextureAtlas_1x_items);
const KRVSpriteAtlasDescriptor kKRVNavNightModeSpritesTextureAtlas_2x =
    Describe(256, 280, kKRVNavNightModeSpritesTextureAtlas_2x_items);
const KRVSpriteAtlasDescriptor kKRVNavNightModeSpritesTextureAtlas_3x =
    Describe(256, 418, kKRVNavNightModeSpritesTextureAtlas_3x_items);

// The tests run from the top down, so scale 2.5 gets 2x. A zero or negative scale gets 1x, and so
// does NaN, which fails both comparisons.
const KRVSpriteAtlasDescriptor& SpriteAtlasForScale(double scale,
                                                    const KRVSpriteAtlasDescriptor& atlas1x,
                                                    const KRVSpriteAtlasDescriptor& atlas2x,
                                                    const KRVSpriteAtlasDescriptor& atlas3x) {
  if (scale >= 3.0) return atlas3x;
  if (scale >= 2.0) return atlas2x;
  return atlas1x;
}

}  // namespace vector
}  // namespace krvcore
