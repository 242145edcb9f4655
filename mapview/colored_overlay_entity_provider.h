#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "base/reffed_ptr.h"
#include "mapview/colored_overlay_behavior.h"
#include "mapview/entity_provider.h"
#include "mapview/vector_map_resources.h"
#include "renderer/render_pass.h"

// Dims the map with one colour in one pass, optionally sparing the pixels whose stencil bit 0
// is set (the indoor building in view), fading in and out. Main thread.
class KRVColoredOverlayEntityProvider
    : public KRVEntityProvider,
      public std::enable_shared_from_this<KRVColoredOverlayEntityProvider> {
 public:
  // `color` is ARGB, alpha in the top byte.
  KRVColoredOverlayEntityProvider(uint32_t color, krvcore::renderer::PassID passID,
                                  bool stencilCheck);

  void enableOverlay(bool enabled, bool animated);
  bool isEnabled() const { return enabled_; }

  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override;
  void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) override;

  // The behaviour drawing the overlay: present while enabled or fading out.
  krvcore::base::reffed_ptr<ColoredOverlayBehavior> coloredOverlayBehavior();

 private:
  void updateBehaviorAnimated(bool animated);

  const uint32_t color_;
  const krvcore::renderer::PassID passID_;
  const bool stencilCheck_;
  bool enabled_ = false;
  krvcore::renderer::EntityRenderer* renderer_ = nullptr;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> behaviorCamera_;
  std::shared_ptr<KRVSharedResources> sharedResources_;
  std::mutex mutex_;
  krvcore::base::reffed_ptr<ColoredOverlayBehavior> coloredOverlayBehavior_;
};
