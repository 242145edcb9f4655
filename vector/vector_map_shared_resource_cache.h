#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/gl_context_pool.h"
#include "renderer/resource_finder.h"
#include "vector/sprite_atlas_tables.h"
#include "vector/vector_map_shared_resources.h"

// The owner of the process's shared map resources and of the sprite atlases cut from the
// prebuilt atlas images. The atlas class comes from the labelling side, which builds an atlas
// from a name, a descriptor and the core resource finder with a pooled context current; the
// cache only decides which descriptor a scale gets and keeps each atlas by name. Atlases are
// asked for on the main thread only, so the atlas map has no lock.
template <typename Atlas>
class KRVVectorMapSharedResourceCache {
 public:
  using AtlasRef = krvcore::base::reffed_ptr<Atlas>;
  using AtlasFactory = std::function<AtlasRef(
      const std::string& name, const krvcore::vector::KRVSpriteAtlasDescriptor& descriptor,
      const krvcore::renderer::ResourceFinder& finder)>;

  KRVVectorMapSharedResourceCache(std::shared_ptr<const krvcore::renderer::ResourceFinder> finder,
                                  AtlasFactory makeAtlas)
      : resources_(std::make_shared<KRVVectorMapSharedResources>(std::move(finder))),
        makeAtlas_(std::move(makeAtlas)) {}

  const std::shared_ptr<KRVVectorMapSharedResources>& resources() const { return resources_; }

  // The base, navigation and night navigation atlases, in that order.
  std::vector<AtlasRef> spritesForScale(double scale) {
    using namespace krvcore::vector;
    return {textureAtlasForName("KRVSprites", scale, kKRVSpritesTextureAtlas_1x,
                                kKRVSpritesTextureAtlas_2x, kKRVSpritesTextureAtlas_3x),
            textureAtlasForName("KRVNavSprites", scale, kKRVNavSpritesTextureAtlas_1x,
                                kKRVNavSpritesTextureAtlas_2x, kKRVNavSpritesTextureAtlas_3x),
            textureAtlasForName("KRVNavNightModeSprites", scale,
                                kKRVNavNightModeSpritesTextureAtlas_1x,
                                kKRVNavNightModeSpritesTextureAtlas_2x,
                                kKRVNavNightModeSpritesTextureAtlas_3x)};
  }

  // Keyed by name alone: the scale of the first request for a name fixes that atlas for the
  // cache's life.
  AtlasRef textureAtlasForName(const std::string& name, double scale,
                               const krvcore::vector::KRVSpriteAtlasDescriptor& atlas1x,
                               const krvcore::vector::KRVSpriteAtlasDescriptor& atlas2x,
                               const krvcore::vector::KRVSpriteAtlasDescriptor& atlas3x) {
    auto found = nameToTextureAtlas_.find(name);
    if (found != nameToTextureAtlas_.end()) return found->second;
    krvcore::renderer::GLScopedContextFromPool scope;
    AtlasRef atlas = makeAtlas_(
        name, krvcore::vector::SpriteAtlasForScale(scale, atlas1x, atlas2x, atlas3x),
        resources_->resourceFinder());
    nameToTextureAtlas_.emplace(name, atlas);
    return atlas;
  }

 private:
  std::shared_ptr<KRVVectorMapSharedResources> resources_;
  AtlasFactory makeAtlas_;
  std::map<std::string, AtlasRef> nameToTextureAtlas_;
};

// The service graph's slot for its one cache: the warm-up and the first map view both call
// ensure, and whichever comes first makes the cache; later calls answer the same one.
template <typename Atlas>
class KRVVectorMapSharedResourceCacheSlot {
 public:
  using Cache = KRVVectorMapSharedResourceCache<Atlas>;

  std::shared_ptr<Cache> ensure(std::shared_ptr<const krvcore::renderer::ResourceFinder> finder,
                                typename Cache::AtlasFactory makeAtlas) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cache_ == nullptr) cache_ = std::make_shared<Cache>(std::move(finder), std::move(makeAtlas));
    return cache_;
  }
  // The cache when one was made; null before.
  std::shared_ptr<Cache> current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cache_;
  }
  // Adopts a cache made elsewhere (the warm-up's) unless one exists; answers the one kept.
  std::shared_ptr<Cache> adopt(std::shared_ptr<Cache> cache) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cache_ == nullptr) cache_ = std::move(cache);
    return cache_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Cache> cache_;
};
