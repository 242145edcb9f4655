/*
 * Tests GLTextGroup's entity life cycle against a real EntityRenderer and GlyphCache.
 */
#include "labels/gl_text_group.h"

#include <doctest/doctest.h>

#include "labels/glyph_test_support.h"
#include "platform/foundation/run_loop.h"
#include "renderer/gl_render_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::vector::text::GLText;
using krvcore::vector::text::GLTextGroup;
using krvcore::vector::text::GlyphCache;

}  // namespace

TEST_CASE("a text group adds its texts' entities while visible and takes them out when not") {
  renderer_gl_test::ScopedKRVContext gl;
  krvcore::renderer::EntityRenderer renderer;
  auto cache = MakeReffed<GlyphCache>("GlyphCache", platform::RunLoop::main(), 2.0);
  auto group = MakeReffed<GLTextGroup>();
  CHECK(group->HasLoadedAllGlyphs());

  SUBCASE("a group without texts is loaded and makes no entities") {
    // Adding an empty set of entities still counts as a change.
    CHECK(group->PrepareToDraw(&renderer, nullptr, true, 0));
    CHECK(group->entities().empty());
  }
  SUBCASE("entities follow loading and visibility") {
    auto text = MakeReffed<GLText>(cache);
    text->set_font(glyph_test::LabelFont("Tessly-Regular", 14));
    text->set_text("Pier");
    text->set_baseline({{0, 0}, {60, 0}});
    group->set_gl_texts({text});
    CHECK_FALSE(group->IsStable());
    group->PrepareToDraw(&renderer, nullptr, true, 0);
    CHECK(group->entities().empty());  // glyphs still loading
    cache->WaitUntilGlyphsLoaded();
    // Load completions are posted to the main run loop, which must run before the text sees its
    // glyphs.
    for (int i = 0; i < 3; ++i) platform::RunLoop::main()->runUntilIdle();
    CHECK(group->PrepareToDraw(&renderer, nullptr, true, 0));
    // One outline entity and one fill entity, so each layer uses one texture.
    CHECK(group->entities().size() == 2);
    CHECK(group->IsStable());
    CHECK_FALSE(group->PrepareToDraw(&renderer, nullptr, true, 0));
    // Hiding removes the entities once; hiding again changes nothing.
    CHECK(group->PrepareToDraw(&renderer, nullptr, false, 0));
    CHECK_FALSE(group->PrepareToDraw(&renderer, nullptr, false, 0));
  }
}
