#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reffed_ptr.h"
#include "labels/generated_texture_atlas.h"
#include "labels/texture_atlas_cache.h"
#include "labels/texture_atlas_icon.h"
#include "labels/texture_atlas_layout.h"
#include "platform/foundation/run_loop.h"

namespace krvcore {
namespace vector {

// Named icons: drawn ones in the cache's own RGBA atlases, and the sprites of registered sprite
// sheets, which survive a clear.
class IconTextureCache : public TextureAtlasCache {
 public:
  static constexpr size_t kMaxAtlases = 10;
  static constexpr size_t kCleanupThreshold = 5;

  IconTextureCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread);
  IconTextureCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread,
                   int32_t atlas_size);

  // The drawn icon of that name, else the first registered sheet's sprite; null otherwise.
  base::reffed_ptr<TextureAtlasIcon> IconForName(const std::string& name);
  void AddIconsFromAtlas(const base::reffed_ptr<KRVGeneratedTextureAtlas>& atlas);
  void Clear() override;

 protected:
  ~IconTextureCache() override = default;

 private:
  IconTextureCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread,
                   int32_t atlas_size, std::unique_ptr<TextureAtlasLayoutShelfFactory> factory);

  // Held by address by the pool, so it lives as long as the cache.
  std::unique_ptr<TextureAtlasLayoutShelfFactory> layout_factory_;
  std::map<std::string, base::reffed_ptr<TextureAtlasIcon>> icons_;
  std::vector<base::reffed_ptr<KRVGeneratedTextureAtlas>> generated_atlases_;
  base::KRVx_Mutex mutex_;
};

}  // namespace vector
}  // namespace krvcore
