#pragma once

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlas_region.h"
#include "platform/graphics/geometry.h"
#include "renderer/texture_state.h"

namespace krvcore {
namespace vector {
namespace text {

// A rasterised glyph: where its image lies in an atlas, its image rectangle relative to the
// glyph origin on the baseline (points, margin included) and the atlas texture.
class TextureAtlasGlyph : public base::ReferenceCounted {
 public:
  TextureAtlasGlyph(const TextureAtlasRegion& region, const platform::Rect& bounds,
                    base::reffed_ptr<renderer::TextureState> texture)
      : region_(region), bounds_(bounds), texture_(std::move(texture)) {}

  // A loaded glyph without ink (a space), and one whose rasterising failed: both draw nothing
  // and are recognised by identity.
  static const base::reffed_ptr<TextureAtlasGlyph>& EmptyGlyph();
  static const base::reffed_ptr<TextureAtlasGlyph>& ErrorGlyph();

  const TextureAtlasRegion& region() const { return region_; }
  const platform::Rect& bounds() const { return bounds_; }
  const base::reffed_ptr<renderer::TextureState>& texture() const { return texture_; }

 protected:
  ~TextureAtlasGlyph() override = default;

 private:
  const TextureAtlasRegion region_;
  const platform::Rect bounds_;
  const base::reffed_ptr<renderer::TextureState> texture_;
};

}  // namespace text
}  // namespace vector
}  // namespace krvcore
