/*
 * Hands out rectangles from a mutex-guarded list of mutable atlases. AllocateRegion tries the
 * existing atlases in creation order and makes a new one only when none has room and the cap is
 * not reached. The new atlas is built under a GL context taken from the pool. Clear,
 * UploadTextureAtlases and AtlasCount take the same mutex, so the list is never walked while
 * another thread changes it.
 */
#include "labels/texture_atlas_pool.h"

#include <algorithm>
#include <utility>

#include "base/internal_report.h"
#include "renderer/gl_context_pool.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace vector {

using base::MutexLock;

int32_t TextureAtlasPool::DefaultAtlasSize() {
  // With a GL limit of 4096 this gives 512; with a limit of 256 it gives 256.
  return std::min<int32_t>(renderer::GLState::GetMaxTextureSize(), 512);
}

TextureAtlasPool::TextureAtlasPool(std::string name, int32_t atlas_size, size_t max_atlases,
                                   uint32_t gl_format, uint32_t gl_type,
                                   bool has_premultiplied_alpha,
                                   std::shared_ptr<platform::RunLoop> rendering_thread,
                                   const TextureAtlasLayoutFactory* layout_factory)
    : name_(std::move(name)),
      atlas_size_(atlas_size),
      max_atlases_(max_atlases),
      gl_format_(gl_format),
      gl_type_(gl_type),
      has_premultiplied_alpha_(has_premultiplied_alpha),
      rendering_thread_(std::move(rendering_thread)),
      layout_factory_(layout_factory) {}

base::reffed_ptr<MutableTextureAtlas> TextureAtlasPool::AllocateRegion(int width, int height,
                                                                       TextureAtlasRegion* out) {
  // Refused before any atlas is asked, so that an impossible size never makes a new atlas.
  if (!TextureAtlasLayout::IsPlaceableSize(width, height)) return nullptr;
  MutexLock lock(&mutex_);
  // Checked before any atlas is tried, because an oversized atlas takes the request's own size;
  // this keeps such an atlas within the GL limit.
  if (std::max(width, height) > renderer::GLState::GetMaxTextureSize()) return nullptr;
  for (const auto& atlas : atlases_) {
    // First fit in creation order, so older atlases are filled before newer ones are used.
    if (atlas->AllocateRegion(width, height, out)) return atlas;
  }
  // Once the list holds max_atlases_, requests that fit no existing atlas are reported and refused
  // until Clear empties the list.
  if (atlases_.size() >= max_atlases_) {
    KRV_REPORT_ERROR_INTERNAL("Reached the max number of texture atlases, can not allocate more.");
    return nullptr;
  }
  // An image larger than a normal atlas gets an atlas of its own size.
  const bool oversize = std::max(width, height) > atlas_size_;
  base::reffed_ptr<MutableTextureAtlas> atlas;
  {
    // The pooled context is current only while the atlas is constructed; the region is placed
    // after the scope ends.
    renderer::GLScopedContextFromPool context;
    // A 600x20 request with atlas_size_ 512 makes a 600x20 atlas, while a 30x30 request makes a
    // 512x512 one.
    atlas = base::MakeReffed<MutableTextureAtlas>(
        name_, oversize ? width : atlas_size_, oversize ? height : atlas_size_, gl_format_,
        gl_type_, has_premultiplied_alpha_, *layout_factory_);
  }
  // An atlas that refuses even its first region is dropped without being listed, so AtlasCount
  // does not grow.
  if (!atlas->AllocateRegion(width, height, out)) return nullptr;
  atlases_.push_back(atlas);
  return atlas;
}

void TextureAtlasPool::Clear() {
  MutexLock lock(&mutex_);
  atlases_.clear();
}

void TextureAtlasPool::UploadTextureAtlases() {
  MutexLock lock(&mutex_);
  for (const auto& atlas : atlases_) atlas->UploadToGLIfNeeded();
}

size_t TextureAtlasPool::AtlasCount() {
  MutexLock lock(&mutex_);
  return atlases_.size();
}

}  // namespace vector
}  // namespace krvcore
