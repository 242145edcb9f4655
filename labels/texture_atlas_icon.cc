/*
 * Stores an icon's size, border, region and name as given; the two constructors differ only in
 * where the texture comes from.
 */
#include "labels/texture_atlas_icon.h"

#include <utility>

namespace krvcore {
namespace vector {

// atlas_ is declared before texture_, so it has already been moved in when texture_ reads its
// texture; a null atlas gives a null texture.
TextureAtlasIcon::TextureAtlasIcon(int32_t width, int32_t height, int32_t border,
                                   const TextureAtlasRegion& region,
                                   base::reffed_ptr<MutableTextureAtlas> atlas, std::string name)
    : width_(width),
      height_(height),
      border_(border),
      region_(region),
      atlas_(std::move(atlas)),
      texture_(atlas_ ? atlas_->texture() : nullptr),
      name_(std::move(name)) {}

TextureAtlasIcon::TextureAtlasIcon(int32_t width, int32_t height, int32_t border,
                                   const TextureAtlasRegion& region,
                                   base::reffed_ptr<renderer::TextureState> texture,
                                   std::string name)
    : width_(width),
      height_(height),
      border_(border),
      region_(region),
      texture_(std::move(texture)),
      name_(std::move(name)) {}

}  // namespace vector
}  // namespace krvcore
