/*
 * Checks pattern key packing and texel lengths, the rows and row coordinates of stipple textures,
 * and the pool's sharing by group. It also checks the packed fields written by the stroke vertex
 * emitters, their distance buffer, and the zoom span choice of StrokeVertexData. The texture and
 * emitter cases run under a ScopedKRVContext.
 */
#include "vector/stipple_texture.h"

#include <doctest/doctest.h>

#include <vector>

#include "renderer/gl_render_test_support.h"
#include "vector/stroke_vertex.h"
#include "vector/stroke_vertex_data.h"

namespace stipple_texture_cases {

using krvcore::base::MakeReffed;
using krvcore::vector::KRVStippleGroupKey;
using krvcore::vector::KRVStippleTexture;
using krvcore::vector::KRVx_uint128;
using renderer_gl_test::ScopedKRVContext;

namespace {

// Packs elements the way the expectations need: the first element in the lowest 16 bits.
KRVx_uint128 Key(std::initializer_list<uint16_t> elements) {
  KRVx_uint128 key = 0;
  int shift = 0;
  for (uint16_t e : elements) {
    key |= static_cast<KRVx_uint128>(e) << shift;
    shift += 16;
  }
  return key;
}

// The first count texels of one row of the uploaded bytes.
std::vector<uint8_t> Row(const KRVStippleTexture& texture, uint32_t row, size_t count) {
  const auto begin = texture.rows().begin() + static_cast<std::ptrdiff_t>(row * texture.width());
  return {begin, begin + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace

TEST_CASE("Pattern keys hold one dash pattern, 16 bits per element") {
  struct Case {
    std::vector<int16_t> dashes;
    KRVx_uint128 key;
    size_t texels;
  };
  // texels counts two edge texels plus element / 2 per element: [8, 4] gives 6 + 4 = 10, and [6,
  // 2, 2] gives 5 + 3 + 3 = 11.
  const Case cases[] = {
      {{}, 0, 0},
      {{8, 4}, Key({8, 4}), 10},
      {{6, 2, 2}, Key({6, 2, 2}), 11},
      {{10, 1}, 0, 0},
      {{10, 0}, 0, 0},
      // A negative element would spill into the others; the pattern draws solid instead.
      {{-4, 8}, 0, 0},
      {{8, -4}, 0, 0},
      // Nine elements: the last eight stay, behind an empty lowest element.
      {{2, 4, 6, 8, 10, 12, 14, 16, 18}, Key({0, 4, 6, 8, 10, 12, 14, 16}) | 0, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.dashes.size());
    const KRVx_uint128 key = KRVStippleGroupKey::MakeSinglePatternKey(c.dashes);
    CHECK(key == c.key);
    CHECK(KRVStippleGroupKey::PatternKeyLengthTexels(key) == c.texels);
  }
  // [4, 8] and [-4, 8] must not share a row.
  CHECK(KRVStippleGroupKey::MakeSinglePatternKey({4, 8}) !=
        KRVStippleGroupKey::MakeSinglePatternKey({-4, 8}));
}

TEST_CASE("Stipple textures: one alpha row per pattern") {
  ScopedKRVContext context;
  // min(GL maximum, 2048) equals 2048 here, so this context allows textures at least that wide.
  CHECK(KRVStippleTexture::TextureWidth() == 2048);
  CHECK(KRVStippleTexture::TextureWidthDP() == 512.0f);

  SUBCASE("a group without dashes still gets a solid texture of two rows") {
    auto texture = MakeReffed<KRVStippleTexture>(KRVStippleGroupKey(), GL_TEXTURE1);
    // One key (0) plus a spare row gives height 2, and the texture is still made.
    CHECK(texture->height() == 2);
    CHECK(texture->texture() != 0);
    CHECK(Row(*texture, 0, 4) == std::vector<uint8_t>{255, 255, 255, 255});
  }
  SUBCASE("rows of [8, 4] and [6, 2, 2], and their row coordinates") {
    KRVStippleGroupKey group;
    group.Insert({8, 4});
    group.Insert({6, 2, 2});
    auto texture = MakeReffed<KRVStippleTexture>(group, GL_TEXTURE1);
    // Three keys, 0, [8, 4] and [6, 2, 2], round up to 4 rows.
    REQUIRE(texture->height() == 4);
    REQUIRE(texture->width() == 2048);
    // Keys ascend as numbers: [8, 4] is the smaller (no third element), so it takes row 1.
    const std::vector<uint8_t> six_two_two = {63, 127, 255, 255, 255, 127, 63, 0, 63, 127, 255,
                                              63, 127, 255, 255, 255};
    const std::vector<uint8_t> eight_four = {63, 127, 255, 255, 255, 255, 127, 63, 0, 0,
                                             63, 127, 255, 255};
    CHECK(Row(*texture, 2, six_two_two.size()) == six_two_two);
    CHECK(Row(*texture, 1, eight_four.size()) == eight_four);
    // The pattern repeats to the row's end: texel 2047 lies 2047 % 10 = 7 into [8, 4].
    CHECK(texture->rows()[2048 + 2047] == 63);
    float row = -1;
    bool dashed = false;
    texture->RowInfoForPattern({8, 4}, &row, &dashed);
    // Row 1 of 4 is sampled at its centre: 1 * 0.25 + 0.125 = 1.5 / 4.
    CHECK(row == doctest::Approx(1.5 / 4));
    CHECK(dashed);
    texture->RowInfoForPattern({6, 2, 2}, &row, &dashed);
    CHECK(row == doctest::Approx(2.5 / 4));
    // [10, 1] packs to key 0 because 1 < 2, so it reads the solid row 0 at 0.5 / 4 yet still
    // counts as dashed.
    texture->RowInfoForPattern({10, 1}, &row, &dashed);
    CHECK(row == doctest::Approx(0.5 / 4));
    CHECK(dashed);
    texture->RowInfoForPattern({}, &row, &dashed);
    CHECK(row == 0);
    CHECK_FALSE(dashed);
  }
  SUBCASE("the pool makes one texture per group") {
    auto pool = MakeReffed<krvcore::vector::KRVStippleTexturePool>(GL_TEXTURE1);
    KRVStippleGroupKey a;
    a.Insert({8, 4});
    KRVStippleGroupKey same;
    same.Insert({8, 4});
    KRVStippleGroupKey other;
    other.Insert({6, 2});
    // Groups holding the same patterns compare equal, so they map to one pooled texture.
    CHECK(pool->StippleTextureForPatterns(a) == pool->StippleTextureForPatterns(same));
    CHECK(pool->StippleTextureForPatterns(a) != pool->StippleTextureForPatterns(other));
  }
}

TEST_CASE("Emitters write 12-byte line vertices and keep the distance buffer aligned") {
  using namespace krvcore::vector;
  ScopedKRVContext context;
  // A tile of 65536 units, so tile / 2 and tile pack to 8192 and 16384 in the origin, 16384 per
  // tile.
  const float tile = 1 << 16;
  auto vertices = MakeLineVertexBuffer(3);
  auto distances = KRVStippleTexture::MakeStippleVBO(3);
  vertices->BindAndMapVertices();
  {
    KRVStrokeVertexEmitter plain(vertices, tile);
    // Vector 0.5 and -1 become 8192 and -16384, and texture coordinates 0.8 and 0.25 become 13107
    // and 4096: each is scaled by 16384 and truncated.
    plain.EmitVertex({0.5f, -1.0f}, {tile / 2, tile}, {0.8f, 0.25f}, 7.0f);
  }
  {
    KRVStippledStrokeVertexEmitter stippled(vertices, tile, distances);
    stippled.EmitVertex({0, 0}, {0, 0}, {0, 0}, 7.0f);
  }
  {
    // The road-group emitter fills the third and last vertex slot; its distance is stored as 0.
    KRVStippledRoadGroupVertexEmitter road(vertices, tile, distances);
    road.EmitVertex({0, 0}, {0, 0}, {0, 0}, 7.0f);
    // Full: nothing more is written and the count stays at the capacity.
    road.EmitVertex({1, 1}, {tile, tile}, {1, 1}, 9.0f);
  }
  // The first vertex is the one the plain emitter wrote.
  const KRVLineVertex& v = static_cast<const KRVLineVertex*>(vertices->mapped_pointer())[0];
  CHECK(v.vector[0] == 8192);
  CHECK(v.vector[1] == -16384);
  CHECK(v.origin[0] == 8192);
  CHECK(v.origin[1] == 16384);
  CHECK(v.texture_coordinate[0] == 13107);
  CHECK(v.texture_coordinate[1] == 4096);
  CHECK(vertices->element_count() == 3);
  vertices->BindAndUnmapBuffer();
  // The plain emitter wrote no distance; the stippled one its own, the road-group one zeros.
  CHECK(distances->element_count() == 3);
  const auto* d = reinterpret_cast<const float*>(distances->contents().data());
  CHECK(d[0] == 7.0f);
  CHECK(d[1] == 0.0f);
  CHECK(d[2] == 0.0f);
  // Positions far outside the tile keep their low 16 bits through a 32-bit integer.
  CHECK(TruncateToShort(70000.5f) == static_cast<int16_t>(70000 & 0xFFFF));
  CHECK(TruncateToShort(1e20f) == static_cast<int16_t>(0xFFFF));
}

TEST_CASE("Stroke vertex data picks the zoom span of the camera zoom") {
  using krvcore::vector::StrokeVertexData;
  struct Case {
    float zoom;
    size_t span;
  };
  // For the arguments 14 and 2, zooms 13.2 and 14.0 give span 0, while 15.7 and 18.0 give span 1.
  for (const Case& c : {Case{15.7f, 1}, Case{13.2f, 0}, Case{18.0f, 1}, Case{14.0f, 0}}) {
    CHECK(StrokeVertexData::SpanIndexForZoom(c.zoom, 14, 2) == c.span);
  }
}

}  // namespace stipple_texture_cases
