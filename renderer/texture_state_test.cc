/*
 * GL tests that draw textures into a framebuffer of the texture's own size and compare every pixel
 * with the expected texel. A shared helper binds a plain texture shader and the texture on unit 0,
 * then fills the viewport with a quad. The cases cover row alignment of odd widths, palette PNGs
 * under each format conversion, error reporting for oversized storage and out-of-range rows,
 * partial uploads of mutable images, borrowed names that must survive their state, and the slot 0
 * texture matrix read by the adjustable shader through an entity.
 */
#include "renderer/texture_state.h"

#include <doctest/doctest.h>

#include <cstring>
#include <vector>

#include "model/matrix4f.h"
#include "platform/graphics/image.h"
#include "platform/graphics/palette_png_test_support.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/image_data_cf.h"

namespace texture_state_cases {

using namespace krvcore::renderer;
using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using renderer_gl_test::DrawQuad;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;

namespace {

using RGBA = std::array<uint8_t, 4>;

// Colour channels of 0 or 255 survive every layout exactly, 565 included.
RGBA TestColor(int x, int y) {
  // k counts pixels row by row in the 5-wide image, and its three low bits pick red, green and
  // blue: (1,0) gives k=1, red; (2,1) gives k=7, white; (0,0) gives black.
  const int k = x + 5 * y;
  return {static_cast<uint8_t>(k & 1 ? 255 : 0), static_cast<uint8_t>(k & 2 ? 255 : 0),
          static_cast<uint8_t>(k & 4 ? 255 : 0), 255};
}

// Draws the texture over a framebuffer of its own size; each pixel then samples one texel.
void DrawTexture(GLState* gl, TextureState* texture) {
  // kAdoptRef takes over the reference of the newly made shader.
  reffed_ptr<TextureShaderState> shader(new TextureShaderState(), krvcore::base::kAdoptRef);
  REQUIRE(shader->UsingRef());
  // The shader is made current before the texture binds, and the identity matrix keeps the quad in
  // clip space.
  shader->PreDraw(nullptr, nullptr);
  shader->CopyDataToGL(nullptr, nullptr, Matrix4f::Identity(), 0);
  texture->PreDraw(nullptr, nullptr);
  CHECK(gl->texture_binding(0) == texture->texture());
  // A quad from -1 to 1 covers the whole viewport.
  DrawQuad(-1, -1, 1, 1);
  shader->UsingUnref();
}

reffed_ptr<TextureState> NearestClamped(reffed_ptr<ImageData> image) {
  // Nearest filtering in both directions with edge clamping makes each pixel take exactly one
  // texel, with no blending across neighbours or wrap edges.
  return MakeReffed<TextureState>(std::move(image), TextureState::kTextureUnit0, false, GL_NEAREST,
                                  GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

}  // namespace

TEST_CASE("GL texture odd-width images upload without skew") {
  constexpr int kWidth = 5;
  constexpr int kHeight = 3;
  ScopedKRVContext scope;
  ScopedRenderFramebuffer target(scope.state(), kWidth, kHeight);
  std::vector<uint8_t> argb(kWidth * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const RGBA c = TestColor(x, y);
      // The pixel is built as a 32-bit value with alpha in the top byte and copied in host byte
      // order.
      const uint32_t word = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
      std::memcpy(argb.data() + (y * kWidth + x) * 4, &word, 4);
    }
  }
  // Opaque images become GL_RGB rows of 15 bytes, which GL's default alignment would skew.
  auto image = platform::Image::withPixels(kWidth, kHeight,
                                           platform::PixelFormat::ARGB32Premultiplied, argb, 1.0,
                                           /*opaque=*/true);
  const ios::FormatConversion conversions[] = {ios::kFormatConversionNone,
                                               ios::kFormatConversionRGB565};
  for (ios::FormatConversion conversion : conversions) {
    CAPTURE(conversion);
    auto texture = NearestClamped(ios::CGImageImageData::CreateFromCGImage(image, conversion));
    // REQUIRE ends the case here, because drawing a zero name would only repeat the failure.
    REQUIRE(texture->texture() != 0);
    CHECK(texture->width() == kWidth);
    CHECK(texture->image_data() == nullptr);  // immutable pixels now live only in GL
    DrawTexture(scope.state(), texture.get());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) CHECK(Pixel(x, y) == TestColor(x, y));
    }
  }
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL texture palette PNGs draw their colours in every conversion") {
  constexpr int kWidth = 3;
  constexpr int kHeight = 2;
  ScopedKRVContext scope;
  ScopedRenderFramebuffer target(scope.state(), kWidth, kHeight);
  // Channels of 0 and 255 survive RGB565 exactly.
  const std::vector<platform::testing::PaletteColor> palette = {
      {255, 0, 0}, {0, 255, 255}, {255, 255, 255}, {0, 0, 255}};
  // Six pixels in row order: the fourth index, 3, lands at (0,1) and must read blue, or 29 under
  // luminance.
  const std::vector<uint8_t> indices = {0, 1, 2, 3, 0, 1};
  // Rec. 601 luma of each palette colour.
  const uint8_t luma[] = {76, 179, 255, 29};
  const platform::Data png =
      platform::testing::MakePalettePNG(kWidth, kHeight, 2, palette, indices);
  for (const ios::FormatConversion conversion :
       {ios::kFormatConversionNone, ios::kFormatConversionRGB565,
        ios::kFormatConversionLuminance}) {
    CAPTURE(conversion);
    auto texture = NearestClamped(ios::CFDataImageData::CreateFromCFData(png, conversion));
    REQUIRE(texture->texture() != 0);
    DrawTexture(scope.state(), texture.get());
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const int x = i % kWidth, y = i / kWidth;
      const platform::testing::PaletteColor& c = palette[indices[i]];
      const uint8_t l = luma[indices[i]];
      // The quad's first row of texels lands on the framebuffer's first row.
      const RGBA expected = conversion == ios::kFormatConversionLuminance
                                ? RGBA{l, l, l, 255}
                                : RGBA{c.r, c.g, c.b, 255};
      CHECK(Pixel(x, y) == expected);
    }
  }
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL texture uploads report GL errors") {
  ScopedKRVContext scope;
  // One texel past the reported limit, so storage allocation must fail.
  const int32_t too_wide = GLState::GetMaxTextureSize() + 1;
  SUBCASE("storage past the size limit leaves the state without a texture") {
    const size_t recycled = GLState::RecycledTextureCount();
    auto texture = MakeReffed<TextureState>(
        MakeReffed<EmptyImageData>(too_wide, 1, GL_RGBA, GL_UNSIGNED_BYTE, true));
    CHECK(texture->texture() == 0);
    CHECK(GLState::RecycledTextureCount() >= recycled);  // the name went back
    // texture_ is 0, so the upload stops at its first check.
    CHECK_FALSE(texture->UploadImageData());
  }
  SUBCASE("rows outside the storage fail instead of being dropped") {
    auto small =
        MakeReffed<TextureState>(MakeReffed<EmptyImageData>(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, true));
    REQUIRE(small->texture() != 0);
    auto larger = MakeReffed<MutableImageData>(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, true, false);
    // This binds the 4x4 texture on unit 0, so larger's rows are aimed at storage too small for
    // them.
    small->PreDraw(nullptr, nullptr);
    CHECK_FALSE(larger->ProvideTextureSubImage(0, 8));
    // Rows 6 to 9 run past the 8 rows of the image.
    CHECK_FALSE(larger->ProvideTextureSubImage(6, 4));  // past the image's own rows
    CHECK(glGetError() == GL_NO_ERROR);                 // the error was taken and reported
  }
}

