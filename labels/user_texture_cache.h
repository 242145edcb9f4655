#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlas_cache.h"
#include "labels/texture_atlas_icon.h"
#include "labels/texture_atlas_layout.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"

namespace krvcore {
namespace vector {

// Images supplied by the application, one atlas region per distinct image (told apart by
// identity), handed out as counted icons that give their region back once nobody holds them.
//
// The map keeps its own reference to every icon it names. Holders come and go on any thread,
// and an icon whose count reached zero must never be found again: so an icon is retired only
// under the map's mutex, when the map's reference has become the only one (nobody else can
// then take a new one), at the next request for its image or at the next clean-up.
class UserTextureCache : public TextureAtlasCache {
 public:
  static constexpr int32_t kBorder = 2;

  // An image placed in one of the cache's atlases.
  class UserIcon : public TextureAtlasIcon {
   public:
    UserIcon(std::shared_ptr<const platform::Image> image, const TextureAtlasRegion& region,
             base::reffed_ptr<MutableTextureAtlas> atlas, const std::string& name);
    // Draws the image into its region once; false when it was drawn already.
    bool write_to_atlas();
    const std::shared_ptr<const platform::Image>& image() const { return image_; }
    // The whole region until the image is drawn; then the part of it the drawing made visible.
    renderer::SpriteIconRegion drawn_region() const override;

   protected:
    // Clears the region and gives it back to its atlas.
    ~UserIcon() override;

   private:
    bool written_ = false;
    const std::shared_ptr<const platform::Image> image_;
    // Read by sprites on the rendering thread while another thread may still be drawing.
    mutable base::KRVx_Mutex drawn_mutex_;
    std::optional<renderer::SpriteIconRegion> drawn_region_;
  };

  UserTextureCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread,
                   double screen_scale);

  static size_t MaxAtlasesForScreenScale(double screen_scale);
  static size_t CleanupThresholdForScreenScale(double screen_scale);

  // The icon of the image, made and drawn when there is none alive; null for a null image or
  // when the pool has no room.
  base::reffed_ptr<UserIcon> IconForRef(const std::shared_ptr<const platform::Image>& image,
                                        const std::string& name);
  // The living icon of the image, never made; null otherwise.
  base::reffed_ptr<UserIcon> FindIconForRef(const platform::Image* image);
  // Forgets the image's entry when it still names this icon.
  void ClearRef(const platform::Image* image, const UserIcon* icon);
  // Retires the icons nobody holds, then clears when forced or over the threshold.
  void Cleanup(bool force) override;
  // Drops every atlas and forgets every icon; icons still held keep drawing from their old
  // atlas until released.
  void Clear() override;
  size_t IconCount();

 protected:
  ~UserTextureCache() override;

 private:
  UserTextureCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread,
                   double screen_scale,
                   std::unique_ptr<TextureAtlasLayoutGuillotineFactory> factory);
  // Moves the icons only the map holds into `retired`, to be released outside the mutex.
  void RetireUnheldLocked(std::vector<base::reffed_ptr<UserIcon>>* retired);

  std::unique_ptr<TextureAtlasLayoutGuillotineFactory> layout_factory_;
  std::map<const platform::Image*, base::reffed_ptr<UserIcon>> icons_;
  base::KRVx_Mutex mutex_;
};

}  // namespace vector
}  // namespace krvcore
