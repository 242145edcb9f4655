#pragma once

#include <cstddef>
#include <mutex>
#include <set>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlas_pool.h"

namespace krvcore {
namespace vector {

// A pool that is emptied whole when it holds too many atlases; whoever drew from it hears of
// the clear and rebuilds.
class TextureAtlasCache : public base::ReferenceCounted {
 public:
  // Told on the rendering thread, during the frame's clean-up. A listener removes itself first
  // thing in its destructor and never calls back into the cache from this notification.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void TextureAtlasCacheDidClear(TextureAtlasCache* cache) = 0;
  };

  TextureAtlasCache(base::reffed_ptr<TextureAtlasPool> pool, size_t cleanup_threshold);

  // Clears the cache when forced or when the pool holds more atlases than the threshold.
  virtual void Cleanup(bool force);
  virtual void Clear();

  void AddListener(Listener* listener);
  void RemoveListener(Listener* listener);
  void UploadTextureAtlases() { pool_->UploadTextureAtlases(); }
  const base::reffed_ptr<TextureAtlasPool>& pool() const { return pool_; }

 protected:
  ~TextureAtlasCache() override = default;

 private:
  base::reffed_ptr<TextureAtlasPool> pool_;
  // Listeners come and go on the threads that make and destroy them while the rendering thread
  // notifies: the set is guarded, and the guard is held while notifying so that a listener
  // being destroyed waits until the notification has left it.
  std::mutex listeners_mutex_;
  std::set<Listener*> listeners_;
  const size_t cleanup_threshold_;
};

}  // namespace vector
}  // namespace krvcore
