/*
 * Clears the shared pool and then tells every registered listener while holding the listener lock;
 * Cleanup does this only when forced or when the pool's atlas count exceeds the threshold.
 */
#include "labels/texture_atlas_cache.h"

#include <utility>

namespace krvcore {
namespace vector {

TextureAtlasCache::TextureAtlasCache(base::reffed_ptr<TextureAtlasPool> pool,
                                     size_t cleanup_threshold)
    : pool_(std::move(pool)), cleanup_threshold_(cleanup_threshold) {}

void TextureAtlasCache::Cleanup(bool force) {
  // With a threshold of 8, eight atlases are kept and nine cause a clear.
  if (!force && pool_->AtlasCount() <= cleanup_threshold_) return;
  Clear();
}

void TextureAtlasCache::Clear() {
  pool_->Clear();
  std::lock_guard<std::mutex> lock(listeners_mutex_);
  for (Listener* listener : listeners_) listener->TextureAtlasCacheDidClear(this);
}

void TextureAtlasCache::AddListener(Listener* listener) {
  std::lock_guard<std::mutex> lock(listeners_mutex_);
  listeners_.insert(listener);
}

void TextureAtlasCache::RemoveListener(Listener* listener) {
  std::lock_guard<std::mutex> lock(listeners_mutex_);
  listeners_.erase(listener);
}

}  // namespace vector
}  // namespace krvcore
