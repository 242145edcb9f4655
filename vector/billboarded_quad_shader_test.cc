/*
 * Checks the billboarded-quad programs against a live GL context. For each texture type and
 * alignment it checks the program name and the resolved alignment flag. It checks that drawn quads
 * come out coloured, faded, scaled and placed as the shader sources say. It also checks that a
 * matrix uniform is resent only when the state's value differs from the last value sent.
 * DrawQuadAbout feeds the attributes directly and draws through the state's PreDraw, CopyDataToGL
 * and PostDraw, in that order.
 */
#include "vector/billboarded_quad_shader.h"

#include <doctest/doctest.h>

#include <array>
#include <cstdlib>

#include "renderer/gl_render_test_support.h"

namespace billboarded_quad_shader_cases {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using krvcore::vector::BillboardedQuadShaderProgram;
using krvcore::vector::BillboardedQuadShaderState;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;

namespace {

constexpr int kSize = 16;
using RGBA = std::array<uint8_t, 4>;

// Sets the first three diagonal entries to s. Scale(0.5) shrinks the ±1 offsets to ±0.5 in clip
// space.
Matrix4f Scale(float s) {
  Matrix4f m;
  for (int i = 0; i < 3; ++i) m.at(i, i) = s;
  return m;
}

// Nearest filtering on a 1×1 texture returns the one texel for every coordinate. The texture stays
// bound to unit 0, which is where sTexture0 reads.
GLuint OnePixelTexture(RGBA texel) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return texture;
}

// Draws the pixel offsets (-1, -1)..(1, 1) about one anchor through the state, with an identity
// model-view-projection, so the rotation matrix alone scales them into clip space.
void DrawQuadAbout(BillboardedQuadShaderState* state, float anchor_x, float anchor_y, RGBA color,
                   float alpha) {
  // PreDraw comes before the uniforms are sent and the draw call, and PostDraw comes after. The
  // null entity, camera and pass are enough here because only the matrices matter.
  state->PreDraw(nullptr, nullptr);
  state->CopyDataToGL(nullptr, nullptr, Matrix4f::Identity(), nullptr);
  const float offsets[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // The offsets are a client-side array, so no buffer may be bound. Both the GL binding and the
  // renderer's cached binding are cleared, so that the two agree.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (krvcore::renderer::GLState* gl = krvcore::renderer::GLState::Current()) {
    gl->BindBuffer(GL_ARRAY_BUFFER, 0);
  }
  // Only location 0 is an array. The constant values set at locations 2 and 4, the anchor and the
  // fade apply unchanged to all four vertices.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, offsets);
  glVertexAttrib4f(2, color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
  glVertexAttrib2f(4, 0.5f, 0.5f);
  glVertexAttrib2f(BillboardedQuadShaderProgram::kLabelCenterAttribute, anchor_x, anchor_y);
  glVertexAttrib1f(BillboardedQuadShaderProgram::kAlphaAttribute, alpha);
  // The four-vertex strip covers the square from corner (-1, -1) to corner (1, 1).
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  state->PostDraw(nullptr, nullptr);
}

}  // namespace

TEST_CASE("Billboarded quad programs are named by texture type and alignment") {
  struct Case {
    BillboardedQuadShaderProgram::TextureType type;
    bool pixel_aligned;
    const char* name;
  };
  const Case cases[] = {
      {BillboardedQuadShaderProgram::kTextureTypeAlphaOnly, false,
       "BillboardedQuadShaderProgramAlphaOnly"},
      {BillboardedQuadShaderProgram::kTextureTypeAlphaOnly, true,
       "BillboardedQuadShaderProgramAlphaOnly"},
      {BillboardedQuadShaderProgram::kTextureTypePremultipliedAlpha, false,
       "BillboardedQuadShaderProgramPremultipliedAlpha"},
      {BillboardedQuadShaderProgram::kTextureTypePremultipliedAlpha, true,
       "BillboardedQuadShaderProgramPremultipliedAlphaPixelAligned"},
  };
  ScopedKRVContext scope;
  for (const Case& c : cases) {
    INFO(c.name);
    auto state = MakeReffed<BillboardedQuadShaderState>(c.type, c.pixel_aligned);
    CHECK(state->ProgramName() == c.name);
    // The program is read only after UsingRef succeeds, and each UsingRef here is paired with a
    // UsingUnref.
    REQUIRE(state->UsingRef());
    auto* program = static_cast<BillboardedQuadShaderProgram*>(state->program());
    // An alpha-only program has no pixel-aligned variant.
    CHECK(program->pixel_aligned() ==
          (c.pixel_aligned &&
           c.type == BillboardedQuadShaderProgram::kTextureTypePremultipliedAlpha));
    state->UsingUnref();
  }
  // A GL error raised anywhere in the loop fails the test here.
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("Billboarded quad shader colours, fades, turns and moves its quads") {
  ScopedKRVContext scope;
  ScopedRenderFramebuffer target(scope.state(), kSize, kSize);
  struct Case {
    const char* label;
    BillboardedQuadShaderProgram::TextureType type;
    RGBA texel;
    RGBA color;
    float alpha;
    RGBA expected;
  };
  // Alpha only: the rgb comes from the vertex (255, 40, 0), and the alpha is 255/255 × 128/255,
  // which gives 128. Premultiplied: 0.5 × (200, 100, 50, 200) gives (100, 50, 25, 100). The colour
  // is ignored in that case.
  const Case cases[] = {
      // Glyph coverage: the vertex colour with its alpha times the coverage.
      {"alpha only",
       BillboardedQuadShaderProgram::kTextureTypeAlphaOnly,
       {0, 0, 0, 128},
       {255, 40, 0, 255},
       1,
       {255, 40, 0, 128}},
      // Premultiplied icons: every channel times the vertex alpha.
      {"premultiplied",
       BillboardedQuadShaderProgram::kTextureTypePremultipliedAlpha,
       {200, 100, 50, 200},
       {0, 0, 0, 0},
       0.5f,
       {100, 50, 25, 100}},
  };
  for (const Case& c : cases) {
    INFO(c.label);
    const GLuint texture = OnePixelTexture(c.texel);
    auto state = MakeReffed<BillboardedQuadShaderState>(c.type, false);
    REQUIRE(state->UsingRef());
    // Clearing to transparent black makes every pixel the quad misses read (0, 0, 0, 0).
    scope.state()->ClearColor({0, 0, 0, 0});
    scope.state()->Clear(GL_COLOR_BUFFER_BIT);
    // A quarter-size quad about the anchor (0.5, 0.5): the upper-right quarter of the target.
    state->set_rotation_matrix(Scale(0.5f));
    DrawQuadAbout(state.get(), 0.5f, 0.5f, c.color, c.alpha);
    for (int channel = 0; channel < 4; ++channel) {
      // A tolerance of 1 allows for 8-bit rounding. Pixel (12, 12) lies inside the quad, while the
      // checks below show that (4, 4) and (12, 4) lie outside it, so the quad both shrank and
      // moved to its anchor.
      CHECK(std::abs(Pixel(kSize * 3 / 4, kSize * 3 / 4)[channel] - c.expected[channel]) <= 1);
    }
    CHECK(Pixel(kSize / 4, kSize / 4) == RGBA{0, 0, 0, 0});
    CHECK(Pixel(kSize * 3 / 4, kSize / 4) == RGBA{0, 0, 0, 0});
    state->UsingUnref();
    glDeleteTextures(1, &texture);
  }
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("Billboarded quad program sends a matrix only when it changes") {
  ScopedKRVContext scope;
  // A premultiplied, pixel-aligned program has all three matrix uniforms under test.
  auto state = MakeReffed<BillboardedQuadShaderState>(
      BillboardedQuadShaderProgram::kTextureTypePremultipliedAlpha, true);
  REQUIRE(state->UsingRef());
  auto* program = static_cast<BillboardedQuadShaderProgram*>(state->program());
  const GLuint id = program->program();
  // The direct glUniformMatrix4fv below writes to the program in use, so the test stays between
  // PreDraw and PostDraw.
  state->PreDraw(nullptr, nullptr);
  // Reads the uniform back from GL rather than from the program's cache, so a skipped send shows
  // up.
  auto uniform = [&](const char* name) {
    Matrix4f m;
    glGetUniformfv(id, glGetUniformLocation(id, name), m.m);
    return m;
  };
  struct Case {
    const char* uniform;
    void (*set)(BillboardedQuadShaderState*, const Matrix4f&);
  };
  // Each case changes exactly one matrix and copies the others from the state, so at most one
  // uniform can change per CopyDataToGL.
  const Case cases[] = {
      {"uRotationMatrix",
       [](BillboardedQuadShaderState* s, const Matrix4f& m) { s->set_rotation_matrix(m); }},
      {"uViewportMatrix",
       [](BillboardedQuadShaderState* s, const Matrix4f& m) {
         s->set_viewport_matrices(m, s->inverse_viewport_matrix());
       }},
      {"uInvViewportMatrix",
       [](BillboardedQuadShaderState* s, const Matrix4f& m) {
         s->set_viewport_matrices(s->viewport_matrix(), m);
       }},
  };
  for (const Case& c : cases) {
    INFO(c.uniform);
    // Tracing one case: the state sets 3 and sends it, so GL reads 3. A direct write of 7 leaves
    // the cache at 3, so the equal state value 3 is not sent and GL keeps 7. Setting 5 differs
    // from the cached 3, so it is sent and GL reads 5.
    c.set(state.get(), Scale(3));
    state->CopyDataToGL(nullptr, nullptr, Matrix4f::Identity(), nullptr);
    CHECK(uniform(c.uniform) == Scale(3));
    // Changed behind the program's back: an equal value is not sent again, a new one is.
    glUniformMatrix4fv(glGetUniformLocation(id, c.uniform), 1, GL_FALSE, Scale(7).m);
    state->CopyDataToGL(nullptr, nullptr, Matrix4f::Identity(), nullptr);
    CHECK(uniform(c.uniform) == Scale(7));
    c.set(state.get(), Scale(5));
    state->CopyDataToGL(nullptr, nullptr, Matrix4f::Identity(), nullptr);
    CHECK(uniform(c.uniform) == Scale(5));
  }
  // This closes the PreDraw and the UsingRef opened above.
  state->PostDraw(nullptr, nullptr);
  state->UsingUnref();
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace billboarded_quad_shader_cases
