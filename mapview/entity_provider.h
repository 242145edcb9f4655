#pragma once

#include <memory>
#include <utility>

#include "base/reffed_ptr.h"
#include "labels/texture_atlases_context.h"
#include "mapview/entity_tap_ordering.h"
#include "mapview/vector_map_resources.h"
#include "model/point_2d.h"
#include "renderer/entity_renderer.h"
#include "vector/camera.h"

class KRVEntityTappableUIItem;
class KRVEntityAccessibleUIItem;

// The map view as the keeper of the items providers put on the map for taps and for the screen
// reader: a provider bound to a handler registers its items here.
class KRVEntityUIHandler {
 public:
  virtual ~KRVEntityUIHandler() = default;

  virtual void addTappableUIItem(const std::shared_ptr<KRVEntityTappableUIItem>& item) = 0;
  virtual void removeTappableUIItem(const std::shared_ptr<KRVEntityTappableUIItem>& item) = 0;
  // The new item takes the old one's place, selection included.
  virtual void replaceTappableUIItem(const std::shared_ptr<KRVEntityTappableUIItem>& oldItem,
                                     const std::shared_ptr<KRVEntityTappableUIItem>& newItem) = 0;
  virtual void pushTappableClassState(const KRVEntityTapClassStatusSet& status) = 0;
  // The state in force after the pop.
  virtual KRVEntityTapClassStatusSet popTappableClassState() = 0;

  virtual void addAccessibleUIItem(const std::shared_ptr<KRVEntityAccessibleUIItem>& item) = 0;
  virtual void removeAccessibleUIItem(const std::shared_ptr<KRVEntityAccessibleUIItem>& item) = 0;
  virtual void replaceAccessibleUIItem(
      const std::shared_ptr<KRVEntityAccessibleUIItem>& oldItem,
      const std::shared_ptr<KRVEntityAccessibleUIItem>& newItem) = 0;
  // Changes between start and commit rebuild the screen reader's elements once.
  virtual void startAccessibleUIItemTransaction() = 0;
  virtual void commitAccessibleUIItemTransaction() = 0;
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
