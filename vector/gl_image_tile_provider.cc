/*
 * Turns raster model tiles into GL tiles: plain image tiles for base imagery or, in overlay mode,
 * overlay tiles stamped with this provider's priority, layer id, overdraw protection and
 * render-side fade-in and alpha. Alpha and fade-in are model/renderer value pairs whose setters
 * change the model side and post the value to the renderer, which carries it across on a later
 * frame. The renderer pointer is kept between didCreateRenderer and willDestroyRenderer so setters
 * in that window post at once. Before that they only change the model side, and didCreateRenderer
 * posts them for overlays. Overlay fields must be set before tiles are made, since tiles copy
 * them.
 */
#include "vector/gl_image_tile_provider.h"

#include <atomic>

#include "vector/gl_image_tile.h"
#include "vector/gl_overlay_image_tile.h"

using krvcore::base::MakeReffed;

namespace {

// Pre-increment on a process-wide atomic, so ids stay distinct across threads and the first one
// handed out is 1, never 0.
uint64_t NextLayerID() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

}  // namespace

// Alpha starts at 1 and fade-in at true, both updated at kValueUpdatePriority.
KRVGLImageTileProvider::KRVGLImageTileProvider(
    std::string name, std::shared_ptr<KRVTileService> tileService,
    std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, bool contributesLabels)
    : KRVGLTileProvider(std::move(name), std::move(tileService), std::move(tileCoordsGenerator),
                        std::move(requestCoordinator), contributesLabels),
      alpha_(MakeReffed<krvcore::vector::ModelRendererValue<float>>(
          "KRVGLImageTileProviderAlpha", kValueUpdatePriority, 1.0f)),
      fadeIn_(MakeReffed<krvcore::vector::ModelRendererValue<bool>>(
          "KRVGLImageTileProviderFadeIn", kValueUpdatePriority, true)),
      layerID_(NextLayerID()) {}

std::shared_ptr<KRVGLTileProvider> KRVGLTileProvider::imageTileProviderWithTileService(
    std::shared_ptr<KRVTileService> tileService,
    std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator) {
  return make<KRVGLImageTileProvider>("image", std::move(tileService),
                                      std::move(tileCoordsGenerator),
                                      std::move(requestCoordinator), false);
}

std::shared_ptr<KRVGLTileProvider> KRVGLTileProvider::overlayImageTileProviderWithTileService(
    std::shared_ptr<KRVTileService> tileService,
    std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, uint32_t priority,
    bool overdrawProtected) {
  // The overlay settings are plain fields set after construction; glTileFromModelTile reads them
  // per tile and didCreateRenderer checks overlayMode_, so they must be set before either runs.
  auto provider = make<KRVGLImageTileProvider>("overlayImage", std::move(tileService),
                                               std::move(tileCoordsGenerator),
                                               std::move(requestCoordinator), false);
  provider->setOverlayMode(true);
  provider->setPriority(priority);
  provider->setOverdrawProtected(overdrawProtected);
  return provider;
}

KRVGLTileProvider::GLTilePtr KRVGLImageTileProvider::glTileFromModelTile(
    const std::shared_ptr<KRVTile>& modelTile, const KRVTileList&, const Coords&,
    const std::shared_ptr<KRVTileService>&, bool) {
  // Null or non-image model tiles produce no GL tile; the check is what makes the static cast
  // below valid.
  if (!modelTile || !modelTile->isImageTile()) return nullptr;
  auto imageTile = std::static_pointer_cast<KRVImageTile>(modelTile);
  if (!overlayMode_) return KRVGLImageTile::imageTileWithImageTile(imageTile);
  // Reads the render-side fade-in and alpha, so a tile made before a new value has crossed takes
  // the old one.
  auto tile = KRVGLOverlayImageTile::imageTileWithOverlayImageTile(
      imageTile, priority_, layerID_, overdrawProtected_, fadeIn_->renderer_value());
  tile->setAlpha(alpha_->renderer_value());
  return tile;
}

void KRVGLImageTileProvider::postAlpha(krvcore::renderer::EntityRenderer* renderer) {
  // The block holds the provider weakly so a queued update never keeps it alive; the reffed alpha
  // copy keeps the value valid for the block.
  std::weak_ptr<KRVGLTileProvider> weak = weak_from_this();
  auto alpha = alpha_;
  alpha_->UpdateRendererValue(renderer, [weak, alpha](krvcore::renderer::EntityRenderer*) {
    if (auto self = weak.lock()) {
      // Runs after the value has crossed, so tiles made earlier get the new alpha too: set 0.6,
      // draw, and an existing tile reads 0.6.
      for (const auto& tile : self->allTiles()) tile->setAlpha(alpha->renderer_value());
    }
    return true;
  });
}

void KRVGLImageTileProvider::didCreateRenderer(krvcore::renderer::EntityRenderer* renderer,
                                               std::shared_ptr<KRVGLTileResources> tileResources) {
  KRVGLTileProvider::didCreateRenderer(renderer, std::move(tileResources));
  renderer_ = renderer;
  // Only overlays push their values here, so a base provider's fade-in stays at its initial
  // render-side value even after setFadeIn(false).
  if (overlayMode_ && renderer != nullptr) {
    postAlpha(renderer);
    fadeIn_->UpdateRendererValue(renderer);
  }
}

void KRVGLImageTileProvider::willDestroyRenderer(krvcore::renderer::EntityRenderer* renderer) {
  KRVGLTileProvider::willDestroyRenderer(renderer);
  // Cleared so later setters stop posting to a renderer that is going away.
  renderer_ = nullptr;
}

float KRVGLImageTileProvider::alpha() const { return alpha_->model_value(); }

void KRVGLImageTileProvider::setAlpha(float alpha) {
  // A base provider ignores alpha entirely: setAlpha(0.3) leaves alpha() at 1.
  if (!overlayMode_) return;
  // Sets the model side only; postAlpha does the crossing so existing tiles are updated as well.
  alpha_->Set(alpha, nullptr);
  if (renderer_ != nullptr) postAlpha(renderer_);
}

bool KRVGLImageTileProvider::fadeIn() const { return fadeIn_->model_value(); }

// Posts immediately when a renderer is attached, even outside overlay mode; tiles already made
// keep the fade-in they were built with.
void KRVGLImageTileProvider::setFadeIn(bool fadeIn) { fadeIn_->Set(fadeIn, renderer_); }
