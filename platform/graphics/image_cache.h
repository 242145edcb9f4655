#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/graphics/image.h"

namespace platform {

// A process-wide in-memory cache of images by key. It holds at most countLimit images and evicts
// the least recently used beyond that; anything may be evicted at any time, so callers redraw
// on a miss. Any thread.
class ImageCache {
 public:
  static constexpr size_t kDefaultCountLimit = 64;

  static ImageCache& shared();

  std::shared_ptr<const Image> imageForKey(const std::string& key);
  void setImage(const std::string& key, std::shared_ptr<const Image> image);
  void removeAll();
  void setCountLimit(size_t limit);
  size_t count() const;

 private:
  void evictLocked();

  mutable std::mutex mutex_;
  size_t countLimit_ = kDefaultCountLimit;
  // Most recently used first.
  std::list<std::string> order_;
  std::map<std::string, std::pair<std::shared_ptr<const Image>, std::list<std::string>::iterator>>
      images_;
};

}  // namespace platform
