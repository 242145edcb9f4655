#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/reffed_ptr.h"
#include "renderer/model_renderer_value.h"
#include "vector/gl_tile_provider.h"

// The provider of raster tiles, either as base imagery (raster pass) or as an overlay (markup
// pass) with an opacity, a fade-in, a draw priority, overdraw protection and a layer id of its
// own. The opacity and fade-in live on the model side and cross to the render side only through
// one-shot behaviours on the renderer; tiles read the render-side values when they are made.
class KRVGLImageTileProvider : public KRVGLTileProvider {
 public:
  static constexpr int32_t kValueUpdatePriority = 100;

  // Use make(); takes the next layer id of the process (the first provider gets 1).
  KRVGLImageTileProvider(std::string name, std::shared_ptr<KRVTileService> tileService,
                         std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
                         std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
                         bool contributesLabels);

  void didCreateRenderer(krvcore::renderer::EntityRenderer* renderer,
                         std::shared_ptr<KRVGLTileResources> tileResources) override;
  void willDestroyRenderer(krvcore::renderer::EntityRenderer* renderer) override;

  // Main thread. The alpha acts only in overlay mode.
  float alpha() const;
  void setAlpha(float alpha);
  bool fadeIn() const;
  void setFadeIn(bool fadeIn);
  // The render-side values, as tiles made now read them.
  float rendererAlpha() const { return alpha_->renderer_value(); }
  bool rendererFadeIn() const { return fadeIn_->renderer_value(); }

  bool overlayMode() const { return overlayMode_; }
  void setOverlayMode(bool overlay) { overlayMode_ = overlay; }
  uint32_t priority() const { return priority_; }
  void setPriority(uint32_t priority) { priority_ = priority; }
  bool overdrawProtected() const { return overdrawProtected_; }
  void setOverdrawProtected(bool overdrawProtected) { overdrawProtected_ = overdrawProtected; }
  uint64_t layerID() const { return layerID_; }
  std::string className() const override { return "KRVGLImageTileProvider"; }

 protected:
  GLTilePtr glTileFromModelTile(const std::shared_ptr<KRVTile>& modelTile,
                                const KRVTileList& diffTiles, const Coords& coords,
                                const std::shared_ptr<KRVTileService>& service,
                                bool isNavigation) override;

 private:
  // Posts the model-side alpha with a block that gives it to every tile on the render side.
  void postAlpha(krvcore::renderer::EntityRenderer* renderer);

  krvcore::base::reffed_ptr<krvcore::vector::ModelRendererValue<float>> alpha_;
  krvcore::base::reffed_ptr<krvcore::vector::ModelRendererValue<bool>> fadeIn_;
  krvcore::renderer::EntityRenderer* renderer_ = nullptr;
  const uint64_t layerID_;
  bool overlayMode_ = false;
  bool overdrawProtected_ = false;
  uint32_t priority_ = 0;
};
