/*
 * Exercises MutableTextureAtlas with a live GL context. It covers partial uploads that send only
 * the band of rows between the lowest and highest drawn row. It covers the colour path from Cairo
 * drawing to an RGBA texture, with the matching texture coordinates. It covers the counting of
 * texture uses through UsingRef and UsingUnref. Texture contents are checked by drawing the
 * texture into a framebuffer and reading its pixels back.
 */
#include "labels/texture_atlas.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "labels/atlas_readback_test_support.h"
#include "platform/gl/gles.h"
#include "renderer/gl_render_test_support.h"

namespace {

using atlas_readback_test::AtlasPixel;
using krvcore::base::MakeReffed;
using krvcore::vector::MutableTextureAtlas;
using krvcore::vector::TextureAtlasCanvas;
using krvcore::vector::TextureAtlasLayoutShelfFactory;
using RGBA = std::array<uint8_t, 4>;

// Sets every byte of the atlas image but reports only `changed` as drawn.
void FillAll(MutableTextureAtlas& atlas, uint8_t value, const platform::Rect& changed) {
  // The returned rectangle is what the atlas records as drawn; because the memset writes the whole
  // buffer, rows outside that rectangle differ between CPU and GL until some upload covers them.
  atlas.UseCGContext([&](TextureAtlasCanvas& canvas) {
    // bytes_per_row times height covers every row, row padding included.
    std::memset(canvas.pixels, value, canvas.bytes_per_row * canvas.height);
    return changed;
  });
}

}  // namespace

TEST_CASE("an alpha atlas uploads one band from the lowest to the highest drawn row") {
  renderer_gl_test::ScopedKRVContext gl;
  constexpr int kWidth = 16;
  constexpr int kHeight = 128;
  renderer_gl_test::ScopedRenderFramebuffer target(gl.state(), kWidth, kHeight);
  const TextureAtlasLayoutShelfFactory factory;
  auto atlas = MakeReffed<MutableTextureAtlas>("alpha", kWidth, kHeight, GL_ALPHA, GL_UNSIGNED_BYTE,
                                               true, factory);
  FillAll(*atlas, 50, platform::Rect(0, 0, kWidth, kHeight));
  // The whole atlas was reported drawn, so this first upload sends 50 for every row.
  atlas->UploadToGLIfNeeded();

  // The CPU image now differs everywhere, but only rows 10-30 and 100-120 were drawn.
  FillAll(*atlas, 200, platform::Rect(0, 10, 4, 20));
  // The two rectangles cover rows 10 to 29 and 100 to 119; they merge into one band of rows 10 to
  // 119. Rows 30 to 99 therefore also reach GL with 200, while rows 0 to 9 and 120 to 127 keep the
  // 50 already uploaded.
  FillAll(*atlas, 200, platform::Rect(3, 100, 2, 20));
  atlas->UploadToGLIfNeeded();
  atlas_readback_test::DrawTexture(atlas->texture().get());
  for (int y = 0; y < kHeight; ++y) {
    // Column 7 lies outside both drawn rectangles (x 0 to 3 and x 3 to 4), which shows the band is
    // uploaded as whole rows.
    const uint8_t expected = (y >= 10 && y < 120) ? 200 : 50;
    CAPTURE(y);
    // Index 3 is the alpha byte of the read-back pixel.
    CHECK(AtlasPixel(kHeight, 7, y)[3] == expected);
  }

  SUBCASE("the band was reset: a later draw uploads only its own rows") {
    // The CPU image becomes 90 everywhere, but only row 0 is reported.
    FillAll(*atlas, 90, platform::Rect(0, 0, 1, 1));
    atlas->UploadToGLIfNeeded();
    atlas_readback_test::DrawTexture(atlas->texture().get());
    CHECK(AtlasPixel(kHeight, 0, 0)[3] == 90);
    // Had the previous band been kept, rows 10 to 119 would now read 90; instead they read 200,
    // and rows outside row 0 keep their earlier values.
    CHECK(AtlasPixel(kHeight, 0, 1)[3] == 50);
    CHECK(AtlasPixel(kHeight, 0, 10)[3] == 200);
    CHECK(AtlasPixel(kHeight, 0, 127)[3] == 50);
  }
  SUBCASE("a rectangle beyond the atlas uploads only rows that exist") {
    // The reported rectangle runs from row 120 to row 1119, but only rows 120 to 127 exist and are
    // sent.
    FillAll(*atlas, 10, platform::Rect(0, 120, 4, 1000));
    atlas->UploadToGLIfNeeded();
    atlas_readback_test::DrawTexture(atlas->texture().get());
    CHECK(AtlasPixel(kHeight, 0, 127)[3] == 10);
    // Row 119 lies below the clipped band, so it keeps the 200 from the earlier upload.
    CHECK(AtlasPixel(kHeight, 0, 119)[3] == 200);
  }
}

