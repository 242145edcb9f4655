/*
 * Exercises GLText with a real GlyphCache and GL context: asynchronous glyph loading and what
 * invalidates it, synchronous updates served from prefetched glyph sets, the pixels a text's two
 * entities draw, and glyph lookup across faces for mixed scripts. Asynchronous tests start a load
 * with UpdateRenderableDataIfNecessary(false), which returns false until the cache's queue has run
 * the load and the main run loop has delivered its completion; DeliverGlyphLoads does both. Glyph
 * set counts are read from the cache, which keeps one set per face and outline width, so they show
 * which lookups each step made.
 */
#include "labels/gl_text.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <string>

#include "labels/glyph_test_support.h"
#include "labels/text_line.h"
#include "platform/foundation/run_loop.h"
#include "renderer/gl_render_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::vector::text::GLText;
using krvcore::vector::text::GlyphCache;

// Lets the glyph queue finish what it has and the owner thread deliver the completions.
void DeliverGlyphLoads(GlyphCache& cache) {
  // Blocks until the serial glyph queue has run every load already submitted; the completions
  // those loads post have not run yet after this.
  cache.WaitUntilGlyphsLoaded();
  // Runs the main loop until idle a few times so the posted completions reach the text before the
  // checks.
  for (int i = 0; i < 3; ++i) platform::RunLoop::main()->runUntilIdle();
}

}  // namespace

TEST_CASE("an asynchronous text loads its glyphs, then builds one group per texture and layer") {
  renderer_gl_test::ScopedKRVContext gl;
  auto cache = MakeReffed<GlyphCache>("GlyphCache", platform::RunLoop::main(), 2.0);
  auto text = MakeReffed<GLText>(cache);
  text->set_font(glyph_test::LabelFont("Tessly-Regular", 14));
  text->set_text("Harbour");
  text->set_baseline({{0, 0}, {100, 0}});
  text->set_outline_color(0xFFFFFFFFu);

  // The first update only starts the load on the glyph queue, so it reports no renderable data
  // yet.
  CHECK_FALSE(text->UpdateRenderableDataIfNecessary(false));
  CHECK_FALSE(text->HasLoadedAllGlyphs());
  CHECK_FALSE(text->UpdateRenderableDataIfNecessary(false));  // the load is still out

  SUBCASE("the completion makes the next update build the groups") {
    DeliverGlyphLoads(*cache);
    CHECK(text->UpdateRenderableDataIfNecessary(false));
    CHECK(text->HasLoadedAllGlyphs());
    // Seven quads for the seven letters, all in one atlas texture, hence one fill and one outline
    // group; the outline group exists because an outline colour was set.
    REQUIRE(text->fill_groups().size() == 1);
    REQUIRE(text->outline_groups().size() == 1);
    CHECK(text->fill_groups()[0]->quads().size() == 7);
    CHECK(text->fill_groups()[0]->texture() != nullptr);
    // The generation counts group rebuilds; the first build makes it 1.
    CHECK(text->groups_generation() == 1);

    // Colours rewrite quads in place; an equal colour marks nothing.
    text->set_color(0xFF000000u);
    // Black is the fill colour already in use, so setting it again leaves the update nothing to
    // do.
    CHECK_FALSE(text->UpdateRenderableDataIfNecessary(false));
    text->set_color(0xFF336699u);
    CHECK(text->UpdateRenderableDataIfNecessary(false));
    // A colour change rewrites the quads (version 1) without a rebuild, so the generation stays 1;
    // the first byte of a vertex colour is 0x33 from 0xFF336699.
    CHECK(text->groups_generation() == 1);
    CHECK(text->fill_groups()[0]->quads_version() == 1);
    CHECK(text->fill_groups()[0]->quads()[0].vertices[0].color[0] == 0x33);

    // A new outline width looks glyphs up again and rebuilds.
    text->set_outline_width(1.5f);
    // A synchronous update loads the outline glyphs at 1.5 at once; the cache now lists the fill
    // set, the outline set at the default width and the new one at 1.5, three in all.
    text->UpdateRenderableDataIfNecessary(true);
    CHECK(text->groups_generation() == 2);
    CHECK(cache->GlyphSetCount() == 3);
  }
  SUBCASE("a cache clear during the load makes the text ignore it and load again") {
    // Clearing drops the cache's sets while the load in flight still holds its own set, so the
    // load runs but its result no longer belongs to the cache.
    cache->Clear();
    DeliverGlyphLoads(*cache);
    CHECK_FALSE(text->HasLoadedAllGlyphs());
    // No lookup has been made since the clear, so the cache lists no sets.
    CHECK(cache->GlyphSetCount() == 0);
    // The old load's completion was ignored: a fresh lookup in fresh sets, loaded again.
    CHECK_FALSE(text->UpdateRenderableDataIfNecessary(false));
    // The new lookup made a fill and an outline set again.
    CHECK(cache->GlyphSetCount() == 2);
    DeliverGlyphLoads(*cache);
    CHECK(text->UpdateRenderableDataIfNecessary(false));
    REQUIRE(text->fill_groups().size() == 1);
  }
}

