/*
 * Keeps a least-recently-used cache under one mutex. A map finds each image together with its
 * key's position in a list, and the list orders keys from most to least recently used. Hits move a
 * key to the front, inserts push to the front, and trimming removes from the back.
 */
#include "platform/graphics/image_cache.h"

namespace platform {

ImageCache& ImageCache::shared() {
  static auto* cache = new ImageCache();  // lives for the process
  return *cache;
}

std::shared_ptr<const Image> ImageCache::imageForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = images_.find(key);
  if (found == images_.end()) return nullptr;
  // splice relinks the node without invalidating the iterator stored in the map.
  order_.splice(order_.begin(), order_, found->second.second);
  return found->second.first;
}

void ImageCache::setImage(const std::string& key, std::shared_ptr<const Image> image) {
  std::lock_guard lock(mutex_);
  auto found = images_.find(key);
  // An old entry is removed first so each key appears in the list only once; passing a null image
  // therefore just removes the key.
  if (found != images_.end()) {
    order_.erase(found->second.second);
    images_.erase(found);
  }
  if (!image) return;
  order_.push_front(key);
  images_.emplace(key, std::make_pair(std::move(image), order_.begin()));
  evictLocked();
}

void ImageCache::removeAll() {
  std::lock_guard lock(mutex_);
  images_.clear();
  order_.clear();
}

void ImageCache::setCountLimit(size_t limit) {
  std::lock_guard lock(mutex_);
  countLimit_ = limit;
  evictLocked();
}

size_t ImageCache::count() const {
  std::lock_guard lock(mutex_);
  return images_.size();
}

// The caller must already hold the mutex. Keys are dropped from the back until the count fits, so
// a limit of 0 empties the cache.
void ImageCache::evictLocked() {
  while (images_.size() > countLimit_ && !order_.empty()) {
    images_.erase(order_.back());
    order_.pop_back();
  }
}

}  // namespace platform
