/*
 * Checks glyph quad geometry and colour, the zero quad for glyphs that draw nothing, grouping by
 * texture, in-place rewriting, and merging groups across texts. Each test holds a scoped GL
 * context while texture states and vertex data exist.
 */
#include "labels/renderable_glyph_group.h"

#include <doctest/doctest.h>

#include "renderer/gl_render_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::renderer::TextureState;
using krvcore::vector::TextureAtlasRegion;
using krvcore::vector::text::GlyphGroups;
using krvcore::vector::text::GlyphPosition;
using krvcore::vector::text::TextureAtlasGlyph;

// A 4 by 6 glyph whose texture coordinates are set for a 16 by 16 atlas. Its bounds start at (-1,
// -1), so its upper-right corner is (3, 5).
reffed_ptr<TextureAtlasGlyph> Glyph(reffed_ptr<TextureState> texture) {
  TextureAtlasRegion region;
  region.width = 4;
  region.height = 6;
  region.SetTextureCoordinates(16, 16);
  return MakeReffed<TextureAtlasGlyph>(region, platform::Rect(-1, -1, 4, 6), std::move(texture));
}

}  // namespace

TEST_CASE("a glyph quad turns the glyph's box onto its direction with RGBA colour bytes") {
  renderer_gl_test::ScopedKRVContext gl;
  auto texture = MakeReffed<TextureState>(0u, 16, 16, false);
  const auto glyph = Glyph(texture);
  // Alpha 0xFF sits in the top byte and red, green and blue follow, which is why the expected
  // bytes below are 0x10, 0x20, 0x30 and 0xFF.
  const auto quad =
      krvcore::vector::text::CreateGlyphQuad({{10, 20}, {0, 1}}, glyph, 0xFF102030u, 2);
  // Lower-left (-1, -1) turned a quarter and doubled: (10 + 2, 20 - 2).
  CHECK(quad.vertices[0].x == doctest::Approx(12));
  CHECK(quad.vertices[0].y == doctest::Approx(18));
  // Upper-right (3, 5): (10 - 10, 20 + 6).
  CHECK(quad.vertices[1].x == doctest::Approx(0));
  CHECK(quad.vertices[1].y == doctest::Approx(26));
  // The lower-left corner samples t1 and the upper-left samples t0.
  CHECK(quad.vertices[0].t == doctest::Approx(glyph->region().t1));
  CHECK(quad.vertices[2].t == doctest::Approx(glyph->region().t0));
  const uint8_t expected[4] = {0x10, 0x20, 0x30, 0xFF};
  for (const auto& v : quad.vertices) CHECK(std::equal(v.color, v.color + 4, expected));

  // A null glyph, the empty glyph and the error glyph all give an all-zero quad, whatever the
  // position and colour.
  for (const auto& nothing : {TextureAtlasGlyph::EmptyGlyph(), TextureAtlasGlyph::ErrorGlyph(),
                              reffed_ptr<TextureAtlasGlyph>()}) {
    const auto zero =
        krvcore::vector::text::CreateGlyphQuad({{10, 20}, {1, 0}}, nothing, 0xFFFFFFFFu, 1);
    CHECK(zero.vertices[1].x == 0);
    CHECK(zero.vertices[1].color[3] == 0);
  }
}

TEST_CASE("glyphs group by texture, rewrite in place and merge across texts") {
  renderer_gl_test::ScopedKRVContext gl;
  auto a = MakeReffed<TextureState>(0u, 16, 16, false);
  auto b = MakeReffed<TextureState>(0u, 16, 16, false);
  const std::vector<reffed_ptr<TextureAtlasGlyph>> glyphs = {
      Glyph(a), TextureAtlasGlyph::EmptyGlyph(), Glyph(b), Glyph(a)};
  std::vector<GlyphPosition> positions(4, GlyphPosition{{0, 0}, {1, 0}});
  const GlyphGroups groups =
      krvcore::vector::text::GroupGlyphsByTexture(positions, glyphs, 0xFF000000u, 1);
  REQUIRE(groups.size() == 2);
  CHECK(groups[0]->texture() == a);
  CHECK(groups[0]->quads().size() == 2);
  CHECK(groups[1]->quads().size() == 1);

  // The fourth glyph is the second quad of A. With direction (1, 0) and scale 1, its lower-left x
  // becomes 100 - 1 = 99.
  positions[3].position = {100, 0};
  krvcore::vector::text::RewriteGlyphQuads(positions, glyphs, 0xFF000000u, 1, groups);
  CHECK(groups[0]->quads_version() == 1);
  CHECK(groups[0]->quads()[1].vertices[0].x == doctest::Approx(99));

  // Three texts drawing from A, B and A.
  auto first = MakeReffed<krvcore::vector::text::RenderableGlyphGroup>(a);
  first->quads().resize(1);
  auto second = MakeReffed<krvcore::vector::text::RenderableGlyphGroup>(b);
  second->quads().resize(2);
  auto third = MakeReffed<krvcore::vector::text::RenderableGlyphGroup>(a);
  third->quads().resize(3);
  // A collects 1 + 3 = 4 quads and B collects 2. The order of the merged groups follows the
  // texture pointers, so the checks below find each group by its texture.
  const GlyphGroups merged = krvcore::vector::text::MergeGroups({first, second, third});
  REQUIRE(merged.size() == 2);
  const auto& merged_a = merged[0]->texture() == a ? merged[0] : merged[1];
  const auto& merged_b = merged[0]->texture() == a ? merged[1] : merged[0];
  CHECK(merged_a->quads().size() == 4);
  CHECK(merged_b->quads().size() == 2);

  auto data = merged_a->CreateVertexData();
  REQUIRE(data != nullptr);
}