TEST_CASE("a colour atlas draws with Cairo bottom-up and reaches GL in RGBA order") {
  renderer_gl_test::ScopedKRVContext gl;
  constexpr int kSize = 32;
  renderer_gl_test::ScopedRenderFramebuffer target(gl.state(), kSize, kSize);
  const TextureAtlasLayoutShelfFactory factory;
  auto atlas = MakeReffed<MutableTextureAtlas>("colour", kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE,
                                               true, factory);
  krvcore::vector::TextureAtlasRegion region;
  // The first region takes 6x4 at the origin and the second 5x3 beside it; `region` keeps the
  // second.
  REQUIRE(atlas->AllocateRegion(6, 4, &region));
  REQUIRE(atlas->AllocateRegion(5, 3, &region));  // at (6, 0): off the atlas's corners
  uint8_t* pixel_in_memory = nullptr;
  atlas->UseCGContext([&](TextureAtlasCanvas& canvas) {
    REQUIRE(canvas.context != nullptr);
    const platform::Rect rect(region.x, region.y, region.width, region.height);
    canvas.context->setFillColor({1, 0, 0, 1});
    canvas.context->fillRect(canvas.CairoRect(rect));
    // Row(region.y) addresses the region's first row in memory; each pixel takes four bytes, so x
    // is scaled by 4.
    pixel_in_memory = canvas.Row(region.y) + static_cast<size_t>(region.x) * 4;
    return rect;
  });
  atlas->UploadToGLIfNeeded();
  atlas_readback_test::DrawTexture(atlas->texture().get());
  for (int y = 0; y < 5; ++y) {
    for (int x = 4; x < 13; ++x) {
      // Red must cover x 6 to 10 and y 0 to 2. The checked area adds a margin of two pixels on the
      // left (x 4, 5), two on the right (x 11, 12) and two above (y 3, 4).
      const bool inside = x >= 6 && x < 11 && y < 3;
      CAPTURE(x);
      CAPTURE(y);
      CHECK(AtlasPixel(kSize, x, y) == (inside ? RGBA{255, 0, 0, 255} : RGBA{0, 0, 0, 0}));
    }
  }
  // The texture coordinates name the same texels: t0 is the region's top row in GL.
  CHECK(region.t0 == doctest::Approx(1 - 3.0f / kSize));
  // Cairo's own layout is back in memory after the upload (B G R A).
  CHECK(RGBA{pixel_in_memory[0], pixel_in_memory[1], pixel_in_memory[2], pixel_in_memory[3]} ==
        RGBA{0, 0, 255, 255});
}

TEST_CASE("an atlas holds at most one use of its texture") {
  renderer_gl_test::ScopedKRVContext gl;
  const TextureAtlasLayoutShelfFactory factory;
  auto atlas =
      MakeReffed<MutableTextureAtlas>("uses", 8, 8, GL_ALPHA, GL_UNSIGNED_BYTE, true, factory);
  const auto& texture = atlas->texture();
  const uint32_t before = texture->use_count();
  // UsingUnref with no use held leaves the texture's count unchanged.
  atlas->UsingUnref();  // nothing held: nothing dropped, nothing reported
  CHECK(texture->use_count() == before);
  atlas->UsingRef();
  atlas->UsingRef();
  // Two UsingRef calls add only one use of the texture.
  CHECK(texture->use_count() == before + 1);
  CHECK(atlas->in_use());
  atlas->UsingUnref();
  atlas->UsingUnref();
  // The second UsingUnref releases the single use, bringing the count back and clearing in_use.
  CHECK(texture->use_count() == before);
  CHECK_FALSE(atlas->in_use());
}
