#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/engine_mutex.h"
#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlas_layout.h"
#include "labels/texture_atlas_region.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/geometry.h"
#include "renderer/image_data.h"
#include "renderer/sprite_icon.h"
#include "renderer/texture_state.h"

namespace krvcore {
namespace vector {

// One GL texture holding many small images.
class TextureAtlas : public base::ReferenceCounted {
 public:
  TextureAtlas(int32_t width, int32_t height) : width_(width), height_(height) {}

  // On the rendering thread with its context current.
  virtual void UploadToGLIfNeeded();

  const base::reffed_ptr<renderer::TextureState>& texture() const { return texture_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Takes or drops the atlas's one use of its texture; a second take, or a drop without a
  // take, does nothing.
  void UsingRef();
  void UsingUnref();
  bool in_use();

 protected:
  ~TextureAtlas() override = default;
  // Unit 0, no mipmaps, linear filters, clamped edges; creates and fills the GL texture now.
  void CreateTextureState(const std::string& name, base::reffed_ptr<renderer::ImageData> image);

  base::KRVx_Mutex mutex_;
  bool needs_upload_ = true;

 private:
  base::reffed_ptr<renderer::TextureState> texture_;
  bool in_use_ = false;
  const int32_t width_;
  const int32_t height_;
};

// What a drawing block of a mutable atlas draws into: the atlas image itself, top row first in
// memory. Colour atlases come with a Cairo context over those pixels (top-down coordinates: map
// bottom-up regions through `CairoRect`); alpha-only atlases are written byte by byte.
struct TextureAtlasCanvas {
  platform::BitmapContext* context = nullptr;
  uint8_t* pixels = nullptr;
  size_t bytes_per_row = 0;
  int32_t width = 0;
  int32_t height = 0;

  // A bottom-up rectangle of the atlas in the context's top-down coordinates.
  platform::Rect CairoRect(const platform::Rect& bottom_up) const {
    return platform::Rect(bottom_up.minX(), height - bottom_up.maxY(), bottom_up.size.width,
                          bottom_up.size.height);
  }
  // The first byte of the bottom-up row `y` (row 0 is the last in memory).
  uint8_t* Row(int32_t y) const {
    return pixels + static_cast<size_t>(height - 1 - y) * bytes_per_row;
  }
};

// An atlas whose regions are handed out by a layout and drawn on the CPU; drawn rows reach GL
// at the next upload.
class MutableTextureAtlas : public TextureAtlas {
 public:
  MutableTextureAtlas(const std::string& name, int32_t width, int32_t height, uint32_t gl_format,
                      uint32_t gl_type, bool has_premultiplied_alpha,
                      const TextureAtlasLayoutFactory& factory);

  bool AllocateRegion(int width, int height, TextureAtlasRegion* out);
  void ReleaseRegion(const TextureAtlasRegion& region);
  size_t AllocatedRegionsCount();
  // Runs the block under the atlas lock over the atlas image; the block answers the rectangle
  // it changed (bottom-up), whose rows go to GL at the next upload. The block must not call
  // back into this atlas.
  void UseCGContext(const std::function<platform::Rect(TextureAtlasCanvas&)>& block);
  // Draws the image into width x height pixels `border` inside the region, and marks the whole
  // region, border included, for upload.
  void DrawImageInRegion(const platform::Image& image, const TextureAtlasRegion& region,
                         int32_t border, int32_t width, int32_t height);
  // The part of the region a sprite needs to draw, as the atlas's pixels now stand (see
  // renderer::VisibleSpriteRegion): a texel with any non-zero byte is visible.
  renderer::SpriteIconRegion VisibleRegion(const TextureAtlasRegion& region);
  // Clears the region to transparent and marks it for upload.
  void ClearRegion(const TextureAtlasRegion& region);
  // Widens the band of rows to upload (bottom-up rows); the caller holds out uploads.
  void MarkRegionAsChanged(const platform::Rect& rect);
  void SetNeedsUpload();
  void UploadToGLIfNeeded() override;

 protected:
  ~MutableTextureAtlas() override = default;

 private:
  void SwapRedBlue(int32_t first_gl_row, int32_t count);

  base::reffed_ptr<TextureAtlasLayout> layout_;
  base::reffed_ptr<renderer::MutableImageData> image_;
  std::unique_ptr<platform::BitmapContext> context_;
  int32_t dirty_min_row_;
  int32_t dirty_max_row_ = 0;
};

}  // namespace vector
}  // namespace krvcore
