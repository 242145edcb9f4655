/*
 * Keeps a renderer's colour-overlay behaviour in step with an enabled flag. The renderer's create
 * and destroy callbacks supply and withdraw the renderer, camera and shared resources. Once a
 * renderer is present, updateBehaviorAnimated either retargets the existing behaviour or swaps it
 * for a new one. A mutex guards the behaviour pointer because the behaviour's completion, which
 * clears it after a fade, takes the same lock.
 */
#include "mapview/colored_overlay_entity_provider.h"

#include <utility>

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;

KRVColoredOverlayEntityProvider::KRVColoredOverlayEntityProvider(uint32_t color,
                                                                 krvcore::renderer::PassID passID,
                                                                 bool stencilCheck)
    : color_(color), passID_(passID), stencilCheck_(stencilCheck) {}

void KRVColoredOverlayEntityProvider::enableOverlay(bool enabled, bool animated) {
  // Repeating the current flag does nothing, so a running fade is neither restarted nor doubled.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  updateBehaviorAnimated(animated);
}

void KRVColoredOverlayEntityProvider::didCreateRenderer(
    krvcore::renderer::EntityRenderer& renderer, const KRVEntityProviderResources& resources,
    reffed_ptr<krvcore::vector::Camera> camera) {
  renderer_ = &renderer;
  behaviorCamera_ = std::move(camera);
  sharedResources_ = resources.sharedResources();
  // Not animated: an overlay enabled before the renderer existed shows at full strength at once.
  updateBehaviorAnimated(false);
}

// The behaviour leaves the renderer too: a provider taken off a map whose renderer lives on
// (indoor maps switched off) must not leave the map dimmed.
void KRVColoredOverlayEntityProvider::willDestroyRenderer(
    krvcore::renderer::EntityRenderer& renderer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (coloredOverlayBehavior_) renderer.RemoveBehavior(coloredOverlayBehavior_);
    coloredOverlayBehavior_ = nullptr;
  }
  renderer_ = nullptr;
  sharedResources_.reset();
  behaviorCamera_ = nullptr;
}

reffed_ptr<ColoredOverlayBehavior> KRVColoredOverlayEntityProvider::coloredOverlayBehavior() {
  std::lock_guard<std::mutex> lock(mutex_);
  return coloredOverlayBehavior_;
}

void KRVColoredOverlayEntityProvider::updateBehaviorAnimated(bool animated) {
  // Without a renderer only enabled_ is kept; didCreateRenderer applies it later.
  if (renderer_ == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (coloredOverlayBehavior_) {
    if (animated) {
      // An existing behaviour is retargeted in place, so a fade reverses from the factor already
      // reached instead of starting over.
      auto& target = coloredOverlayBehavior_->targetState();
      target.Set(enabled_, nullptr);
      if (auto* renderer = coloredOverlayBehavior_->renderer()) {
        target.UpdateRendererValue(renderer);
      }
      return;
    }
    // Without animation the old behaviour goes at once, and a fresh one replaces it only if
    // enabled.
    renderer_->RemoveBehavior(coloredOverlayBehavior_);
    coloredOverlayBehavior_ = nullptr;
  }
  if (!enabled_) return;
  // The behaviour outlives neither the provider's interest nor the provider: the completion
  // drops the provider's reference only while that is still this behaviour.
  std::weak_ptr<KRVColoredOverlayEntityProvider> weak = weak_from_this();
  // The holder is filled after the behaviour is made, since the completion must go into the
  // constructor before that address exists.
  auto holder = std::make_shared<ColoredOverlayBehavior*>(nullptr);
  auto completion = [weak, holder] {
    auto provider = weak.lock();
    if (!provider) return;
    std::lock_guard<std::mutex> lock(provider->mutex_);
    if (provider->coloredOverlayBehavior_.get() == *holder) {
      provider->coloredOverlayBehavior_ = nullptr;
    }
  };
  reffed_ptr<krvcore::renderer::BlendState> blend =
      sharedResources_ ? sharedResources_->basicBlend() : nullptr;
  // An animated behaviour starts at factor 0 and fades in; a plain one starts at 1.
  auto behavior = MakeReffed<ColoredOverlayBehavior>(
      passID_, behaviorCamera_, std::move(blend), stencilCheck_, color_, !animated,
      animated ? 0.0f : 1.0f, renderer_, std::move(completion));
  *holder = behavior.get();
  coloredOverlayBehavior_ = behavior;
  renderer_->AddBehavior(behavior);
}
