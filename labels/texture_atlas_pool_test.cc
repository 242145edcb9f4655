/*
 * Checks, for both the shelf and the guillotine layouts, that a pool refuses negative and extreme
 * sizes without writing the output region or making an atlas. It also checks that the pool still
 * makes a normal atlas afterwards.
 */
#include "labels/texture_atlas_pool.h"

#include <doctest/doctest.h>

#include <limits>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/gl/gles.h"
#include "renderer/gl_render_test_support.h"

namespace atlas_pool_cases {

namespace {

using krvcore::base::MakeReffed;
using krvcore::vector::TextureAtlasLayoutFactory;
using krvcore::vector::TextureAtlasLayoutGuillotineFactory;
using krvcore::vector::TextureAtlasLayoutShelfFactory;
using krvcore::vector::TextureAtlasPool;
using krvcore::vector::TextureAtlasRegion;

}  // namespace

TEST_CASE("an atlas pool refuses negative and overflowing sizes, placing nothing anywhere") {
  renderer_gl_test::ScopedKRVContext gl;
  // The 600-pixel request below must pass the GL size check to get its own oversized atlas.
  REQUIRE(krvcore::renderer::GLState::GetMaxTextureSize() >= 600);
  const TextureAtlasLayoutShelfFactory shelf;
  const TextureAtlasLayoutGuillotineFactory guillotine;
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  for (const TextureAtlasLayoutFactory* factory :
       {static_cast<const TextureAtlasLayoutFactory*>(&shelf),
        static_cast<const TextureAtlasLayoutFactory*>(&guillotine)}) {
    const std::string layout = factory == &shelf ? "shelf" : "guillotine";
    CAPTURE(layout);
    // Allows up to 3 atlases of 512 pixels; only two are made here.
    auto pool = MakeReffed<TextureAtlasPool>("UserTextureCache", 512, 3, GL_RGBA, GL_UNSIGNED_BYTE,
                                             true, platform::RunLoop::main(), factory);
    // An oversized request gets an atlas of exactly its own size, which it fills.
    TextureAtlasRegion wide;
    const auto first = pool->AllocateRegion(600, 20, &wide);
    REQUIRE(first != nullptr);
    // 600 exceeds 512, so the atlas is 600x20 rather than 512x512, and the region fills it
    // completely.
    CHECK((first->width() == 600 && first->height() == 20));

    struct Size {
      int width;
      int height;
    };
    for (const Size request : {Size{-50, 10}, Size{10, -50}, Size{kMin, kMin}, Size{kMin, 1},
                               Size{kMax, 1}, Size{1, kMax}}) {
      CAPTURE(request.width);
      CAPTURE(request.height);
      TextureAtlasRegion out;
      // A non-default x shows that a refused request leaves `out` exactly as it was, neither
      // zeroed nor partly written.
      out.x = 11;
      CHECK(pool->AllocateRegion(request.width, request.height, &out) == nullptr);
      CHECK((out.x == 11 && out.y == 0 && out.width == 0 && out.height == 0));
      // No refused request adds an atlas, including kMax, which is also above the GL limit.
      CHECK(pool->AtlasCount() == 1);
    }
    // A request that fits nowhere yet still gets a new normal atlas, at its corner.
    TextureAtlasRegion next;
    // The only atlas is full, so a new atlas of the normal 512 size is made and the region lands
    // at its origin.
    const auto second = pool->AllocateRegion(30, 30, &next);
    REQUIRE(second != nullptr);
    CHECK(second != first);
    CHECK((second->width() == 512 && next.x == 0 && next.y == 0));
    CHECK(pool->AtlasCount() == 2);
  }
}

}  // namespace atlas_pool_cases
