/*
 * Tests that sprite sheets registered with IconTextureCache answer name lookups with the sprite's
 * size and texture rectangle, that the first sheet wins when two share a name, and that sheets
 * survive a clear. A separate test checks an empty sprite table.
 */
#include "labels/icon_texture_cache.h"

#include <doctest/doctest.h>

#include "labels/sprite_sheet_test_support.h"
#include "platform/foundation/run_loop.h"
#include "renderer/gl_render_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::IconTextureCache;
using krvcore::vector::KRVGeneratedTextureAtlas;
using krvcore::vector::TextureAtlasRegion;

// Each item is read as name, sheet, x, y, width and height; for example, the test checks that
// star's region starts at x 16 with width 8.
const KRVTextureAtlasItem kFirstItems[] = {
    {"pin", "sheet", 0, 0, 16, 24},
    {"star", "sheet", 16, 8, 8, 8},
    {"pin", "sheet", 40, 40, 4, 4},  // a second "pin": the first one stays
};
// The sheet is 64 wide and 32 tall and holds three items; the texture width is checked against 64.
const KRVTextureAtlas kFirstSheet = {64, 32, 3, kFirstItems};
const KRVTextureAtlasItem kSecondItems[] = {{"star", "sheet", 32, 0, 10, 10},
                                            {"dot", "sheet", 48, 16, 4, 4}};
const KRVTextureAtlas kSecondSheet = {64, 32, 2, kSecondItems};

}  // namespace

TEST_CASE("sprite sheets answer IconForName with the sprite's size and texture rectangle") {
  renderer_gl_test::ScopedKRVContext gl;
  sprite_sheet_test::SheetFolder folder(64, 32);
  const auto finder = folder.finder();
  auto first = MakeReffed<KRVGeneratedTextureAtlas>("first", &kFirstSheet, &finder);
  auto second = MakeReffed<KRVGeneratedTextureAtlas>("second", &kSecondSheet, &finder);
  REQUIRE(first->texture() != nullptr);
  CHECK(first->texture()->width() == 64);

  auto cache = MakeReffed<IconTextureCache>("IconTextureCache", platform::RunLoop::main());
  CHECK(cache->IconForName("pin") == nullptr);
  cache->AddIconsFromAtlas(first);
  cache->AddIconsFromAtlas(second);

  auto pin = cache->IconForName("pin");
  REQUIRE(pin != nullptr);
  CHECK(pin->width() == 16);
  CHECK(pin->height() == 24);
  CHECK(pin->border() == 0);
  CHECK(pin->texture() == first->texture());
  // Rows count from the bottom of the sheet while texture rows count from its top.
  const auto rect = pin->sprite_texture_rect();
  CHECK(rect.ua == doctest::Approx(0.0));
  // pin covers rows 0 to 24 of a sheet 32 tall, so va = 1 − 24/32 = 0.25 and vb = 1; horizontally,
  // ub = 16/64 = 0.25.
  CHECK(rect.va == doctest::Approx(1 - 24.0 / 32));
  CHECK(rect.ub == doctest::Approx(16.0 / 64));
  CHECK(rect.vb == doctest::Approx(1.0));

  SUBCASE("a name in two sheets answers from the sheet registered first") {
    auto star = cache->IconForName("star");
    REQUIRE(star != nullptr);
    // The width is 8, from the first sheet, not 10 from the second.
    CHECK(star->width() == 8);
    CHECK(star->sprite_region().x == 16);
    REQUIRE(cache->IconForName("dot") != nullptr);
    CHECK(cache->IconForName("dot")->texture() == second->texture());
    CHECK(cache->IconForName("missing") == nullptr);
  }
  SUBCASE("sprite sheets survive a clear") {
    TextureAtlasRegion region;
    // Allocating a region gives the pool one atlas, so the clear has something to drop.
    REQUIRE(cache->pool()->AllocateRegion(20, 20, &region) != nullptr);
    cache->Clear();
    CHECK(cache->pool()->AtlasCount() == 0);
    // After the clear, the lookup returns the same icon object as before it.
    CHECK(cache->IconForName("pin") == pin);
  }
}

TEST_CASE("an empty sprite table makes an atlas without texture or icons") {
  renderer_gl_test::ScopedKRVContext gl;
  // A zero count with a null item table and a null finder.
  const KRVTextureAtlas empty = {8, 8, 0, nullptr};
  auto atlas = MakeReffed<KRVGeneratedTextureAtlas>("empty", &empty, nullptr);
  CHECK(atlas->texture() == nullptr);
  CHECK(atlas->IconForName("pin") == nullptr);
}
