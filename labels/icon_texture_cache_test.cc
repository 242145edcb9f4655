#include "labels/icon_texture_cache.h"

#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <limits>

#include "labels/atlas_readback_test_support.h"
#include "labels/sprite_sheet_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/gles.h"
#include "renderer/gl_render_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::IconTextureCache;
using krvcore::vector::KRVGeneratedTextureAtlas;
using krvcore::vector::TextureAtlasRegion;

const KRVTextureAtlasItem kFirstItems[] = {
    {"pin", "sheet", 0, 0, 16, 24},
    {"star", "sheet", 16, 8, 8, 8},
    {"pin", "sheet", 40, 40, 4, 4},  // a second "pin": the first one stays
};
const KRVTextureAtlas kFirstSheet = {64, 32, 3, kFirstItems};
const KRVTextureAtlasItem kSecondItems[] = {{"star", "sheet", 32, 0, 10, 10},
                                            {"dot", "sheet", 48, 16, 4, 4}};
const KRVTextureAtlas kSecondSheet = {64, 32, 2, kSecondItems};

using RGBA = std::array<uint8_t, 4>;
using atlas_readback_test::TwoToneImage;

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
  CHECK(rect.va == doctest::Approx(1 - 24.0 / 32));
  CHECK(rect.ub == doctest::Approx(16.0 / 64));
  CHECK(rect.vb == doctest::Approx(1.0));

  SUBCASE("a name in two sheets answers from the sheet registered first") {
    auto star = cache->IconForName("star");
    REQUIRE(star != nullptr);
    CHECK(star->width() == 8);
    CHECK(star->sprite_region().x == 16);
    REQUIRE(cache->IconForName("dot") != nullptr);
    CHECK(cache->IconForName("dot")->texture() == second->texture());
    CHECK(cache->IconForName("missing") == nullptr);
  }
  SUBCASE("sprite sheets survive a clear") {
    TextureAtlasRegion region;
    REQUIRE(cache->pool()->AllocateRegion(20, 20, &region) != nullptr);
    cache->Clear();
    CHECK(cache->pool()->AtlasCount() == 0);
    CHECK(cache->IconForName("pin") == pin);
  }
}

TEST_CASE("an empty sprite table makes an atlas without texture or icons") {
  renderer_gl_test::ScopedKRVContext gl;
  const KRVTextureAtlas empty = {8, 8, 0, nullptr};
  auto atlas = MakeReffed<KRVGeneratedTextureAtlas>("empty", &empty, nullptr);
  CHECK(atlas->texture() == nullptr);
  CHECK(atlas->IconForName("pin") == nullptr);
}

TEST_CASE("drawn icons sit inside a 2-pixel transparent border of their region") {
  renderer_gl_test::ScopedKRVContext gl;
  constexpr int kAtlas = 64;
  renderer_gl_test::ScopedRenderFramebuffer target(gl.state(), kAtlas, kAtlas);
  auto cache = MakeReffed<IconTextureCache>("IconTextureCache", platform::RunLoop::main(), kAtlas);
  const auto image = TwoToneImage(30, 20);
  auto icon = cache->AddIconForName("flag", *image);
  REQUIRE(icon != nullptr);
  CHECK((icon->width() == 30 && icon->height() == 20 && icon->border() == 2));
  const TextureAtlasRegion region = icon->region();
  CHECK((region.width == 34 && region.height == 24));
  CHECK(cache->IconForName("flag") == icon);

  cache->UploadTextureAtlases();
  atlas_readback_test::DrawTexture(icon->texture().get());
  const auto at = [&](int dx, int dy) {
    return atlas_readback_test::AtlasPixel(kAtlas, region.x + dx, region.y + dy);
  };
  const RGBA clear{0, 0, 0, 0}, green{0, 255, 0, 255}, red{255, 0, 0, 255};
  CHECK(at(1, 1) == clear);
  CHECK(at(2, 2) == green);  // the image's bottom-left pixel
  CHECK(at(31, 20) == green);
  CHECK(at(31, 21) == red);  // its top row
  CHECK(at(32, 21) == clear);
  CHECK(at(2, 22) == clear);

  SUBCASE("a second icon under a taken name is returned but the first one stays") {
    auto again = cache->AddIconForName("flag", *image);
    REQUIRE(again != nullptr);
    CHECK(again != icon);
    CHECK_FALSE(again->region().SamePlace(region));
    CHECK(cache->IconForName("flag") == icon);
  }
  SUBCASE("a scaled icon takes the scaled size plus the border") {
    auto big = cache->AddIconForName("big", *image, 2);
    REQUIRE(big != nullptr);
    CHECK((big->width() == 60 && big->height() == 40));
    CHECK((big->region().width == 64 && big->region().height == 44));
  }
  SUBCASE("removing clears the region and gives it back") {
    cache->RemoveIconForName("flag");
    cache->RemoveIconForName("flag");  // absent: nothing happens
    CHECK(cache->IconForName("flag") == nullptr);
    CHECK(icon->atlas()->AllocatedRegionsCount() == 0);
    cache->UploadTextureAtlases();
    atlas_readback_test::DrawTexture(icon->texture().get());
    CHECK(at(2, 2) == clear);
    CHECK(at(31, 21) == clear);
  }
  SUBCASE("a clear forgets drawn icons") {
    cache->Clear();
    CHECK(cache->IconForName("flag") == nullptr);
  }
}

TEST_CASE("an icon size that cannot be placed gives no icon") {
  renderer_gl_test::ScopedKRVContext gl;
  auto cache = MakeReffed<IconTextureCache>("IconTextureCache", platform::RunLoop::main());
  const auto image = TwoToneImage(4, 4);
  for (const float scale : {std::nanf(""), -1.0f, std::numeric_limits<float>::infinity(), 1e9f}) {
    CAPTURE(scale);
    CHECK(cache->AddIconForName("bad", *image, scale) == nullptr);
  }
  CHECK(cache->pool()->AtlasCount() == 0);
  CHECK(cache->IconForName("bad") == nullptr);
}
