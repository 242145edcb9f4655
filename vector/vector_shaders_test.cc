/*
 * Tests the vector map's shader states in two ways. Pure helpers (stroke zoom weights, antialias
 * fringe widths, lod-bias program text) are checked without drawing. Each program is then linked
 * in a GL context and drawn as one full-screen quad into a 64 x 64 framebuffer, and a read pixel
 * is compared with the colour its formulas predict. DrawThrough brackets the quad with the state's
 * PreDraw, CopyDataToGL and PostDraw; draw_and_read also wraps it in WillStartUsingResource and
 * DidStopUsingResource. Only location 0 is an enabled array, so every other input is a constant
 * set with glVertexAttrib, and each fragment sees the same values.
 */
#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <string>

#include "renderer/gl_render_test_support.h"
#include "renderer/render_target.h"
#include "vector/camera.h"
#include "vector/gl_alpha_only_texture_shader.h"
#include "vector/gl_antialias_shader.h"
#include "vector/gl_basic_shader.h"
#include "vector/gl_building_fading_shader.h"
#include "vector/gl_water_shader.h"
#include "vector/stroke_shader.h"

namespace vector_shaders_cases {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using krvcore::renderer::ShaderState;
using krvcore::vector::KRVStrokeShaderProgram;
using krvcore::vector::KRVStrokeShaderState;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;

namespace {

using RGBA = std::array<uint8_t, 4>;
// Side of both the framebuffer and the camera's render target, so the centre pixel read by
// draw_and_read is (32, 32).
constexpr int kSize = 64;

// A 1 x 1 texture of one texel on a unit, which the programs' samplers read.
class OneTexel {
 public:
  // Unpack alignment 1 lets a single-byte GL_ALPHA row upload correctly. Nearest filtering makes
  // the texture complete without mipmaps, since the default minifying filter needs them, and it
  // returns the texel exactly.
  OneTexel(GLenum unit, GLenum format, std::array<uint8_t, 4> texel) {
    glGenTextures(1, &name_);
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, name_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), 1, 1, 0, format, GL_UNSIGNED_BYTE,
                 texel.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Unit 0 is made active again so that later texture calls in the test do not land on this
    // unit.
    glActiveTexture(GL_TEXTURE0);
  }
  // The texture lives only as long as the object, which is the enclosing subcase.
  ~OneTexel() { glDeleteTextures(1, &name_); }

 private:
  GLuint name_ = 0;
};

// A camera centred on the origin at the given zoom and tilt, over a 64 x 64 target at scale 1; the
// other two position values are 0.
reffed_ptr<krvcore::vector::Camera> MapCamera(float zoom, double tilt = 0) {
  auto target = MakeReffed<krvcore::renderer::RenderTarget>(kSize, kSize, 1.0f);
  return MakeReffed<krvcore::vector::Camera>(
      target, krvcore::vector::CameraPosition({0, 0}, zoom, tilt, 0, 0));
}

// Draws the full-screen quad through a state: positions at location 0 in clip space (z as
// given), constant values for every other attribute the test sets beforehand.
void DrawThrough(ShaderState* state, krvcore::renderer::Camera3D* camera = nullptr,
                 float z = 0) {
  state->PreDraw(nullptr, nullptr);
  // Uniforms go out with an identity matrix before the draw, so the positions below are already
  // clip coordinates.
  state->CopyDataToGL(nullptr, camera, Matrix4f::Identity(), nullptr);
  // Four x, y, z, w corners with w = 1, in triangle-strip order, so the quad covers the whole
  // viewport at depth z.
  const float positions[] = {-1, -1, z, 1, 1, -1, z, 1, -1, 1, z, 1, 1, 1, z, 1};
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The unbind also goes through the GLState cache when one exists, so the cached binding matches
  // GL and the client-side positions pointer is read from memory.
  if (auto* gl = krvcore::renderer::GLState::Current()) gl->BindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, positions);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Disabled again because positions is a local array; a later draw must not read through the
  // stale pointer.
  glDisableVertexAttribArray(0);
  state->PostDraw(nullptr, nullptr);
}

// Allows 2 per channel for rounding: 0.5 * 255 = 127.5 may read back as 127 or 128. The uint8_t
// values promote to int, so the difference can be negative.
bool Near(RGBA a, RGBA b) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > 2) return false;
  }
  return true;
}

}  // namespace