TEST_CASE("prefetched glyphs let a synchronous text finish without loading") {
  renderer_gl_test::ScopedKRVContext gl;
  auto cache = MakeReffed<GlyphCache>("GlyphCache", platform::RunLoop::main(), 2.0);
  const auto font = glyph_test::LabelFont("Tessly-Regular", 12);
  const auto line = krvcore::vector::text::CreateCTLine("Quay", font, 0);
  REQUIRE(line);
  // Loads the line's fill and outline glyphs at the default outline width ahead of time, making
  // the two sets that a later text in the same font will match.
  GLText::PrefetchGlyphs(cache.get(), *line, font, true, GLText::kDefaultOutlineWidth);
  CHECK(cache->GlyphSetCount() == 2);
  // Atlas count after the prefetch; an unchanged count after the update shows the text placed
  // nothing new.
  const size_t atlases = cache->pool()->AtlasCount();

  auto text = MakeReffed<GLText>(cache);
  text->set_font(font);
  text->set_text("Quay");
  text->set_baseline({{0, 0}, {50, 0}});
  // A synchronous update succeeds at once because every glyph is already in the shared sets.
  CHECK(text->UpdateRenderableDataIfNecessary(true));
  CHECK(text->HasLoadedAllGlyphs());
  CHECK(cache->pool()->AtlasCount() == atlases);
  CHECK(cache->GlyphSetCount() == 2);
}

TEST_CASE("a text's entities draw outlines under fills and nothing outside their quads") {
  using krvcore::renderer::kEntityStateBlend;
  using krvcore::renderer::kEntityStateShader;
  using krvcore::renderer::kEntityStateTexture0;
  constexpr int kWidth = 160, kHeight = 48;
  constexpr krvcore::renderer::PassID kPass = 0;
  renderer_gl_test::ScopedKRVContext gl;
  renderer_gl_test::ScopedRenderFramebuffer target(gl.state(), kWidth, kHeight);
  auto cache = MakeReffed<GlyphCache>("GlyphCache", platform::RunLoop::main(), 2.0);
  auto text = MakeReffed<GLText>(cache);
  text->set_font(glyph_test::LabelFont("Tessly-Bold", 24));
  text->set_text("Harbour");
  text->set_baseline({{6, 14}, {150, 14}});
  text->set_color(0xFFFF0000u);
  text->set_outline_color(0xFF0000FFu);

  std::vector<krvcore::base::reffed_ptr<krvcore::renderer::Entity>> entities;
  // The outline entity comes first, so it is drawn before and under the fill.
  text->CreateEntities(kPass, &entities, true);
  REQUIRE(entities.size() == 2);
  REQUIRE(text->outline_groups().size() == 1);
  CHECK(entities[0]->State(kEntityStateTexture0, kPass) == text->outline_groups()[0]->texture());
  CHECK(entities[1]->State(kEntityStateTexture0, kPass) == text->fill_groups()[0]->texture());
  // Pushes the glyph pixels drawn into the atlases to their textures before anything samples them.
  cache->UploadTextureAtlases();

  // Text space is framebuffer pixels.
  krvcore::math::Matrix4f mvp;
  // Maps x in [0, 160] and y in [0, 48] to clip space [-1, 1]: x = 80 gives 80 * 2 / 160 - 1 = 0.
  mvp.at(0, 0) = 2.0f / kWidth;
  mvp.at(1, 1) = 2.0f / kHeight;
  mvp.at(0, 3) = -1;
  mvp.at(1, 3) = -1;
  for (const auto& entity : entities) {
    auto shader = entity->State(kEntityStateShader, kPass);
    auto texture = entity->State(kEntityStateTexture0, kPass);
    auto blend = entity->State(kEntityStateBlend, kPass);
    auto data = entity->GetVertexData(kPass);
    REQUIRE(shader->UsingRef());
    REQUIRE(data->UsingRef());
    // Binds program, texture, blend and vertex data in that order, draws, then unwinds in reverse.
    shader->PreDraw(nullptr, nullptr);
    static_cast<krvcore::renderer::ShaderState*>(shader.get())
        ->CopyDataToGL(nullptr, nullptr, mvp, kPass);
    texture->PreDraw(nullptr, nullptr);
    blend->PreDraw(nullptr, nullptr);
    data->PreDraw(nullptr, nullptr);
    data->Draw(nullptr);
    data->PostDraw(nullptr);
    blend->PostDraw(nullptr, nullptr);
    data->UsingUnref();
    shader->UsingUnref();
  }

  // The outline quads bound everything drawn.
  float x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
  // Union of the outline quads' corners, the widest ink the text can have.
  for (const auto& quad : text->outline_groups()[0]->quads()) {
    for (const auto& v : quad.vertices) {
      x0 = std::min(x0, v.x), y0 = std::min(y0, v.y);
      x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    }
  }
  int solid_fill = 0, outline = 0, outside_ink = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto p = renderer_gl_test::Pixel(x, y);
      // A pixel covers [x, x + 1), so it counts as inside when it overlaps the box at all: with x0
      // = 5.5, pixel 5 is inside since 6 > 5.5.
      const bool inside = x + 1 > x0 && x < x1 && y + 1 > y0 && y < y1;
      if (!inside && p[3] != 0) ++outside_ink;
      // Opaque pure red is fill with no outline blended in; opaque pure blue is outline left
      // visible around the fills.
      if (p[0] == 255 && p[2] == 0 && p[3] == 255) ++solid_fill;
      if (p[2] == 255 && p[0] == 0 && p[3] == 255) ++outline;
    }
  }
  CHECK(outside_ink == 0);
  CHECK(solid_fill > 50);
  CHECK(outline > 50);
}

