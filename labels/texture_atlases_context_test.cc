/*
 * Tests that the atlas context's clean-up empties the icon cache at the start of a frame once the
 * cache holds more than the clean-up threshold, or when a clear was requested. It also checks that
 * removed behaviours stop running and that a full pool refuses requests until the next clean-up.
 * The last two cases check that listeners can be added, removed and destroyed on other threads
 * while the cache clears and notifies.
 */
#include "labels/texture_atlases_context.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <functional>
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
  // Registration spans exactly the listener's lifetime: added in the constructor, removed in the
  // destructor.
  explicit CountingListener(reffed_ptr<TextureAtlasCache> cache) : cache_(std::move(cache)) {
    cache_->AddListener(this);
  }
  ~CountingListener() override { cache_->RemoveListener(this); }
  void TextureAtlasCacheDidClear(TextureAtlasCache* cache) override {
    // Counts only clears of its own cache; the counter is atomic because clears may be notified on
    // another thread.
    if (cache == cache_.get()) ++clears;
  }
  std::atomic<int> clears{0};

 private:
  reffed_ptr<TextureAtlasCache> cache_;
};

// Fills the icon pool with `count` atlases: each region takes a whole atlas.
void FillAtlases(IconTextureCache& cache, int count) {
  // Each region is the full default atlas side, so every call fills and adds one atlas.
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

  // Exactly the threshold is left alone by the next frame, so clean-up needs strictly more atlases
  // than kCleanupThreshold.
  FillAtlases(*icons, static_cast<int>(IconTextureCache::kCleanupThreshold));
  renderer.Draw(true);
  CHECK(icons->pool()->AtlasCount() == IconTextureCache::kCleanupThreshold);
  CHECK(listener.clears == 0);

  // One atlas over the threshold: the frame's clean-up empties the pool and notifies once.
  FillAtlases(*icons, 1);
  renderer.Draw(true);
  CHECK(icons->pool()->AtlasCount() == 0);
  CHECK(listener.clears == 1);

  SUBCASE("a requested clear empties even a single atlas, once") {
    FillAtlases(*icons, 1);
    // A single atlas is below the threshold, but the requested clear empties it anyway.
    context->ClearTextureCaches();
    renderer.Draw(true);
    CHECK(icons->pool()->AtlasCount() == 0);
    CHECK(listener.clears == 2);
    // The first clean-up reset the flag, so a frame afterwards leaves this single atlas in place.
    FillAtlases(*icons, 1);
    renderer.Draw(true);
    CHECK(icons->pool()->AtlasCount() == 1);
    CHECK(listener.clears == 2);
  }
  SUBCASE("removed behaviours run no more") {
    context->RemoveBehaviors();
    renderer.Draw(true);
    // With the behaviours removed, seven atlases stay through a frame.
    FillAtlases(*icons, 7);
    renderer.Draw(true);
    CHECK(icons->pool()->AtlasCount() == 7);
  }
  SUBCASE("a full pool reports and answers null; the next clean-up makes room again") {
    FillAtlases(*icons, static_cast<int>(IconTextureCache::kMaxAtlases));
    TextureAtlasRegion region;
    const int side = krvcore::vector::TextureAtlasPool::DefaultAtlasSize();
    // The pool holds kMaxAtlases and none has room, so the request is reported and refused.
    CHECK(icons->pool()->AllocateRegion(side, side, &region) == nullptr);
    renderer.Draw(true);
    // The frame's clean-up emptied the full pool, so allocation works again.
    CHECK(icons->pool()->AllocateRegion(side, side, &region) != nullptr);
  }
  // Removes the behaviours before the renderer leaves scope.
  context->RemoveBehaviors();
}

TEST_CASE("listeners come and go on other threads while the rendering thread clears") {
  renderer_gl_test::ScopedKRVContext gl;
  auto cache = MakeReffed<IconTextureCache>("IconTextureCache", platform::RunLoop::main());
  CountingListener steady(cache);
  std::atomic<bool> done{false};
  std::thread churn([&] {
    // The loop stops after 2000 listeners, or earlier once the clears are done.
    for (int i = 0; i < 2000 && !done; ++i) {
      auto listener = std::make_unique<CountingListener>(cache);
      std::this_thread::yield();
    }
  });
  // Clears on this thread while the other thread keeps adding and removing listeners; the steady
  // listener must hear all 300.
  for (int i = 0; i < 300; ++i) cache->Clear();
  done = true;
  churn.join();
  CHECK(steady.clears == 300);
}

TEST_CASE("a listener going away waits until a notification in progress has left the cache") {
  renderer_gl_test::ScopedKRVContext gl;
  auto cache = MakeReffed<IconTextureCache>("IconTextureCache", platform::RunLoop::main());
  std::atomic<bool> notifying{false};
  std::atomic<bool> destroying{false};
  std::atomic<bool> destroyed{false};
  bool destroyedDuringNotification = false;
  // Holds the notification open until another thread has begun to destroy a listener, then
  // watches for a while whether that destruction finishes meanwhile.
  struct Holding : TextureAtlasCache::Listener {
    std::function<void()> body;
    void TextureAtlasCacheDidClear(TextureAtlasCache*) override { body(); }
  } holding;
  const auto waitFor = [](const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!flag && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    return flag.load();
  };
  // Signals that a notification is under way and waits up to five seconds for the destroyer to
  // begin. It then watches for 200 ms whether the destruction finishes; if it does, removal did
  // not wait for this notification.
  holding.body = [&] {
    notifying = true;
    if (!waitFor(destroying, std::chrono::seconds(5))) return;
    destroyedDuringNotification = waitFor(destroyed, std::chrono::milliseconds(200));
  };
  cache->AddListener(&holding);
  auto victim = std::make_unique<CountingListener>(cache);
  std::thread destroyer([&] {
    // Begins destroying only once the notification is running inside Clear.
    if (!waitFor(notifying, std::chrono::seconds(5))) return;
    destroying = true;
    // The victim's destructor calls RemoveListener, which must block until the running
    // notification has returned.
    victim.reset();
    destroyed = true;
  });
  cache->Clear();
  destroyer.join();
  // `holding` is a local, so it is unregistered before it goes out of scope.
  cache->RemoveListener(&holding);
  CHECK(destroyed);
  CHECK_FALSE(destroyedDuringNotification);
}
