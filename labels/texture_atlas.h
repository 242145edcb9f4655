#pragma once

#include <cstdint>
#include <string>

#include "base/engine_mutex.h"
#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlas_layout.h"
#include "labels/texture_atlas_region.h"
#include "renderer/image_data.h"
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

 protected:
  ~TextureAtlas() override = default;
  // Unit 0, no mipmaps, linear filters, clamped edges; creates and fills the GL texture now.
  void CreateTextureState(const std::string& name, base::reffed_ptr<renderer::ImageData> image);

  base::KRVx_Mutex mutex_;
  bool needs_upload_ = true;

 private:
  base::reffed_ptr<renderer::TextureState> texture_;
  const int32_t width_;
  const int32_t height_;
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
  // Widens the band of rows to upload (bottom-up rows); the caller holds out uploads.
  void MarkRegionAsChanged(const TextureAtlasRegion& region);
  void SetNeedsUpload();
  void UploadToGLIfNeeded() override;

 protected:
  ~MutableTextureAtlas() override = default;

 private:
  base::reffed_ptr<TextureAtlasLayout> layout_;
  int32_t dirty_min_row_;
  int32_t dirty_max_row_ = 0;
};

}  // namespace vector
}  // namespace krvcore
