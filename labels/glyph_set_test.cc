/*
 * Tests GlyphSet in four areas: its rasterisation against FreeType's own reference rendering, the
 * outcome of each glyph in a load (drawn, empty, error or never tried), asynchronous loads with
 * their callback queue and lifetime, and the tolerance of Matches. Each test makes a fresh pool
 * with AlphaPool and a fresh serial queue with GlyphQueue, so no glyph cache is shared between
 * cases. A scoped GL context covers the tests that load glyphs, because the atlases upload GL
 * textures and free them when the set dies.
 */
#include "labels/glyph_set.h"

#include <doctest/doctest.h>

#include <chrono>
#include <future>
#include <thread>

#include "labels/atlas_readback_test_support.h"
#include "labels/glyph_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/gles.h"
#include "renderer/gl_render_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::TextureAtlasLayoutShelfFactory;
using krvcore::vector::TextureAtlasPool;
using krvcore::vector::text::GlyphFace;
using krvcore::vector::text::GlyphSet;
using krvcore::vector::text::TextureAtlasGlyph;

// A pool of single-channel alpha atlases, each size by size, and at most max_atlases of them, laid
// out by the given shelf factory. The pool keeps the factory's address, so the caller's factory
// must outlive the pool; each test declares its factory before making any pool.
reffed_ptr<TextureAtlasPool> AlphaPool(int32_t size, size_t max_atlases,
                                       const TextureAtlasLayoutShelfFactory& factory) {
  return MakeReffed<TextureAtlasPool>("GlyphCache", size, max_atlases, GL_ALPHA, GL_UNSIGNED_BYTE,
                                      true, platform::RunLoop::main(), &factory);
}

// Each call makes a new serial queue, so each set rasterises on its own queue.
std::shared_ptr<platform::DispatchQueue> GlyphQueue() {
  return platform::DispatchQueue::createSerial("com.orvane.Maps.GlyphCache");
}

}  // namespace

TEST_CASE("a glyph's region holds FreeType's own rendering inside its margin") {
  renderer_gl_test::ScopedKRVContext gl;
  constexpr int kAtlas = 64;
  renderer_gl_test::ScopedRenderFramebuffer target(gl.state(), kAtlas, kAtlas);
  const TextureAtlasLayoutShelfFactory factory;
  const auto font = glyph_test::LabelFont("Tessly-Regular", 16);
  auto face = GlyphFace::Create(font);
  REQUIRE(face);

  struct Case {
    float outline;
    int margin;
  };
  // Each case pairs an outline width with the margin the set is expected to leave: outline 0 gives
  // margin 1, and outline 2.8 gives margin 3.
  for (const Case c : {Case{0, 1}, Case{2.8f, 3}}) {
    CAPTURE(c.outline);
    auto pool = AlphaPool(kAtlas, 4, factory);
    auto set = MakeReffed<GlyphSet>(pool, GlyphQueue(), face, c.outline, 1.0f);
    const uint16_t glyph = face->GlyphForCharacter('g');
    REQUIRE(set->LoadGlyphsSync({glyph}));
    auto loaded = set->GetGlyph(glyph);
    REQUIRE(loaded != nullptr);
    REQUIRE(loaded != TextureAtlasGlyph::EmptyGlyph());
    REQUIRE(loaded != TextureAtlasGlyph::ErrorGlyph());

    const auto reference = glyph_test::Render(font, 'g', c.outline);
    const auto& region = loaded->region();
    // The region is the reference's integral box widened by the margin on both sides; for a box 9
    // pixels wide and margin 3, the region is 15 pixels wide.
    CHECK(region.width == reference.box_x1 - reference.box_x0 + 2 * c.margin);
    CHECK(region.height == reference.box_y1 - reference.box_y0 + 2 * c.margin);
    // The bounds start margin pixels left of the floored box edge.
    CHECK(loaded->bounds().minX() == doctest::Approx(reference.box_x0 - c.margin));
    CHECK(loaded->bounds().size.height == doctest::Approx(region.height));

    pool->UploadTextureAtlases();
    atlas_readback_test::DrawTexture(loaded->texture().get());
    // The glyph origin lies `margin` pixels inside the region from the integral box's corner.
    const int origin_x = region.x + c.margin - static_cast<int>(reference.box_x0);
    const int origin_y = region.y + c.margin - static_cast<int>(reference.box_y0);
    int mismatches = 0, inked = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
      for (int x = region.x; x < region.x + region.width; ++x) {
        const uint8_t expected = reference.At(x - origin_x, y - origin_y);
        // Index 3 is the alpha byte of the read-back pixel; the atlas holds coverage only in
        // alpha.
        const uint8_t seen = atlas_readback_test::AtlasPixel(kAtlas, x, y)[3];
        if (seen != expected) ++mismatches;
        if (seen != 0) ++inked;
      }
    }
    // The comparison is exact, byte for byte; the ink count guards against an empty region passing
    // by matching an empty reference.
    CHECK(mismatches == 0);
    CHECK(inked > 20);
    // The margin's outer ring stays clear.
    for (int x = region.x; x < region.x + region.width; ++x) {
      CHECK(atlas_readback_test::AtlasPixel(kAtlas, x, region.y)[3] == 0);
    }
  }
}