TEST_CASE("a label mixing scripts draws every character with a glyph of a face that has it") {
  renderer_gl_test::ScopedKRVContext gl;
  auto cache = MakeReffed<GlyphCache>("GlyphCache", platform::RunLoop::main(), 2.0);
  const auto font = glyph_test::LabelFont("Tessly-Regular", 14);
  // Latin and Greek from the label font; Chinese from a fallback face (the CJK font that
  // scripts/install-deps installs).
  const std::u32string characters = U"Athens \u0391\u03B8\u03AE\u03BD\u03B1 \u5317\u4EAC";
  const std::string text = "Athens \u0391\u03B8\u03AE\u03BD\u03B1 \u5317\u4EAC";
  const auto line = krvcore::vector::text::CreateCTLine(text, font, 0);
  REQUIRE(line);
  // One glyph per code point, though the UTF-8 string holds more bytes than that.
  REQUIRE(line->glyphs.size() == characters.size());
  // Two faces: the label font and one fallback.
  REQUIRE(line->fonts.size() == 2);
  for (size_t i = 0; i < characters.size(); ++i) {
    CAPTURE(static_cast<uint32_t>(characters[i]));
    const auto& face = line->fonts[line->FontOfGlyph(i)];
    // Not the missing-glyph box: the glyph of the character in its face's own map.
    CHECK(line->glyphs[i] != 0);
    CHECK(line->glyphs[i] == glyph_test::CmapGlyph(face, characters[i]));
    // Characters from 0x4E00 up come from the fallback face, index 1; all others from the label
    // font.
    CHECK(line->FontOfGlyph(i) == (characters[i] >= 0x4E00 ? 1 : 0));
  }

  auto drawn = MakeReffed<GLText>(cache);
  drawn->set_font(font);
  drawn->set_text(text);
  drawn->set_baseline({{0, 0}, {200, 0}});
  drawn->set_outline_color(0xFFFFFFFFu);
  CHECK(drawn->UpdateRenderableDataIfNecessary(true));
  CHECK(drawn->HasLoadedAllGlyphs());
  // Fill and outline glyph sets of each of the two faces.
  CHECK(cache->GlyphSetCount() == 4);
  // Every character but the two spaces has ink of its own on the screen.
  size_t quads = 0;
  // Spaces have no outline, so their glyphs take no atlas space and make no quad.
  for (const auto& group : drawn->fill_groups()) quads += group->quads().size();
  CHECK(quads == characters.size() - 2);
}
