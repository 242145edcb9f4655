#pragma once

#include <cstdint>
#include <string>

#include "base/engine_mutex.h"
#include "base/lru_cache.h"
#include "base/reffed_ptr.h"
#include "renderer/texture_state.h"

namespace krvcore {
namespace vector {

// A small cache of GL textures by name, shared between threads: the process-wide shared
// resources keep one of 16, every map one of 32. Every access takes the cache's mutex.
class TextureCache {
 public:
  TextureCache(uint64_t capacity, const std::string& name);
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // Empty when absent.
  base::reffed_ptr<renderer::TextureState> TextureForKey(const std::string& key);
  // The texture already cached under the key wins over the new one, which is then not stored;
  // the caller draws with what is returned.
  base::reffed_ptr<renderer::TextureState> AddTextureForKey(
      const base::reffed_ptr<renderer::TextureState>& texture, const std::string& key);

  const std::string& name() const { return cache_.name(); }
  uint64_t capacity() const { return cache_.capacity(); }
  size_t size() const;

 private:
  mutable base::KRVx_Mutex mutex_;
  utils::LRUCache<std::string, base::reffed_ptr<renderer::TextureState>> cache_;
};

}  // namespace vector
}  // namespace krvcore