TEST_CASE("GL texture mutable rows and borrowed names") {
  ScopedKRVContext scope;
  SUBCASE("a sub-image upload sends the requested rows from their offset") {
    // The framebuffer binds its colour texture behind the cache, so it comes first.
    ScopedRenderFramebuffer target(scope.state(), 3, 4);
    auto pixels = MakeReffed<MutableImageData>(3, 4, GL_RGBA, GL_UNSIGNED_BYTE, true, false);
    auto texture = NearestClamped(pixels);
    REQUIRE(texture->texture() != 0);
    REQUIRE(texture->image_data() == pixels);
    // Every byte becomes 200 after the first upload, but only rows 1 and 2 are sent; rows 0 and 3
    // keep what the first upload put there, read back as 0.
    for (size_t i = 0; i < pixels->pixels().size(); ++i) pixels->pixels()[i] = 200;
    CHECK(texture->UploadSubImageData(1, 2));
    DrawTexture(scope.state(), texture.get());
    CHECK(Pixel(2, 0) == RGBA{0, 0, 0, 0});
    CHECK(Pixel(2, 1) == RGBA{200, 200, 200, 200});
    CHECK(Pixel(0, 2) == RGBA{200, 200, 200, 200});
    CHECK(Pixel(1, 3) == RGBA{0, 0, 0, 0});
    // A retained mutable image can still be sent whole.
    CHECK(texture->UploadImageData());
  }
  SUBCASE("a name that is not owned outlives the state") {
    GLuint name = 0;
    glGenTextures(1, &name);
    scope.state()->ActiveTexture(GL_TEXTURE0);
    scope.state()->BindTexture(name);
    const size_t recycled = GLState::RecycledTextureCount();
    // Destroying the non-owning state at once must neither recycle nor delete the name.
    MakeReffed<TextureState>(name, 2, 2, false).reset();
    CHECK(GLState::RecycledTextureCount() == recycled);
    CHECK(glIsTexture(name) == GL_TRUE);
    // The test created the name, so it frees it itself.
    GLState::DeleteTextures(1, &name);
  }
  SUBCASE("texture matrix and description") {
    auto texture = MakeReffed<TextureState>(MakeReffed<EmptyImageData>(2, 2));
    krvcore::math::Matrix3f m;
    // Any matrix other than the default will do here; it is only stored and read back.
    m[6] = 0.5f;
    texture->SetTextureMatrix(m);
    CHECK(texture->texture_matrix() == m);
    texture->set_name("road arrow");
    // Matches the name and dim fields of the StringValue format.
    CHECK(texture->StringValue().find("name=road arrow dim=2x2") != std::string::npos);
  }
}

