/*
 * Tests UserTextureCache with a real GL context: one icon per image, the 2-pixel border layout
 * read back from the atlas texture, retirement of unheld icons, behaviour across Clear, the
 * visible part of a region, ClearRef matching, and concurrent taking, finding and clean-up. Pixel
 * checks upload the atlases, draw an icon's texture into a framebuffer of atlas size, and read
 * pixels at offsets from the icon's region.
 */
#include "labels/user_texture_cache.h"

#include <doctest/doctest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "labels/atlas_readback_test_support.h"
#include "platform/foundation/run_loop.h"
#include "renderer/gl_context_pool.h"
#include "renderer/gl_render_test_support.h"

namespace user_texture_cache_cases {

namespace {

using atlas_readback_test::AtlasPixel;
using atlas_readback_test::TwoToneImage;
using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::UserTextureCache;
using RGBA = std::array<uint8_t, 4>;

// Colours are given as RGBA bytes, in the form AtlasPixel returns.
const RGBA kClear{0, 0, 0, 0}, kGreen{0, 255, 0, 255}, kRed{255, 0, 0, 255};

}  // namespace

// doctest reruns this body from the top for each SUBCASE, so each one starts with a fresh cache
// and a held icon.
TEST_CASE("user images get one icon each, drawn inside a 2-pixel border, while held") {
  renderer_gl_test::ScopedKRVContext gl;
  const int atlas_size = krvcore::vector::TextureAtlasPool::DefaultAtlasSize();
  renderer_gl_test::ScopedRenderFramebuffer target(gl.state(), atlas_size, atlas_size);
  auto cache = MakeReffed<UserTextureCache>("UserTextureCache", platform::RunLoop::main(), 2.0);
  const std::shared_ptr<const platform::Image> image = TwoToneImage(30, 20);

  auto icon = cache->IconForRef(image, "marker");
  REQUIRE(icon != nullptr);
  // While the icon is held, the same image pointer yields the same icon.
  CHECK(cache->IconForRef(image, "marker") == icon);
  CHECK(cache->FindIconForRef(image.get()) == icon);
  CHECK(icon->atlas()->AllocatedRegionsCount() == 1);
  CHECK(cache->IconForRef(nullptr, "none") == nullptr);
  const auto region = icon->region();
  // 30 + 2 * 2 = 34 and 20 + 2 * 2 = 24.
  CHECK((region.width == 34 && region.height == 24 && icon->border() == 2));

  const auto drawn = [&](const reffed_ptr<UserTextureCache::UserIcon>& which, int dx, int dy) {
    const auto& r = which->region();
    return AtlasPixel(atlas_size, r.x + dx, r.y + dy);
  };
  cache->UploadTextureAtlases();
  atlas_readback_test::DrawTexture(icon->texture().get());
  // Offset 1 lies in the border, 2 is the image's first pixel, 31 = 2 + 29 and 21 = 2 + 19 are its
  // last column and row, and 32 is past it.
  CHECK(drawn(icon, 1, 2) == kClear);
  CHECK(drawn(icon, 2, 2) == kGreen);
  CHECK(drawn(icon, 31, 21) == kRed);
  CHECK(drawn(icon, 32, 21) == kClear);

  SUBCASE("an icon nobody holds is never found again and gives its region back") {
    auto atlas = icon->atlas();
    // Dropping the outside reference leaves the map as sole holder, so the icon is hidden even
    // before clean-up.
    icon.reset();
    CHECK(cache->FindIconForRef(image.get()) == nullptr);
    // Clean-up retires the icon, and its destructor frees the region.
    cache->Cleanup(false);
    CHECK(cache->IconCount() == 0);
    CHECK(atlas->AllocatedRegionsCount() == 0);
    auto again = cache->IconForRef(image, "marker");
    REQUIRE(again != nullptr);
    // The new icon is allocated in the same atlas, which again holds one region.
    CHECK(atlas->AllocatedRegionsCount() == 1);
  }
  SUBCASE("after a clear a held icon keeps its atlas and its release leaves the map alone") {
    auto old_texture = icon->texture();
    // Clear drops every atlas, but the held icon keeps a reference to its old texture.
    cache->Clear();
    CHECK(cache->pool()->AtlasCount() == 0);
    CHECK(cache->FindIconForRef(image.get()) == nullptr);
    auto fresh = cache->IconForRef(image, "marker");
    REQUIRE(fresh != nullptr);
    CHECK(fresh != icon);
    CHECK(fresh->texture() != old_texture);

    atlas_readback_test::DrawTexture(old_texture.get());
    CHECK(drawn(icon, 2, 2) == kGreen);
    // Releasing the old icon only clears its region in the old atlas; the map entry for fresh
    // stays.
    icon.reset();
    CHECK(cache->FindIconForRef(image.get()) == fresh);
    CHECK(cache->IconCount() == 1);
  }
  SUBCASE("a sprite draws only the visible part of an icon's region and a clear ring around it") {
    // The whole picture is visible: the ring is the border's inner pixel.
    const auto whole = icon->drawn_region();
    // The visible part lies 1 pixel inside the 34 x 24 region: 34 - 2 = 32 and 24 - 2 = 22.
    CHECK((whole.x == region.x + 1 && whole.y == region.y + 1 && whole.width == 32 &&
           whole.height == 22));
    // A 12 x 10 picture visible in columns 3 to 7 and rows 2 to 5 from its top.
    std::vector<uint8_t> bytes(12 * 10 * 4, 0);
    for (int y = 2; y <= 5; ++y) {
      // This sets the fourth byte of each pixel in a 5 x 4 block. The expected part adds a 1-pixel
      // ring: width 5 + 2 = 7, height 4 + 2 = 6, x = 2 + 3 - 1 = 4. y = 5 matches rows 2 to 5 from
      // the top being rows 4 to 7 from the bottom of 10: 2 + 4 - 1 = 5.
      for (int x = 3; x <= 7; ++x) bytes[(y * 12 + x) * 4 + 3] = 40;
    }
    auto margins = cache->IconForRef(
        platform::Image::withPixels(12, 10, platform::PixelFormat::ARGB32Premultiplied,
                                    std::move(bytes)),
        "margins");
    REQUIRE(margins != nullptr);
    const auto r = margins->region();
    const auto part = margins->drawn_region();
    CHECK((part.x == r.x + 4 && part.y == r.y + 5 && part.width == 7 && part.height == 6));
  }
  SUBCASE("ClearRef forgets only the icon it names") {
    auto other = cache->IconForRef(TwoToneImage(4, 4), "other");
    // The icon passed does not match the entry, so nothing is forgotten.
    cache->ClearRef(image.get(), other.get());
    CHECK(cache->FindIconForRef(image.get()) == icon);
    cache->ClearRef(image.get(), icon.get());
    CHECK(cache->FindIconForRef(image.get()) == nullptr);
  }
}

// Thread 0 keeps taking the icon, two threads look it up, and the main thread cleans up meanwhile.
// Any icon found must still name the image.
TEST_CASE("user icons taken and dropped on several threads are never found dying") {
  renderer_gl_test::ScopedKRVContext gl;
  auto cache = MakeReffed<UserTextureCache>("UserTextureCache", platform::RunLoop::main(), 3.0);
  const std::shared_ptr<const platform::Image> image = TwoToneImage(8, 8);
  { auto first = cache->IconForRef(image, "shared"); }  // makes the atlas on this thread
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (t == 0) {
          auto icon = cache->IconForRef(image, "shared");
          CHECK(icon != nullptr);
        } else if (auto icon = cache->FindIconForRef(image.get())) {
          CHECK(icon->image() == image);
          ++found;
        }
      }
    });
  }
  for (int i = 0; i < 200; ++i) cache->Cleanup(false);
  for (auto& thread : threads) thread.join();
  cache->Cleanup(false);
  // After the threads join nobody holds the icon, so the final clean-up retires it while the atlas
  // stays.
  CHECK(cache->IconCount() == 0);
  CHECK(cache->pool()->AtlasCount() == 1);
}

}  // namespace user_texture_cache_cases
