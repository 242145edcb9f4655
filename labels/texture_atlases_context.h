#pragma once

#include <atomic>
#include <memory>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/icon_texture_cache.h"
#include "platform/foundation/run_loop.h"
#include "renderer/behavior.h"
#include "renderer/entity_renderer.h"

namespace krvcore {
namespace vector {

// The atlas caches of one view and the two per-frame behaviours that keep them in check: the
// clean-up runs before every other behaviour of a frame, the upload after all of them, so
// whatever was drawn into atlases meanwhile reaches GL before the frame draws.
class TextureAtlasesContext : public base::ReferenceCounted {
 public:
  static constexpr int32_t kCleanupPriority = 2147483647;
  static constexpr int32_t kUploadPriority = -2147483647 - 1;

  TextureAtlasesContext(std::shared_ptr<platform::RunLoop> rendering_thread, double screen_scale);

  // Adds both behaviours to the renderer (applied at its next frame) and remembers it.
  void AddBehaviors(renderer::EntityRenderer* renderer);
  // Removes them from the remembered renderer; the owner calls it before the renderer goes.
  void RemoveBehaviors();
  // The next clean-up empties every cache whatever its size.
  void ClearTextureCaches() { *clear_requested_ = true; }

  const base::reffed_ptr<IconTextureCache>& icon_texture_cache() const {
    return icon_texture_cache_;
  }
  double screen_scale() const { return screen_scale_; }

 protected:
  ~TextureAtlasesContext() override = default;

 private:
  base::reffed_ptr<renderer::Behavior> cleanup_behavior_;
  base::reffed_ptr<renderer::Behavior> upload_behavior_;
  base::reffed_ptr<IconTextureCache> icon_texture_cache_;
  renderer::EntityRenderer* renderer_ = nullptr;
  std::shared_ptr<std::atomic<bool>> clear_requested_ = std::make_shared<std::atomic<bool>>(false);
  const double screen_scale_;
};

}  // namespace vector
}  // namespace krvcore