TEST_CASE("Stroke zoom weights follow the camera zoom over the layer's spans") {
  struct Case {
    float camera;
    int32_t tile;
    uint32_t spans;
    float w, c;
  };
  // Trace of the rows: below the tile zoom both weights are 0, and 14.25 over tile 14 gives 0.25.
  // At 17.5 with three spans, or 15.5 with one, w is 1.5 while the colour weight stops at 1.
  const Case cases[] = {{13.5f, 14, 3, 0, 0},       {14.25f, 14, 3, 0.25f, 0.25f},
                        {15.75f, 14, 3, 0.75f, 0.75f}, {17.5f, 14, 3, 1.5f, 1.0f},
                        {14.0f, 14, 1, 0, 0},       {15.5f, 14, 1, 1.5f, 1.0f}};
  for (const Case& c : cases) {
    // Seeded with -1 so an output that ZoomWeights never writes fails the check.
    float w = -1, color = -1;
    KRVStrokeShaderProgram::ZoomWeights(c.camera, c.tile, c.spans, &w, &color);
    CHECK(w == doctest::Approx(c.w));
    CHECK(color == doctest::Approx(c.c));
  }
}

TEST_CASE("Antialias fringe widths") {
  using krvcore::vector::GLAntialiasShaderState;
  // Zero and negative widths give no fringe.
  CHECK(GLAntialiasShaderState::AntialiasWidth(0) == 0);
  CHECK(GLAntialiasShaderState::AntialiasWidth(-1) == 0);
  CHECK(GLAntialiasShaderState::AntialiasWidth(1.0f) == doctest::Approx(2.390457));
  CHECK(GLAntialiasShaderState::AntialiasWidth(2.0f) == doctest::Approx(3.4285715));
}

TEST_CASE("Level-of-detail bias markers") {
  using krvcore::vector::ReplaceAll;
  CHECK(ReplaceAll("aXbXc", "X", "XX") == "aXXbXXc");
  // An empty pattern leaves the text unchanged.
  CHECK(ReplaceAll("abc", "", "Z") == "abc");
  auto without = MakeReffed<KRVStrokeShaderState>(14, 1, 0.0f);
  auto with = MakeReffed<KRVStrokeShaderState>(14, 1, 0.5f);
  auto dashed = MakeReffed<krvcore::vector::KRVDashedStrokeShaderState>(14, 1, 0.0f);
  // The name depends only on whether the bias is non-zero, and the dashed state keeps the same
  // suffix.
  CHECK(without->ProgramName() == "Stroke Shader Program without alpha_lod_bias");
  CHECK(with->ProgramName() == "Stroke Shader Program with alpha_lod_bias");
  CHECK(dashed->ProgramName() == "Dashed Stroke Shader Program without alpha_lod_bias");
  // The stripped fragment source keeps the bias uniform's declaration and its use, but inside
  // comments.
  const std::string stripped = krvcore::vector::StripLodBias(krvcore::vector::StrokeShader::k_fsh);
  CHECK(stripped.find("/*uniform mediump float uAlphaLodBias;*/") != std::string::npos);
  CHECK(stripped.find("/*, uAlphaLodBias*/") != std::string::npos);
}

