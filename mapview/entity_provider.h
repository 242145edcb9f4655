#pragma once

#include <memory>
#include <utility>

#include "base/reffed_ptr.h"
#include "labels/texture_atlases_context.h"
#include "mapview/vector_map_resources.h"
#include "model/point_2d.h"
#include "renderer/entity_renderer.h"
#include "vector/camera.h"

// The map view as the keeper of tappable items; the tap queue's operations join it with the
// tap items.
class KRVEntityUIHandler {
 public:
  virtual ~KRVEntityUIHandler() = default;
};

// What a map view hands every provider while a renderer exists: the renderer-side resources the
// providers draw with.
class KRVEntityProviderResources {
 public:
  KRVEntityProviderResources() = default;
  KRVEntityProviderResources(
      std::shared_ptr<KRVVectorMapResources> resources,
      std::shared_ptr<KRVSharedResources> sharedResources,
      krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> textureAtlasesContext)
      : resources_(std::move(resources)),
        sharedResources_(std::move(sharedResources)),
        textureAtlasesContext_(std::move(textureAtlasesContext)) {}
  virtual ~KRVEntityProviderResources() = default;

  const std::shared_ptr<KRVVectorMapResources>& resources() const { return resources_; }
  const std::shared_ptr<KRVSharedResources>& sharedResources() const { return sharedResources_; }
  const krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& textureAtlasesContext()
      const {
    return textureAtlasesContext_;
  }

 private:
  std::shared_ptr<KRVVectorMapResources> resources_;
  std::shared_ptr<KRVSharedResources> sharedResources_;
  krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> textureAtlasesContext_;
};

// An object that puts entities and behaviours into a map's renderer. Providers outlive
// renderers: they hear of each renderer's creation and end, queue their entities and behaviours
// through its operations, and keep their own state in between.
class KRVEntityProvider {
 public:
  virtual ~KRVEntityProvider() = default;

  virtual void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                                 const KRVEntityProviderResources& resources,
                                 krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) = 0;
  // The renderer is about to go, or the provider is removed while a renderer exists.
  virtual void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) = 0;

  // Optional.
  virtual void wasBoundToEntityUIHandler(KRVEntityUIHandler& /*handler*/) {}
  virtual void wasReleasedFromEntityUIHandler(KRVEntityUIHandler& /*handler*/) {}
  virtual void myLocationDidRenderAtLocation(const krvcore::model::Point2D& /*location*/) {}
  virtual void myLocationDidStopRendering() {}
};
