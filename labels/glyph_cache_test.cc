/*
 * Checks the glyph cache's screen-scale table, how its atlas pool allocates and clears at scale 2,
 * the sharing and clearing of glyph sets, and the mapping of label font types to their variants
 * and fonts. Cases run in loops with CAPTURE so a failure shows the scale or type that broke; a
 * ClearCounter listener counts the clears the cache reports.
 */
#include "labels/glyph_cache.h"

#include <doctest/doctest.h>

#include "labels/glyph_test_support.h"
#include "labels/label_font.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/gles.h"
#include "renderer/gl_render_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::TextureAtlasCache;
using krvcore::vector::TextureAtlasRegion;
using krvcore::vector::text::GlyphCache;
using krvcore::vector::text::GlyphFace;

// Counts how many times the cache tells its listeners it cleared.
struct ClearCounter : TextureAtlasCache::Listener {
  void TextureAtlasCacheDidClear(TextureAtlasCache*) override { ++clears; }
  int clears = 0;
};

}  // namespace

TEST_CASE("the glyph atlas configuration is the first row at or above the screen scale") {
  struct Case {
    double scale;
    int32_t size, max, threshold;
  };
  for (const Case c :
       {Case{0.5, 512, 10, 5}, Case{1.0, 512, 10, 5}, Case{1.5, 512, 12, 6}, Case{2.0, 512, 12, 6},
        Case{3.0, 1024, 6, 3}, Case{3.5, 1024, 6, 3}, Case{1.0, 512, 10, 5}}) {
    CAPTURE(c.scale);
    const auto row = GlyphCache::ConfigurationForScreenScale(c.scale);
    CHECK(row.atlas_size == c.size);
    CHECK(row.max_atlases == c.max);
    CHECK(row.cleanup_threshold == c.threshold);
  }
}

TEST_CASE("at scale 2 the glyph cache makes 512 alpha atlases and clears above six") {
  renderer_gl_test::ScopedKRVContext gl;
  auto cache = MakeReffed<GlyphCache>("GlyphCache", platform::RunLoop::main(), 2.0);
  ClearCounter listener;
  cache->AddListener(&listener);
  TextureAtlasRegion region;
  auto atlas = cache->pool()->AllocateRegion(512, 512, &region);
  REQUIRE(atlas != nullptr);
  CHECK((atlas->width() == 512 && atlas->height() == 512));
  CHECK(atlas->texture()->image_data()->GetSignature() ==
        krvcore::renderer::ImageDataSignature(512, 512, GL_ALPHA, GL_UNSIGNED_BYTE));
  // A region wider than an atlas still succeeds, in an atlas sized to the region, 600 by 20.
  auto wide = cache->pool()->AllocateRegion(600, 20, &region);
  REQUIRE(wide != nullptr);
  CHECK((wide->width() == 600 && wide->height() == 20));
  for (int i = 0; i < 4; ++i) REQUIRE(cache->pool()->AllocateRegion(512, 512, &region));
  // Six atlases: the limit of 12 is not reached and the threshold of 6 is not exceeded, so cleanup
  // leaves them.
  cache->Cleanup(false);
  CHECK(cache->pool()->AtlasCount() == 6);
  CHECK(listener.clears == 0);
  REQUIRE(cache->pool()->AllocateRegion(512, 512, &region));
  // A seventh atlas passes the threshold of 6; cleanup then empties the pool and reports one
  // clear.
  cache->Cleanup(false);
  CHECK(cache->pool()->AtlasCount() == 0);
  CHECK(listener.clears == 1);
  cache->RemoveListener(&listener);
}

TEST_CASE("glyph sets are shared by equal fonts and dropped by a clear") {
  renderer_gl_test::ScopedKRVContext gl;
  const auto font = glyph_test::LabelFont("Tessly-Regular", 14);
  // An explicit atlas size of 64, with the defaults of 10 atlases and threshold 5.
  auto cache = MakeReffed<GlyphCache>("GlyphCache", platform::RunLoop::main(), 64);
  auto set = cache->GetGlyphSet(GlyphFace::Create(font), 0);
  REQUIRE(set != nullptr);
  // A second face object of the same font matches by size and full name.
  CHECK(cache->GetGlyphSet(GlyphFace::Create(font), 0) == set);
  CHECK(cache->GetGlyphSet("Tessly-Regular", 14, 0) == set);
  auto outlined = cache->GetGlyphSet(GlyphFace::Create(font), 2.8f);
  CHECK(outlined != set);
  CHECK(cache->GlyphSetCount() == 2);
  CHECK(cache->GetGlyphSet("No Such Font Anywhere", 14, 0) == nullptr);

  SUBCASE("an asynchronous load is in once the glyph queue has been waited for") {
    // The callback queue is the glyph queue itself, so after the wait the glyph's entry is in
    // place; a null callback is allowed.
    const uint16_t glyph = set->face()->GlyphForCharacter('q');
    set->LoadGlyphs({glyph}, cache->queue(), nullptr);
    cache->WaitUntilGlyphsLoaded();
    CHECK(set->GetGlyph(glyph) != nullptr);
  }
  SUBCASE("a clear makes fresh sets") {
    cache->Clear();
    CHECK(cache->GlyphSetCount() == 0);
    CHECK(cache->GetGlyphSet(GlyphFace::Create(font), 0) != set);
  }
}

TEST_CASE("label font types, their variants and their fonts") {
  using namespace krvcore::vector;
  struct Case {
    int32_t type, italic, bold, light, medium;
  };
  for (const Case c :
       {Case{0, 1, 5, 3, 4}, Case{1, 1, 8, 6, 7}, Case{2, 2, 2, 2, 2}, Case{3, 6, 3, 3, 3},
        Case{4, 7, 4, 4, 4}, Case{5, 8, 5, 5, 5}, Case{9, 9, 9, 9, 9}}) {
    CAPTURE(c.type);
    CHECK(GetItalicLabelFontType(c.type) == c.italic);
    CHECK(GetBoldLabelFontType(c.type) == c.bold);
    CHECK(GetLightLabelFontType(c.type) == c.light);
    CHECK(GetMediumLabelFontType(c.type) == c.medium);
  }
  glyph_test::LabelFont("Tessly-Bold", 12);
  const auto bold = CreateCTFontForLabelFont(kLabelFontBold, 12);
  REQUIRE(bold.has_value());
  CHECK(bold->pointSize == 12);
  // The full name adds the style to the family unless the style is Regular, so a bold face's name
  // contains Bold.
  auto face = GlyphFace::Create(*bold);
  REQUIRE(face);
  CHECK(face->full_name().find("Bold") != std::string::npos);
  // Type 9 has no font, although all its variants map to itself.
  CHECK_FALSE(CreateCTFontForLabelFont(9, 12).has_value());
}
