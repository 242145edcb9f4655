#pragma once

#include <cstdint>
#include <memory>

#include "base/reffed_ptr.h"
#include "mapview/entity_provider.h"
#include "model/coordinate.h"
#include "overlays/offscreen_entities_host_view.h"
#include "overlays/sticker_behavior.h"
#include "overlays/sticker_draw_style.h"

// The map view's front to the markers it draws: each marker change becomes an operation that the
// sticker behaviour applies at the next frame. Sticker ids come from one counter for the whole
// process, starting at 1 and never reused. Main thread.
class KRVStickersEntityProvider : public KRVEntityProvider {
 public:
  explicit KRVStickersEntityProvider(std::shared_ptr<KRVOffscreenEntitiesHostView> host);

  // Draws the marker from the style at the coordinate under the id (0: a new id); answers the id.
  // A null style or an invalid coordinate removes the sticker.
  uint64_t updateSticker(KRVStickerDrawStyle::Ptr style, KRVCoordinate position, uint64_t id);
  void removeStickerWithID(uint64_t id);
  void clearStickers();
  // Whether a sticker is popping in; the map is not ready for a snapshot meanwhile.
  bool hasAnimatingStickers() const { return behavior_->hasAnimatingStickers(); }

  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override;
  void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) override;

  const krvcore::base::reffed_ptr<KRVStickerBehavior>& behavior() const { return behavior_; }

 private:
  krvcore::base::reffed_ptr<KRVStickerBehavior> behavior_;
};
