#pragma once

#include <cstdint>
#include <string>

#include "base/reffed_ptr.h"
#include "labels/texture_atlas.h"
#include "labels/texture_atlas_region.h"
#include "renderer/sprite_icon.h"
#include "renderer/texture_state.h"

namespace krvcore {
namespace vector {

// An image placed in an atlas: its own size, the transparent border around it inside its
// region, and the atlas texture. Sprites draw it.
class TextureAtlasIcon : public renderer::SpriteIcon {
 public:
  // In a mutable atlas (kept alive by the icon); the texture is the atlas's.
  TextureAtlasIcon(int32_t width, int32_t height, int32_t border, const TextureAtlasRegion& region,
                   base::reffed_ptr<MutableTextureAtlas> atlas, std::string name);
  // In a generated sprite sheet: the texture alone.
  TextureAtlasIcon(int32_t width, int32_t height, int32_t border, const TextureAtlasRegion& region,
                   base::reffed_ptr<renderer::TextureState> texture, std::string name);

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  int32_t border() const override { return border_; }
  renderer::SpriteIconRegion sprite_region() const override {
    return {region_.x, region_.y, region_.width, region_.height};
  }
  renderer::SpriteTextureRect sprite_texture_rect() const override {
    return {region_.s0, region_.t0, region_.s1, region_.t1};
  }
  const base::reffed_ptr<renderer::TextureState>& texture() const override { return texture_; }

  const TextureAtlasRegion& region() const { return region_; }
  const base::reffed_ptr<MutableTextureAtlas>& atlas() const { return atlas_; }
  const std::string& name() const { return name_; }

 protected:
  ~TextureAtlasIcon() override = default;

 private:
  const int32_t width_;
  const int32_t height_;
  const int32_t border_;
  const TextureAtlasRegion region_;
  const base::reffed_ptr<MutableTextureAtlas> atlas_;
  const base::reffed_ptr<renderer::TextureState> texture_;
  const std::string name_;
};

}  // namespace vector
}  // namespace krvcore
