#include "labels/texture_atlases_context.h"

#include <atomic>
#include <utility>
#include <vector>

#include "renderer/block_based_behavior.h"

namespace krvcore {
namespace vector {

namespace {
const char kCleanupGlyphCacheID[] = "CleanupGlyphCache";
const char kUploadGlyphTextureAtlasesID[] = "UploadGlyphTextureAtlases";
}  // namespace

TextureAtlasesContext::TextureAtlasesContext(std::shared_ptr<platform::RunLoop> rendering_thread,
                                             double screen_scale)
    : glyph_cache_(
          base::MakeReffed<text::GlyphCache>("GlyphCache", rendering_thread, screen_scale)),
      icon_texture_cache_(base::MakeReffed<IconTextureCache>("IconTextureCache", rendering_thread)),
      user_texture_cache_(base::MakeReffed<UserTextureCache>(
          "UserTextureCache", std::move(rendering_thread), screen_scale)),
      screen_scale_(screen_scale) {
  // The behaviours hold the caches and the request flag, not the context: a behaviour still
  // queued in a renderer when its context goes finds nothing dangling.
  const std::vector<base::reffed_ptr<TextureAtlasCache>> caches = {
      glyph_cache_, icon_texture_cache_, user_texture_cache_};
  cleanup_behavior_ = base::MakeReffed<renderer::ios::BlockBasedBehavior>(
      kCleanupGlyphCacheID, kCleanupPriority, 0u,
      [caches, requested = clear_requested_](renderer::EntityRenderer*) {
        const bool force = requested->exchange(false);
        for (const auto& cache : caches) cache->Cleanup(force);
        return false;
      });
  upload_behavior_ = base::MakeReffed<renderer::ios::BlockBasedBehavior>(
      kUploadGlyphTextureAtlasesID, kUploadPriority, 0u, [caches](renderer::EntityRenderer*) {
        for (const auto& cache : caches) cache->UploadTextureAtlases();
        return false;
      });
}

void TextureAtlasesContext::AddBehaviors(renderer::EntityRenderer* renderer) {
  renderer_ = renderer;
  if (renderer_ == nullptr) return;
  renderer_->AddBehavior(cleanup_behavior_);
  renderer_->AddBehavior(upload_behavior_);
}

void TextureAtlasesContext::RemoveBehaviors() {
  if (renderer_ == nullptr) return;
  renderer_->RemoveBehavior(cleanup_behavior_);
  renderer_->RemoveBehavior(upload_behavior_);
  renderer_ = nullptr;
}

}  // namespace vector
}  // namespace krvcore
