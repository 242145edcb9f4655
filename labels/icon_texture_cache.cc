/*
 * Caches named icons on top of TextureAtlasCache. Every constructor chains to the private one,
 * which builds an RGBA pool around a shelf layout factory that the cache owns. A lookup checks the
 * drawn icons first and then the registered sprite sheets in the order they were added. Clear
 * empties the drawn icons and the base cache, but keeps the sheets.
 */
#include "labels/icon_texture_cache.h"

#include <utility>

#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

using base::MutexLock;

IconTextureCache::IconTextureCache(const std::string& name,
                                   std::shared_ptr<platform::RunLoop> rendering_thread)
    : IconTextureCache(name, std::move(rendering_thread), TextureAtlasPool::DefaultAtlasSize()) {}

IconTextureCache::IconTextureCache(const std::string& name,
                                   std::shared_ptr<platform::RunLoop> rendering_thread,
                                   int32_t atlas_size)
    : IconTextureCache(name, std::move(rendering_thread), atlas_size,
                       std::make_unique<TextureAtlasLayoutShelfFactory>()) {}

// The pool gets factory.get() before the unique_ptr moves into layout_factory_; the move keeps the
// same object, so the address the pool holds stays valid.
IconTextureCache::IconTextureCache(const std::string& name,
                                   std::shared_ptr<platform::RunLoop> rendering_thread,
                                   int32_t atlas_size,
                                   std::unique_ptr<TextureAtlasLayoutShelfFactory> factory)
    : TextureAtlasCache(base::MakeReffed<TextureAtlasPool>(name, atlas_size, kMaxAtlases, GL_RGBA,
                                                           GL_UNSIGNED_BYTE, true,
                                                           std::move(rendering_thread),
                                                           factory.get()),
                        kCleanupThreshold),
      layout_factory_(std::move(factory)) {}

base::reffed_ptr<TextureAtlasIcon> IconTextureCache::IconForName(const std::string& name) {
  MutexLock lock(&mutex_);
  // A drawn icon takes precedence over any sheet sprite with the same name.
  if (auto it = icons_.find(name); it != icons_.end()) return it->second;
  // Sheets are searched in the order they were added, and the first one with the name answers.
  for (const auto& atlas : generated_atlases_) {
    if (auto icon = atlas->IconForName(name)) return icon;
  }
  return nullptr;
}

void IconTextureCache::AddIconsFromAtlas(const base::reffed_ptr<KRVGeneratedTextureAtlas>& atlas) {
  // A null atlas is ignored. Adding the same atlas twice is not detected, so it is searched twice.
  if (!atlas) return;
  MutexLock lock(&mutex_);
  generated_atlases_.push_back(atlas);
}

void IconTextureCache::Clear() {
  MutexLock lock(&mutex_);
  icons_.clear();
  // generated_atlases_ is left alone, so sprite-sheet icons still resolve after a clear.
  TextureAtlasCache::Clear();
}

}  // namespace vector
}  // namespace krvcore
