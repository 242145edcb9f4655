/*
 * Supplies the service graph's render resource cache. One process-wide vector cache lives in a
 * static slot that is never freed. Each shared() call wraps that cache in a new
 * KRVGraphResourceCache, whose GraphSharedResources exposes the cache's blend state.
 * registerWithServices gives the graph a maker that simply calls shared(). makeAtlas, which is
 * handed to the slot as its atlas maker, flips sprite rectangles from top-left rows to bottom-left
 * rows before it builds each atlas.
 */
#include "mapview/graph_resource_cache.h"

#include "services/core_resources.h"
#include "services/resources.h"

namespace {

// The shared resources' blend, as the map view's interface asks for it.
class GraphSharedResources : public KRVSharedResources {
 public:
  // Holds the vector cache's resources and forwards the blend to them unchanged.
  explicit GraphSharedResources(std::shared_ptr<KRVVectorMapSharedResources> resources)
      : resources_(std::move(resources)) {}
  krvcore::base::reffed_ptr<krvcore::renderer::BlendState> basicBlend() const override {
    return resources_->basicBlend();
  }
  std::shared_ptr<KRVVectorMapSharedResources> vectorMapSharedResources() const override {
    return resources_;
  }

 private:
  std::shared_ptr<KRVVectorMapSharedResources> resources_;
};

// Kept for the process's life and never destroyed: its GL objects would otherwise be released
// at exit after the GL state they go back to.
KRVVectorMapSharedResourceCacheSlot<KRVGraphResourceCache::Atlas>& ProcessSlot() {
  // The local static is initialized once, even if several threads call this first.
  static auto* slot = new KRVVectorMapSharedResourceCacheSlot<KRVGraphResourceCache::Atlas>();
  return *slot;
}

}  // namespace

// cache_ is declared before resources_, so it is already moved in when resources_ reads it. The
// cache must not be null.
KRVGraphResourceCache::KRVGraphResourceCache(std::shared_ptr<VectorCache> cache)
    : cache_(std::move(cache)),
      resources_(std::make_shared<GraphSharedResources>(cache_->resources())) {}

std::shared_ptr<KRVGraphResourceCache> KRVGraphResourceCache::shared() {
  // Passes the core resource finder and makeAtlas to the slot; the slot decides whether to build
  // its cache or reuse it.
  auto cache = ProcessSlot().ensure(
      std::shared_ptr<const krvcore::renderer::ResourceFinder>(KRVCoreResources()->resourceFinder()),
      &KRVGraphResourceCache::makeAtlas);
  return std::make_shared<KRVGraphResourceCache>(std::move(cache));
}

void KRVGraphResourceCache::registerWithServices() {
  KRVServices::setResourceCacheMaker(
      []() -> std::shared_ptr<KRVRenderResourceCache> { return shared(); });
}

krvcore::base::reffed_ptr<KRVGraphResourceCache::Atlas> KRVGraphResourceCache::makeAtlas(
    const std::string& name, const krvcore::vector::KRVSpriteAtlasDescriptor& descriptor,
    const krvcore::renderer::ResourceFinder& finder) {
  const auto height = static_cast<int32_t>(descriptor.height);
  std::vector<KRVTextureAtlasItem> items;
  items.reserve(descriptor.count);
  for (uint64_t i = 0; i < descriptor.count; ++i) {
    const krvcore::vector::KRVSpriteAtlasItem& item = descriptor.items[i];
    // Flips the y origin as height − y − h. For example, on a 256-row sheet, a 20-row sprite at y
    // = 1 gets y = 256 − 1 − 20 = 235. Width, height and x stay the same.
    items.push_back({item.name, item.image, item.x, height - item.y - item.height, item.width,
                     item.height});
  }
  // table points into items' storage and is valid only until this function returns.
  const KRVTextureAtlas table{static_cast<int32_t>(descriptor.width), height,
                              static_cast<int32_t>(items.size()), items.data()};
  return krvcore::base::MakeReffed<Atlas>(name, &table, &finder);
}

std::vector<krvcore::base::reffed_ptr<KRVGraphResourceCache::Atlas>>
KRVGraphResourceCache::spritesForScale(double scale) {
  return cache_->spritesForScale(scale);
}

std::shared_ptr<KRVVectorMapResources> KRVGraphResourceCache::makeVectorMapResources(
    const std::shared_ptr<KRVIOSGLContext>& context,
    const std::shared_ptr<platform::RunLoop>& renderingThread) {
  // The context and rendering thread pass straight through; this cache keeps neither of them.
  return std::make_shared<KRVVectorMapResources>(context, renderingThread);
}
