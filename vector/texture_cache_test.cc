/*
 * Tests the texture cache inside a GL context. The first test covers key lookup, which texture
 * wins for a duplicate key, and least-recently-used eviction. The second races four threads adding
 * one key.
 */
#include "vector/texture_cache.h"

#include <GLES2/gl2.h>
#include <doctest/doctest.h>

#include <thread>
#include <vector>

#include "renderer/gl_render_test_support.h"
#include "renderer/image_data.h"

namespace krvcore::vector {
namespace {

using renderer_gl_test::ScopedKRVContext;

base::reffed_ptr<renderer::TextureState> SmallTexture() {
  auto image =
      base::MakeReffed<renderer::MutableImageData>(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, true, true);
  // Only pointer identity is compared, so the texture's contents do not matter.
  return base::MakeReffed<renderer::TextureState>(image, renderer::TextureState::kTextureUnit0,
                                                  false, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                                  GL_CLAMP_TO_EDGE);
}

TEST_CASE("the texture cache keeps the first texture of a key and evicts the oldest") {
  ScopedKRVContext scope;
  TextureCache cache(2, "SharedTextureCache");
  CHECK(cache.name() == "SharedTextureCache");
  CHECK(cache.capacity() == 2);
  CHECK_FALSE(cache.TextureForKey("stipple"));

  const auto first = SmallTexture();
  const auto second = SmallTexture();
  CHECK(cache.AddTextureForKey(first, "stipple") == first);
  // A texture made meanwhile for the same key loses to the cached one and is not stored.
  CHECK(cache.AddTextureForKey(second, "stipple") == first);
  CHECK(cache.TextureForKey("stipple") == first);

  const auto water = SmallTexture();
  const auto dots = SmallTexture();
  cache.AddTextureForKey(water, "water");
  // This lookup makes "water" the least recently used entry. Adding "dots" to the full two-entry
  // cache then evicts "water" rather than "stipple".
  cache.TextureForKey("stipple");
  cache.AddTextureForKey(dots, "dots");
  CHECK(cache.TextureForKey("stipple") == first);
  CHECK_FALSE(cache.TextureForKey("water"));
  CHECK(cache.TextureForKey("dots") == dots);
}

TEST_CASE("threads looking up and adding one key all end with one texture") {
  ScopedKRVContext scope;
  TextureCache cache(4, "cache");
  std::vector<base::reffed_ptr<renderer::TextureState>> textures;
  for (int i = 0; i < 4; ++i) textures.push_back(SmallTexture());
  std::vector<base::reffed_ptr<renderer::TextureState>> results(textures.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < textures.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 200; ++round) {
        // A thread can see the key missing and still lose the race to add it. AddTextureForKey
        // then returns the winner's texture instead of its own.
        if (!cache.TextureForKey("shared")) {
          results[i] = cache.AddTextureForKey(textures[i], "shared");
        }
      }
      // A final lookup ensures every slot is filled even if a thread never added. The capacity of
      // 4 keeps the single key from being evicted.
      results[i] = cache.TextureForKey("shared");
    });
  }
  for (auto& thread : threads) thread.join();
  // Every thread must end with the same non-null texture.
  for (const auto& result : results) CHECK(result == results.front());
  CHECK(results.front());
}

}  // namespace
}  // namespace krvcore::vector