TEST_CASE("Every vector program links on Mesa and draws what its formulas give") {
  ScopedKRVContext context;
  ScopedRenderFramebuffer framebuffer(context.state(), kSize, kSize);
  auto draw_and_read = [&](ShaderState* state, krvcore::renderer::Camera3D* camera = nullptr,
                           float z = 0) {
    // A failed link would leave program name 0, so the draw is skipped rather than reading an
    // undefined pixel.
    REQUIRE(state->WillStartUsingResource());
    REQUIRE(state->program()->program() != 0);
    DrawThrough(state, camera, z);
    const RGBA pixel = Pixel(kSize / 2, kSize / 2);
    state->DidStopUsingResource();
    return pixel;
  };

  SUBCASE("water: ARGB 0xFF3366CC, sent once") {
    // ARGB 0xFF3366CC splits into R 0x33 = 51, G 0x66 = 102, B 0xCC = 204, which is the expected
    // pixel.
    auto water = MakeReffed<krvcore::vector::GLWaterBlurFullCoverageShaderState>(0xFF3366CC);
    REQUIRE(water->WillStartUsingResource());
    DrawThrough(water.get());
    CHECK(Pixel(5, 5) == RGBA{51, 102, 204, 255});
    // Overwrite the uniform behind the program's back: an unchanged colour is not sent again.
    const GLint location = glGetUniformLocation(water->program()->program(), "uFillColor");
    // The uniform is set to red directly. The second draw still shows red, so the state did not
    // send its unchanged colour again.
    glUniform3f(location, 1, 0, 0);
    DrawThrough(water.get());
    CHECK(Pixel(5, 5) == RGBA{255, 0, 0, 255});
    water->DidStopUsingResource();
  }
  SUBCASE("basic and alpha vertex colours") {
    // Attribute 2 is the colour for every vertex: 0.2, 0.4 and 0.6 give 51, 102 and 153.
    glVertexAttrib4f(2, 0.2f, 0.4f, 0.6f, 1.0f);
    CHECK(Near(draw_and_read(MakeReffed<krvcore::vector::GLBasicShaderState>().get()),
               {51, 102, 153, 255}));
    auto alpha = MakeReffed<krvcore::vector::GLAlphaShaderState>();
    // 0.5 * 255 = 127.5, read as 128 within tolerance.
    alpha->set_alpha(0.5f);
    CHECK(Near(draw_and_read(alpha.get()), {51, 102, 153, 128}));
  }
  SUBCASE("texture alpha, fixed and per-vertex colour") {
    // Texel alpha 128 is about 0.5. Attribute 4 samples the texture's centre.
    OneTexel texel(GL_TEXTURE0, GL_ALPHA, {128, 0, 0, 0});
    glVertexAttrib2f(4, 0.5f, 0.5f);
    auto fixed = MakeReffed<krvcore::vector::GLAlphaOnlyTextureShaderState>(
        krvcore::math::Vector4f{1, 0, 0, 1});
    fixed->set_alpha(0.5f);
    // Red at alpha 1 * 0.5 (set_alpha) * 0.5 (texel) = 0.25, which reads as 64.
    CHECK(Near(draw_and_read(fixed.get()), {255, 0, 0, 64}));
    glVertexAttrib4f(2, 0, 1, 0, 1);
    auto attributed = MakeReffed<krvcore::vector::GLAlphaOnlyTextureShaderState>();
    // Without a fixed colour, attribute 2 (green) is used. With no set_alpha, only the texel's 0.5
    // applies, giving 128.
    CHECK(Near(draw_and_read(attributed.get()), {0, 255, 0, 128}));
  }
  SUBCASE("antialias and gradient lines at their centre") {
    glVertexAttrib2f(4, 0.5f, 0.5f);
    auto antialias = MakeReffed<krvcore::vector::GLAntialiasShaderState>(
        krvcore::math::Vector4f{0, 0, 1, 1}, 1.0f);
    // alpha = min(1, 0.7 * 0.5)
    CHECK(Near(draw_and_read(antialias.get()), {0, 0, 255, 89}));
    OneTexel white(GL_TEXTURE0, GL_RGBA, {255, 255, 255, 255});
    // A one-component set makes attribute 4 (0, 0, 0, 1).
    glVertexAttrib1f(4, 0.0f);
    glVertexAttrib4f(2, 1, 1, 0, 1);
    auto gradient = MakeReffed<krvcore::vector::GLGradientShaderState>(2.0f);
    // alpha = min(1, 0.7 * 0.5 * 2 * (1 - 0))
    CHECK(Near(draw_and_read(gradient.get()), {255, 255, 0, 179}));
  }
  SUBCASE("buildings fade between the camera's fade depths") {
    // A tilted camera at zoom 17, so that the fade start and end depths are distinct; the REQUIRE
    // below checks this.
    auto camera = MapCamera(17, 1.0);
    const float start = camera->GetBuildingsFadeStartZ();
    const float end = camera->GetBuildingsFadeEndZ();
    REQUIRE(start < end);
    glVertexAttrib4f(2, 1, 0, 0, 1);
    auto fading = MakeReffed<krvcore::vector::GLBuildingFadingShaderState>();
    // Just in front of the fade start, the fragment keeps full alpha; the alpha variant below
    // halves it to 128.
    CHECK(Near(draw_and_read(fading.get(), camera.get(), start - 0.01f), {255, 0, 0, 255}));
    auto fading_alpha = MakeReffed<krvcore::vector::GLBuildingFadingAlphaShaderState>();
    fading_alpha->set_alpha(0.5f);
    CHECK(Near(draw_and_read(fading_alpha.get(), camera.get(), start - 0.01f), {255, 0, 0, 128}));
    // Past the fade end, alpha is 0. This is only checked while that depth is still inside the
    // clip range.
    if (end < 1.0f) {
      CHECK(draw_and_read(fading.get(), camera.get(), std::min(1.0f, end + 0.001f))[3] == 0);
    }
  }
  SUBCASE("strokes, both bias variants, plain and dashed; zoom weights sent once per zoom") {
    // Full-alpha textures on units 0 and 1, so neither texture lowers the stroke's alpha.
    OneTexel road(GL_TEXTURE0, GL_ALPHA, {255, 0, 0, 0});
    OneTexel stipple(GL_TEXTURE1, GL_ALPHA, {255, 0, 0, 0});
    // Zoom 14.5 over tile 14 with two spans.
    auto camera = MapCamera(14.5f);
    glVertexAttrib2f(KRVStrokeShaderProgram::kVectorAttribute, 0, 0);
    glVertexAttrib2f(KRVStrokeShaderProgram::kTextureCoord0Attribute, 8192, 8192);
    glVertexAttrib4f(KRVStrokeShaderProgram::kColorStartAttribute, 1, 0, 0, 1);
    glVertexAttrib4f(KRVStrokeShaderProgram::kColorEndAttribute, 0, 0, 1, 1);
    glVertexAttrib2f(KRVStrokeShaderProgram::kPackedStylesAttribute, 8, 16);
    glVertexAttrib1f(KRVStrokeShaderProgram::kTextureCoord1Attribute, 0);
    glVertexAttrib1f(KRVStrokeShaderProgram::kTextureCoord2Attribute, 0.5f);
    // The origin attribute carries the clip-space corners in fixed point (identity matrix).
    const float origins[] = {-16384, -16384, 16384, -16384, -16384, 16384, 16384, 16384};
    glEnableVertexAttribArray(KRVStrokeShaderProgram::kOriginAttribute);
    glVertexAttribPointer(KRVStrokeShaderProgram::kOriginAttribute, 2, GL_FLOAT, GL_FALSE, 0,
                          origins);
    for (float bias : {0.0f, 0.5f}) {
      for (bool dashed : {false, true}) {
        CAPTURE(bias);
        CAPTURE(dashed);
        reffed_ptr<KRVStrokeShaderState> state =
            dashed ? reffed_ptr<KRVStrokeShaderState>(
                         MakeReffed<krvcore::vector::KRVDashedStrokeShaderState>(14, 2, bias))
                   : MakeReffed<KRVStrokeShaderState>(14, 2, bias);
        REQUIRE(state->WillStartUsingResource());
        const GLuint program = state->program()->program();
        REQUIRE(program != 0);
        // The bias uniform exists exactly when the bias is non-zero, because the zero-bias variant
        // comments it out.
        CHECK((glGetUniformLocation(program, "uAlphaLodBias") != -1) == (bias != 0));
        DrawThrough(state.get(), camera.get());
        // Halfway through the span: half the start colour and half the end colour.
        CHECK(Near(Pixel(5, 5), {128, 0, 128, 255}));
        // The road colour weight is zeroed by hand. At the same zoom the state does not resend its
        // weights, so the next draw gives the pure start colour, red.
        glUniform1f(glGetUniformLocation(program, "uRoadColorWeight"), 0.0f);
        DrawThrough(state.get(), camera.get());
        CHECK(Near(Pixel(5, 5), {255, 0, 0, 255}));
        state->DidStopUsingResource();
      }
    }
    // Disabled because origins is a local array that goes out of scope after this subcase.
    glDisableVertexAttribArray(KRVStrokeShaderProgram::kOriginAttribute);
  }
}

}  // namespace vector_shaders_cases
