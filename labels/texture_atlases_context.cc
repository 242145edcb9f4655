/*
 * Builds one icon texture cache and two per-frame behaviours over it, a clean-up and an upload,
 * and adds them to or removes them from one remembered renderer. ClearTextureCaches sets a shared
 * atomic flag that the clean-up reads and resets.
 */
#include "labels/texture_atlases_context.h"

#include <atomic>
#include <utility>

#include "renderer/block_based_behavior.h"

namespace krvcore {
namespace vector {

namespace {
// Identifiers under which the two behaviours are registered with the renderer.
const char kCleanupGlyphCacheID[] = "CleanupGlyphCache";
const char kUploadGlyphTextureAtlasesID[] = "UploadGlyphTextureAtlases";
}  // namespace

TextureAtlasesContext::TextureAtlasesContext(std::shared_ptr<platform::RunLoop> rendering_thread,
                                             double screen_scale)
    : icon_texture_cache_(
          base::MakeReffed<IconTextureCache>("IconTextureCache", std::move(rendering_thread))),
      screen_scale_(screen_scale) {
  // The behaviours hold the caches and the request flag, not the context: a behaviour still
  // queued in a renderer when its context goes finds nothing dangling.
  base::reffed_ptr<IconTextureCache> icons = icon_texture_cache_;
  // kCleanupPriority is the largest int32, placing this behaviour first in a frame.
  cleanup_behavior_ = base::MakeReffed<renderer::ios::BlockBasedBehavior>(
      kCleanupGlyphCacheID, kCleanupPriority, 0u,
      [icons, requested = clear_requested_](renderer::EntityRenderer*) {
        // exchange reads and resets the flag in one step, so each request forces exactly one
        // clean-up; a request set after the exchange waits for the next frame.
        const bool force = requested->exchange(false);
        icons->Cleanup(force);
        return false;
      });
  // kUploadPriority is the smallest int32, placing this behaviour last in a frame.
  upload_behavior_ = base::MakeReffed<renderer::ios::BlockBasedBehavior>(
      kUploadGlyphTextureAtlasesID, kUploadPriority, 0u, [icons](renderer::EntityRenderer*) {
        icons->UploadTextureAtlases();
        return false;
      });
}

void TextureAtlasesContext::AddBehaviors(renderer::EntityRenderer* renderer) {
  // Remembered even when null, so a later RemoveBehaviors then does nothing.
  renderer_ = renderer;
  if (renderer_ == nullptr) return;
  renderer_->AddBehavior(cleanup_behavior_);
  renderer_->AddBehavior(upload_behavior_);
}

void TextureAtlasesContext::RemoveBehaviors() {
  if (renderer_ == nullptr) return;
  renderer_->RemoveBehavior(cleanup_behavior_);
  renderer_->RemoveBehavior(upload_behavior_);
  // Forgetting the renderer makes a repeated RemoveBehaviors a no-op.
  renderer_ = nullptr;
}

}  // namespace vector
}  // namespace krvcore
