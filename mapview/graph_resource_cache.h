#pragma once

#include <memory>
#include <string>
#include <vector>

#include "labels/generated_texture_atlas.h"
#include "mapview/vector_map_resources.h"
#include "services/services.h"
#include "vector/sprite_atlas_tables.h"
#include "vector/vector_map_shared_resource_cache.h"

// The service graph's render resource cache as the map view sees it: vector drawing's shared
// cache, with its sprite sheets made as the labels' generated atlases. The graph only keeps it;
// the process's one cache lives in a slot here, because the services may not look at drawing.
class KRVGraphResourceCache : public KRVSharedResourceCache, public KRVRenderResourceCache {
 public:
  using Atlas = krvcore::vector::KRVGeneratedTextureAtlas;
  using VectorCache = KRVVectorMapSharedResourceCache<Atlas>;

  explicit KRVGraphResourceCache(std::shared_ptr<VectorCache> cache);

  // The process's cache, made on first call over the core resources.
  static std::shared_ptr<KRVGraphResourceCache> shared();
  // Lets the service graph make it (in its warm-up or on a map view's demand).
  static void registerWithServices();
  // Cuts a sheet of vector drawing's sprite table, whose rectangles count from the image's
  // top-left, into a labels atlas, whose regions count from the bottom-left.
  static krvcore::base::reffed_ptr<Atlas> makeAtlas(
      const std::string& name, const krvcore::vector::KRVSpriteAtlasDescriptor& descriptor,
      const krvcore::renderer::ResourceFinder& finder);

  std::shared_ptr<KRVSharedResources> resources() const override { return resources_; }
  std::vector<krvcore::base::reffed_ptr<Atlas>> spritesForScale(double scale) override;
  std::shared_ptr<KRVVectorMapResources> makeVectorMapResources(
      const std::shared_ptr<KRVIOSGLContext>& context,
      const std::shared_ptr<platform::RunLoop>& renderingThread) override;

  const std::shared_ptr<VectorCache>& vectorCache() const { return cache_; }

 private:
  std::shared_ptr<VectorCache> cache_;
  std::shared_ptr<KRVSharedResources> resources_;
};
