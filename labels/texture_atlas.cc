#include "labels/texture_atlas.h"

#include <algorithm>

#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

using base::MutexLock;

void TextureAtlas::UploadToGLIfNeeded() {
  MutexLock lock(&mutex_);
  if (!needs_upload_) return;
  if (texture_) texture_->UploadImageData();
  needs_upload_ = false;
}

void TextureAtlas::CreateTextureState(const std::string& name,
                                      base::reffed_ptr<renderer::ImageData> image) {
  texture_ = base::MakeReffed<renderer::TextureState>(
      std::move(image), renderer::TextureState::kTextureUnit0, false, GL_LINEAR, GL_LINEAR,
      GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  texture_->set_name(name);
}

MutableTextureAtlas::MutableTextureAtlas(const std::string& name, int32_t width, int32_t height,
                                         uint32_t gl_format, uint32_t gl_type,
                                         bool has_premultiplied_alpha,
                                         const TextureAtlasLayoutFactory& factory)
    : TextureAtlas(width, height), layout_(factory.Create(width, height)), dirty_min_row_(height) {
  CreateTextureState(name, base::MakeReffed<renderer::MutableImageData>(
                               width, height, gl_format, gl_type, has_premultiplied_alpha,
                               has_premultiplied_alpha));
}

bool MutableTextureAtlas::AllocateRegion(int width, int height, TextureAtlasRegion* out) {
  MutexLock lock(&mutex_);
  return layout_->AllocateRegion(width, height, out);
}

void MutableTextureAtlas::ReleaseRegion(const TextureAtlasRegion& region) {
  MutexLock lock(&mutex_);
  layout_->ReleaseRegion(region);
}

size_t MutableTextureAtlas::AllocatedRegionsCount() {
  MutexLock lock(&mutex_);
  return layout_->AllocatedRegionsCount();
}

void MutableTextureAtlas::MarkRegionAsChanged(const TextureAtlasRegion& region) {
  dirty_min_row_ = std::min(dirty_min_row_, region.y);
  dirty_max_row_ = std::max(dirty_max_row_, region.y + region.height);
}

void MutableTextureAtlas::SetNeedsUpload() {
  MutexLock lock(&mutex_);
  needs_upload_ = true;
}

// Only the band of rows drawn since the last upload goes to GL; GL rows count from the top.
void MutableTextureAtlas::UploadToGLIfNeeded() {
  MutexLock lock(&mutex_);
  if (!needs_upload_ || !texture()) return;
  if (dirty_max_row_ <= dirty_min_row_) {
    texture()->UploadImageData();
  } else {
    texture()->UploadSubImageData(height() - dirty_max_row_, dirty_max_row_ - dirty_min_row_);
    dirty_min_row_ = height();
    dirty_max_row_ = 0;
  }
  needs_upload_ = false;
}

}  // namespace vector
}  // namespace krvcore
