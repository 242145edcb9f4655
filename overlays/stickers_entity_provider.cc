/*
 * Turns the map view's sticker calls into operations queued on one shared behaviour, and ties that
 * behaviour to each renderer's lifetime. didCreateRenderer binds the behaviour to the camera, the
 * marker pass's bin and the user texture cache, then adds it to the renderer. willDestroyRenderer
 * removes it from the renderer and then unbinds it, in the reverse order.
 */
#include "overlays/stickers_entity_provider.h"

#include "renderer/entity_renderer.h"
#include "renderer/sorted_render_bin.h"
#include "renderer/vector_map_passes.h"

KRVStickersEntityProvider::KRVStickersEntityProvider(
    std::shared_ptr<KRVOffscreenEntitiesHostView> host)
    : behavior_(krvcore::base::MakeReffed<KRVStickerBehavior>(std::move(host))) {}

uint64_t KRVStickersEntityProvider::updateSticker(KRVStickerDrawStyle::Ptr style,
                                                  KRVCoordinate position, uint64_t id) {
  // Main thread only, so a plain counter suffices.
  static uint64_t entityIDGenerator = 0;
  // Pre-increment makes the first id 1; a non-zero id from the caller is passed through unchanged.
  if (id == 0) id = ++entityIDGenerator;
  behavior_->PushOp({KRVStickerOperation::kUpdate, id, std::move(style), position});
  return id;
}

void KRVStickersEntityProvider::removeStickerWithID(uint64_t id) {
  // Removal is an update with a null style and the invalid coordinate.
  updateSticker(nullptr, platform::kLocationCoordinate2DInvalid, id);
}

void KRVStickersEntityProvider::clearStickers() {
  // Clearing carries id 0, no style and an empty position.
  behavior_->PushOp({KRVStickerOperation::kClear, 0, nullptr, {}});
}

void KRVStickersEntityProvider::didCreateRenderer(
    krvcore::renderer::EntityRenderer& renderer, const KRVEntityProviderResources& resources,
    krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) {
  // The result is null when the marker pass's bin is not a SortedRenderBin, and Bind receives it
  // as it is.
  auto* bin = dynamic_cast<krvcore::renderer::SortedRenderBin*>(
      renderer.BinForPass(krvcore::renderer::KRVVectorMap::kPassIDMarker));
  krvcore::base::reffed_ptr<krvcore::vector::UserTextureCache> images;
  // Without a texture atlases context, the image cache stays null.
  if (resources.textureAtlasesContext()) {
    images = resources.textureAtlasesContext()->user_texture_cache();
  }
  behavior_->Bind(std::move(camera), bin, std::move(images));
  renderer.AddBehavior(behavior_);
}

void KRVStickersEntityProvider::willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) {
  renderer.RemoveBehavior(behavior_);
  behavior_->Unbind();
}
