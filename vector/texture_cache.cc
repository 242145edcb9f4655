#include "vector/texture_cache.h"

namespace krvcore::vector {

base::reffed_ptr<renderer::TextureState> TextureCache::TextureForKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = index_.find(key);
  if (found == index_.end()) return {};
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->second;
}

base::reffed_ptr<renderer::TextureState> TextureCache::AddTextureForKey(
    const base::reffed_ptr<renderer::TextureState>& texture, const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto found = index_.find(key); found != index_.end()) {
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->second;
  }
  entries_.emplace_front(key, texture);
  index_[key] = entries_.begin();
  while (entries_.size() > capacity_) {
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
  return texture;
}

size_t TextureCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace krvcore::vector
