/*
 * Guards an LRU cache of textures with one mutex.
 */
#include "vector/texture_cache.h"

namespace krvcore {
namespace vector {

TextureCache::TextureCache(uint64_t capacity, const std::string& name) : cache_(capacity, name) {}

base::reffed_ptr<renderer::TextureState> TextureCache::TextureForKey(const std::string& key) {
  base::MutexLock lock(&mutex_);
  return cache_.GetValue(key);
}

base::reffed_ptr<renderer::TextureState> TextureCache::AddTextureForKey(
    const base::reffed_ptr<renderer::TextureState>& texture, const std::string& key) {
  base::MutexLock lock(&mutex_);
  // The lookup and the insert happen under a single lock, so concurrent adders of one key all
  // receive whichever texture was stored first.
  if (auto cached = cache_.GetValue(key)) return cached;
  cache_.SetValue(key, texture);
  return texture;
}

size_t TextureCache::size() const {
  base::MutexLock lock(&mutex_);
  return cache_.size();
}

}  // namespace vector
}  // namespace krvcore