TEST_CASE("glyph loads: empty glyphs, refused regions and loads that resume") {
  renderer_gl_test::ScopedKRVContext gl;
  const TextureAtlasLayoutShelfFactory factory;
  const auto font = glyph_test::LabelFont("Tessly-Regular", 30);
  auto face = GlyphFace::Create(font);
  REQUIRE(face);

  SUBCASE("a space gets the empty glyph and all three count as loaded") {
    auto set = MakeReffed<GlyphSet>(AlphaPool(128, 4, factory), GlyphQueue(), face, 0.f, 1.f);
    const std::vector<uint16_t> glyphs = {
        face->GlyphForCharacter('a'), face->GlyphForCharacter(' '), face->GlyphForCharacter('b')};
    CHECK(set->LoadGlyphsSync(glyphs));
    CHECK(set->GetGlyph(glyphs[1]) == TextureAtlasGlyph::EmptyGlyph());
    reffed_ptr<TextureAtlasGlyph> out[3];
    CHECK(set->GetGlyphs(glyphs.data(), 3, out));
    CHECK(out[0]->texture() != nullptr);
    CHECK(set->StringValue().find("glyph count: 3]") != std::string::npos);
  }
  SUBCASE("the pool refusing the third of five leaves two drawn, one error, two unloaded") {
    const std::vector<uint16_t> glyphs = {
        face->GlyphForCharacter('H'), face->GlyphForCharacter('N'), face->GlyphForCharacter('O'),
        face->GlyphForCharacter('U'), face->GlyphForCharacter('D')};
    // Atlases just big enough for one of these regions each; the pool takes two.
    std::vector<platform::Rect> rects;
    REQUIRE(face->BoundingRects(glyphs, &rects));
    // Each region needs its integral box plus 2, one margin pixel per side at outline 0. Side is
    // the largest such extent, so each atlas holds exactly one region and a pool of two refuses
    // the third.
    int side = 0;
    for (const auto& r : rects) {
      side = std::max({side, static_cast<int>(std::ceil(r.maxX()) - std::floor(r.minX())) + 2,
                       static_cast<int>(std::ceil(r.maxY()) - std::floor(r.minY())) + 2});
    }
    auto pool = AlphaPool(side, 2, factory);
    auto set = MakeReffed<GlyphSet>(pool, GlyphQueue(), face, 0.f, 1.f);
    // The load stops at the refusal: the refused glyph is cached as the error glyph, and the
    // glyphs after it get no entry, so GetGlyph returns null for them.
    CHECK_FALSE(set->LoadGlyphsSync(glyphs));
    CHECK(set->GetGlyph(glyphs[0])->texture() != nullptr);
    CHECK(set->GetGlyph(glyphs[1])->texture() != nullptr);
    CHECK(set->GetGlyph(glyphs[2]) == TextureAtlasGlyph::ErrorGlyph());
    CHECK(set->GetGlyph(glyphs[3]) == nullptr);
    CHECK(set->GetGlyph(glyphs[4]) == nullptr);
    CHECK(pool->AtlasCount() == 2);

    // After the pool is emptied, a reload rasterises only the two glyphs that have no entry. The
    // error glyph stays cached and is not retried, which is why the pool again holds two atlases.
    pool->Clear();
    CHECK(set->LoadGlyphsSync(glyphs));
    CHECK(pool->AtlasCount() == 2);  // the last two only: nothing else is rasterised again
    CHECK(set->GetGlyph(glyphs[2]) == TextureAtlasGlyph::ErrorGlyph());
    CHECK(set->GetGlyph(glyphs[4])->texture() != nullptr);
  }
  SUBCASE("an outline width no region can hold gives error glyphs") {
    // NaN and 1e12 are widths for which no margin exists, so the glyph becomes the error glyph
    // rather than being drawn.
    for (const float width : {std::nanf(""), 1e12f}) {
      auto set = MakeReffed<GlyphSet>(AlphaPool(128, 4, factory), GlyphQueue(), face, width, 1.f);
      CHECK_FALSE(set->LoadGlyphsSync({face->GlyphForCharacter('a')}));
      CHECK(set->GetGlyph(face->GlyphForCharacter('a')) == TextureAtlasGlyph::ErrorGlyph());
    }
  }
  SUBCASE("an asynchronous load calls back on the given queue once the glyphs are in") {
    auto set = MakeReffed<GlyphSet>(AlphaPool(128, 4, factory), GlyphQueue(), face, 0.f, 1.f);
    const uint16_t glyph = face->GlyphForCharacter('k');
    auto callbacks = platform::DispatchQueue::createSerial("callbacks");
    // Shared with the callback: its thread may still be inside set_value when the test goes on.
    auto done = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    // A raw pointer is captured so the callback adds no reference of its own; a reffed capture
    // would keep the set alive for as long as the block lives.
    GlyphSet* raw = set.get();
    set->LoadGlyphs({glyph}, callbacks, [done, raw, glyph](bool result) {
      done->set_value(
          {result && raw->GetGlyph(glyph) != nullptr, platform::DispatchQueue::currentLabel()});
    });
    auto future = done->get_future();
    // The ten-second bound makes a lost callback fail the test instead of hanging it.
    REQUIRE(future.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    const auto [loaded, label] = future.get();
    CHECK(loaded);
    CHECK(label == "callbacks");
    // The load holds the set until its callback block is gone; the set's atlases must be
    // freed here, with this thread's GL context current.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop waits, for at most ten seconds, until the load drops its reference. The set then
    // dies on this thread, at the end of the test, while the GL context is current.
    while (!set->RefIsUnique() && std::chrono::steady_clock::now() < end) {
      std::this_thread::yield();
    }
    CHECK(set->RefIsUnique());
  }
}

TEST_CASE("glyph sets match on outline, size and full name") {
  const auto font = glyph_test::LabelFont("Tessly-Regular", 12);
  auto face = GlyphFace::Create(font);
  // twin is a separate face object made from the same font, so it matches only by full name and
  // size.
  auto twin = GlyphFace::Create(font);
  auto bigger = GlyphFace::Create({font.family, 13, false});
  const TextureAtlasLayoutShelfFactory factory;
  auto zero = MakeReffed<GlyphSet>(AlphaPool(64, 1, factory), GlyphQueue(), face, 0.f, 1.f);
  auto one = MakeReffed<GlyphSet>(AlphaPool(64, 1, factory), GlyphQueue(), face, 1.f, 1.f);
  CHECK(zero->Matches(*twin, 0, 1));
  // Together with the next check, this requires the outline tolerance to scale with the width:
  // 4e-6 away from 1 still matches, while 1e-6 away from 0 does not.
  CHECK_FALSE(zero->Matches(*face, 0.000001f, 1));
  CHECK(one->Matches(*face, 1.000004f, 1));
  CHECK_FALSE(one->Matches(*face, 1.1f, 1));
  CHECK_FALSE(zero->Matches(*bigger, 0, 1));
  CHECK_FALSE(zero->Matches(*face, 0, 2));
}
