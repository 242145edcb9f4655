#include "labels/texture_atlases_context.h"

#include <doctest/doctest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/foundation/run_loop.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::IconTextureCache;
using krvcore::vector::TextureAtlasCache;
using krvcore::vector::TextureAtlasesContext;
using krvcore::vector::TextureAtlasRegion;

// Hears clears for as long as it lives; leaves the cache first thing when it goes.
class CountingListener : public TextureAtlasCache::Listener {
 public:
  explicit CountingListener(reffed_ptr<TextureAtlasCache> cache) : cache_(std::move(cache)) {
    cache_->AddListener(this);
  }
  ~CountingListener() override { cache_->RemoveListener(this); }
  void TextureAtlasCacheDidClear(TextureAtlasCache* cache) override {
    if (cache == cache_.get()) ++clears;
  }
  std::atomic<int> clears{0};

 private:
  reffed_ptr<TextureAtlasCache> cache_;
};

// Fills the icon pool with `count` atlases: each region takes a whole atlas.
void FillAtlases(IconTextureCache& cache, int count) {
  const int side = krvcore::vector::TextureAtlasPool::DefaultAtlasSize();
  for (int i = 0; i < count; ++i) {
    TextureAtlasRegion region;
    REQUIRE(cache.pool()->AllocateRegion(side, side, &region) != nullptr);
  }
}

}  // namespace

TEST_CASE("the atlas clean-up empties a cache over its threshold at the next frame start") {
  renderer_gl_test::ScopedKRVContext gl;
  krvcore::renderer::EntityRenderer renderer;
  auto context = MakeReffed<TextureAtlasesContext>(platform::RunLoop::main(), 2.0);
  context->AddBehaviors(&renderer);
  const auto& icons = context->icon_texture_cache();
  CountingListener listener(icons);

  FillAtlases(*icons, static_cast<int>(IconTextureCache::kCleanupThreshold));
  renderer.Draw(true);
  CHECK(icons->pool()->AtlasCount() == IconTextureCache::kCleanupThreshold);
  CHECK(listener.clears == 0);

  FillAtlases(*icons, 1);
  renderer.Draw(true);
  CHECK(icons->pool()->AtlasCount() == 0);
  CHECK(listener.clears == 1);

  SUBCASE("a requested clear empties even a single atlas, once") {
    FillAtlases(*icons, 1);
    context->ClearTextureCaches();
    renderer.Draw(true);
    CHECK(icons->pool()->AtlasCount() == 0);
    CHECK(listener.clears == 2);
    FillAtlases(*icons, 1);
    renderer.Draw(true);
    CHECK(icons->pool()->AtlasCount() == 1);
    CHECK(listener.clears == 2);
  }
  SUBCASE("removed behaviours run no more") {
    context->RemoveBehaviors();
    renderer.Draw(true);
    FillAtlases(*icons, 7);
    renderer.Draw(true);
    CHECK(icons->pool()->AtlasCount() == 7);
  }
  SUBCASE("a full pool reports and answers null; the next clean-up makes room again") {
    FillAtlases(*icons, static_cast<int>(IconTextureCache::kMaxAtlases));
    TextureAtlasRegion region;
    const int side = krvcore::vector::TextureAtlasPool::DefaultAtlasSize();
    CHECK(icons->pool()->AllocateRegion(side, side, &region) == nullptr);
    renderer.Draw(true);
    CHECK(icons->pool()->AllocateRegion(side, side, &region) != nullptr);
  }
  context->RemoveBehaviors();
}

TEST_CASE("listeners come and go on other threads while the rendering thread clears") {
  renderer_gl_test::ScopedKRVContext gl;
  auto cache = MakeReffed<IconTextureCache>("IconTextureCache", platform::RunLoop::main());
  CountingListener steady(cache);
  std::atomic<bool> done{false};
  std::thread churn([&] {
    for (int i = 0; i < 2000 && !done; ++i) {
      auto listener = std::make_unique<CountingListener>(cache);
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 300; ++i) cache->Clear();
  done = true;
  churn.join();
  CHECK(steady.clears == 300);
}