TEST_CASE("GL texture matrix of slot 0 moves the adjustable shader samples") {
  ScopedKRVContext scope;
  ScopedRenderFramebuffer target(scope.state(), 2, 1);
  auto pixels = MakeReffed<MutableImageData>(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, true, false);
  // Two texels: red on the left, green on the right.
  pixels->pixels() = {255, 0, 0, 255, 0, 255, 0, 255};
  auto texture = NearestClamped(pixels);
  REQUIRE(texture->texture() != 0);
  auto entity = MakeReffed<Entity>();
  // The adjustable shader reads the matrix from the entity's slot 0 state during CopyDataToGL.
  REQUIRE(entity->SetState(texture, 0));
  auto shader = MakeReffed<AdjustableTextureShaderState>(false);
  REQUIRE(shader->UsingRef());
  shader->PreDraw(nullptr, nullptr);
  texture->PreDraw(nullptr, nullptr);

  shader->CopyDataToGL(entity.get(), nullptr, Matrix4f::Identity(), 0);
  DrawQuad(-1, -1, 1, 1);
  // With the identity matrix, the left pixel's centre at u = 0.25 samples texel 0, red.
  CHECK(Pixel(0, 0) == RGBA{255, 0, 0, 255});

  krvcore::math::Matrix3f shift;
  shift[6] = 0.5f;  // half the texture to the right
  texture->SetTextureMatrix(shift);
  shader->CopyDataToGL(entity.get(), nullptr, Matrix4f::Identity(), 0);
  DrawQuad(-1, -1, 1, 1);
  // The shift moves u from 0.25 to 0.75, which lies in texel 1, green.
  CHECK(Pixel(0, 0) == RGBA{0, 255, 0, 255});
  shader->UsingUnref();
}

}  // namespace texture_state_cases
