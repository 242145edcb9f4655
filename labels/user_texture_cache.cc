/*
 * Places images supplied at run time into regions of pooled texture atlases, keeping one counted
 * icon per image pointer in icons_. IconForRef looks up or allocates under mutex_ and draws the
 * image outside the lock. FindIconForRef and ClearRef only look up or drop entries, and Cleanup
 * and Clear retire unheld icons. Retired icons are destroyed after the mutex is released, so each
 * icon's destructor clears and frees its atlas region outside the lock. An icon counts as alive
 * only while something besides the map holds it.
 */
#include "labels/user_texture_cache.h"

#include <utility>

#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

using base::MutexLock;

// The region must be the image size plus kBorder on each side; for example, a 30 x 20 image gets
// 34 x 24.
UserTextureCache::UserIcon::UserIcon(std::shared_ptr<const platform::Image> image,
                                     const TextureAtlasRegion& region,
                                     base::reffed_ptr<MutableTextureAtlas> atlas,
                                     const std::string& name)
    : TextureAtlasIcon(image->pixelWidth(), image->pixelHeight(), kBorder, region, std::move(atlas),
                       name),
      image_(std::move(image)) {}

// A second call returns false without drawing. The visible region is computed before drawn_mutex_
// is taken, so the lock covers only the store.
bool UserTextureCache::UserIcon::write_to_atlas() {
  if (written_) return false;
  const TextureAtlasRegion& region = this->region();
  atlas()->DrawImageInRegion(*image_, region, kBorder, width(), height());
  written_ = true;
  const renderer::SpriteIconRegion drawn = atlas()->VisibleRegion(region);
  MutexLock lock(&drawn_mutex_);
  drawn_region_ = drawn;
  return true;
}

renderer::SpriteIconRegion UserTextureCache::UserIcon::drawn_region() const {
  MutexLock lock(&drawn_mutex_);
  // Until write_to_atlas stores a region, callers get the whole sprite region.
  return drawn_region_ ? *drawn_region_ : sprite_region();
}

// This runs when the last reference goes: the pixels are cleared, then the region is returned for
// reuse.
UserTextureCache::UserIcon::~UserIcon() {
  const TextureAtlasRegion& region = this->region();
  atlas()->ClearRegion(region);
  atlas()->ReleaseRegion(region);
}

size_t UserTextureCache::MaxAtlasesForScreenScale(double screen_scale) {
  // Scales up to 2.0 get 25 atlases and larger scales get 50; for example, 3.0 gives 50.
  return screen_scale <= 2.0 ? 25 : 50;
}

size_t UserTextureCache::CleanupThresholdForScreenScale(double screen_scale) {
  // The clean-up threshold given to TextureAtlasCache is 15 at scales up to 2.0, otherwise 30.
  return screen_scale <= 2.0 ? 15 : 30;
}

UserTextureCache::UserTextureCache(const std::string& name,
                                   std::shared_ptr<platform::RunLoop> rendering_thread,
                                   double screen_scale)
    : UserTextureCache(name, std::move(rendering_thread), screen_scale,
                       std::make_unique<TextureAtlasLayoutGuillotineFactory>()) {}

// The base is built before the members, so factory.get() is read for the pool before
// layout_factory_ takes ownership of the factory.
UserTextureCache::UserTextureCache(const std::string& name,
                                   std::shared_ptr<platform::RunLoop> rendering_thread,
                                   double screen_scale,
                                   std::unique_ptr<TextureAtlasLayoutGuillotineFactory> factory)
    : TextureAtlasCache(
          base::MakeReffed<TextureAtlasPool>(
              name, TextureAtlasPool::DefaultAtlasSize(), MaxAtlasesForScreenScale(screen_scale),
              GL_RGBA, GL_UNSIGNED_BYTE, true, std::move(rendering_thread), factory.get()),
          CleanupThresholdForScreenScale(screen_scale)),
      layout_factory_(std::move(factory)) {}

UserTextureCache::~UserTextureCache() { Clear(); }

void UserTextureCache::RetireUnheldLocked(std::vector<base::reffed_ptr<UserIcon>>* retired) {
  for (auto it = icons_.begin(); it != icons_.end();) {
    // A unique reference means the map is the only holder, so nobody can be using the icon.
    if (it->second->RefIsUnique()) {
      retired->push_back(std::move(it->second));
      it = icons_.erase(it);
    } else {
      ++it;
    }
  }
}

base::reffed_ptr<UserTextureCache::UserIcon> UserTextureCache::IconForRef(
    const std::shared_ptr<const platform::Image>& image, const std::string& name) {
  if (!image) return nullptr;
  base::reffed_ptr<UserIcon> retired;
  base::reffed_ptr<UserIcon> icon;
  {
    MutexLock lock(&mutex_);
    auto it = icons_.find(image.get());
    if (it != icons_.end()) {
      // Another holder exists, so the same icon is shared.
      if (!it->second->RefIsUnique()) return it->second;
      // Nobody holds it any more: it goes, and the image is drawn afresh.
      retired = std::move(it->second);
      icons_.erase(it);
    }
    TextureAtlasRegion region;
    base::reffed_ptr<MutableTextureAtlas> atlas = pool()->AllocateRegion(
        image->pixelWidth() + 2 * kBorder, image->pixelHeight() + 2 * kBorder, &region);
    // With no room, the image is left without an entry. A retired icon is still released when the
    // function returns.
    if (!atlas) return nullptr;
    icon = base::MakeReffed<UserIcon>(image, region, std::move(atlas), name);
    // The entry is stored before drawing, so a concurrent caller may get the icon undrawn;
    // drawn_region covers that by returning the whole region.
    icons_.emplace(image.get(), icon);
  }
  icon->write_to_atlas();
  return icon;
}

base::reffed_ptr<UserTextureCache::UserIcon> UserTextureCache::FindIconForRef(
    const platform::Image* image) {
  MutexLock lock(&mutex_);
  auto it = icons_.find(image);
  // An unheld icon is reported as absent but left in the map for Cleanup or IconForRef to retire.
  if (it == icons_.end() || it->second->RefIsUnique()) return nullptr;
  return it->second;
}

void UserTextureCache::ClearRef(const platform::Image* image, const UserIcon* icon) {
  base::reffed_ptr<UserIcon> retired;
  MutexLock lock(&mutex_);
  auto it = icons_.find(image);
  // A later icon stored for the same image is left alone.
  if (it == icons_.end() || it->second.get() != icon) return;
  retired = std::move(it->second);
  icons_.erase(it);
  // `retired` is declared before the lock, so it is released after the unlock.
}

void UserTextureCache::Cleanup(bool force) {
  std::vector<base::reffed_ptr<UserIcon>> retired;
  {
    MutexLock lock(&mutex_);
    RetireUnheldLocked(&retired);
  }
  // Retired icons free their regions before the base clean-up runs.
  retired.clear();
  TextureAtlasCache::Cleanup(force);
}

void UserTextureCache::Clear() {
  // The atlases are dropped first; the map is then swapped out and destroyed after the unlock.
  TextureAtlasCache::Clear();
  std::map<const platform::Image*, base::reffed_ptr<UserIcon>> forgotten;
  {
    MutexLock lock(&mutex_);
    forgotten.swap(icons_);
  }
}

size_t UserTextureCache::IconCount() {
  MutexLock lock(&mutex_);
  return icons_.size();
}

}  // namespace vector
}  // namespace krvcore
