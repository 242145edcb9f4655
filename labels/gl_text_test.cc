#include "labels/gl_text.h"

#include <doctest/doctest.h>

#include "labels/glyph_test_support.h"
#include "platform/foundation/run_loop.h"
#include "renderer/gl_render_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::vector::text::GLText;
using krvcore::vector::text::GlyphCache;

// Lets the glyph queue finish what it has and the owner thread deliver the completions.
void DeliverGlyphLoads(GlyphCache& cache) {
  cache.WaitUntilGlyphsLoaded();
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

  CHECK_FALSE(text->UpdateRenderableDataIfNecessary(false));
  CHECK_FALSE(text->HasLoadedAllGlyphs());
  CHECK_FALSE(text->UpdateRenderableDataIfNecessary(false));  // the load is still out

  SUBCASE("the completion makes the next update build the groups") {
    DeliverGlyphLoads(*cache);
    CHECK(text->UpdateRenderableDataIfNecessary(false));
    CHECK(text->HasLoadedAllGlyphs());
    REQUIRE(text->fill_groups().size() == 1);
    REQUIRE(text->outline_groups().size() == 1);
    CHECK(text->fill_groups()[0]->quads().size() == 7);
    CHECK(text->fill_groups()[0]->texture() != nullptr);
    CHECK(text->groups_generation() == 1);

    // Colours rewrite quads in place; an equal colour marks nothing.
    text->set_color(0xFF000000u);
    CHECK_FALSE(text->UpdateRenderableDataIfNecessary(false));
    text->set_color(0xFF336699u);
    CHECK(text->UpdateRenderableDataIfNecessary(false));
    CHECK(text->groups_generation() == 1);
    CHECK(text->fill_groups()[0]->quads_version() == 1);
    CHECK(text->fill_groups()[0]->quads()[0].vertices[0].color[0] == 0x33);

    // A new outline width looks glyphs up again and rebuilds.
    text->set_outline_width(1.5f);
    text->UpdateRenderableDataIfNecessary(true);
    CHECK(text->groups_generation() == 2);
    CHECK(cache->GlyphSetCount() == 3);
  }
  SUBCASE("a cache clear during the load makes the text ignore it and load again") {
    cache->Clear();
    DeliverGlyphLoads(*cache);
    CHECK_FALSE(text->HasLoadedAllGlyphs());
    CHECK(cache->GlyphSetCount() == 0);
    // The old load's completion was ignored: a fresh lookup in fresh sets, loaded again.
    CHECK_FALSE(text->UpdateRenderableDataIfNecessary(false));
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
  GLText::PrefetchGlyphs(cache.get(), *line, font, true, GLText::kDefaultOutlineWidth);
  CHECK(cache->GlyphSetCount() == 2);
  const size_t atlases = cache->pool()->AtlasCount();

  auto text = MakeReffed<GLText>(cache);
  text->set_font(font);
  text->set_text("Quay");
  text->set_baseline({{0, 0}, {50, 0}});
  CHECK(text->UpdateRenderableDataIfNecessary(true));
  CHECK(text->HasLoadedAllGlyphs());
  CHECK(cache->pool()->AtlasCount() == atlases);
  CHECK(cache->GlyphSetCount() == 2);
}
