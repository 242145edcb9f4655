/*
 * Checks the built-in shader states against a real GL context. Most cases draw a quad through a
 * state's program into a 16 by 16 framebuffer, then read back one pixel inside the area the matrix
 * puts it in and one pixel outside it. One case checks that states with the same program name
 * share one cached program. It also checks that an unchanged uniform is not sent again, by
 * overwriting that uniform behind the program's back. The last case checks that a fragment shader
 * which fails to compile makes UsingRef fail and leaves no program.
 */
#include "renderer/builtin_shader_states.h"

#include <doctest/doctest.h>

#include "renderer/gl_render_test_support.h"

namespace builtin_shader_states_cases {

using namespace krvcore::renderer;
using krvcore::base::kAdoptRef;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using renderer_gl_test::DrawQuad;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;

namespace {

// With 16 pixels a side the quad covers pixels 8 to 15 on each axis, so DrawThrough reads 12,12
// inside it and 4,4 outside it.
constexpr int kSize = 16;

// Puts the quad (-1, -1)..(1, 1) in the upper-right quarter of the target.
Matrix4f UpperRightQuarter() {
  Matrix4f m;
  // Halving x and y and then adding one half sends corner (-1, -1) to (0, 0) and corner (1, 1) to
  // (1, 1).
  m.at(0, 0) = 0.5f;
  m.at(1, 1) = 0.5f;
  m.at(0, 3) = 0.5f;
  m.at(1, 3) = 0.5f;
  return m;
}

// The new texture is left bound to unit 0 for the texture programs to sample, and the caller
// deletes it. Nearest filtering is needed because the default minifying filter expects mipmaps,
// which this texture lacks, and it returns the texel exactly.
GLuint OnePixelTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t texel[4] = {r, g, b, a};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return texture;
}

// Draws the unit quad through state and answers the pixels inside and outside the quarter.
void DrawThrough(ShaderState* state, std::array<float, 4> vertex_color,
                 std::array<uint8_t, 4>* inside, std::array<uint8_t, 4>* outside) {
  // REQUIRE stops the case if the program failed to build. The matching UsingUnref comes at the
  // end.
  REQUIRE(state->UsingRef());
  state->PreDraw(nullptr, nullptr);
  // With a null entity and pass 0, the adjustable texture state falls back to the identity texture
  // matrix.
  state->CopyDataToGL(nullptr, nullptr, UpperRightQuarter(), 0);
  DrawQuad(-1, -1, 1, 1, 0, vertex_color);
  state->PostDraw(nullptr, nullptr);
  *inside = Pixel(kSize * 3 / 4, kSize * 3 / 4);
  *outside = Pixel(kSize / 4, kSize / 4);
  state->UsingUnref();
}

}  // namespace

TEST_CASE("GL built-in programs draw a quad where the matrix puts it") {
  ScopedKRVContext scope;
  ScopedRenderFramebuffer target(scope.state(), kSize, kSize);
  std::array<uint8_t, 4> inside{}, outside{};
  // Every subcase is checked against this at the end: nothing may be drawn outside the quarter.
  const std::array<uint8_t, 4> clear = {0, 0, 0, 0};

  SUBCASE("coloured") {
    // The uniform green replaces the red vertex colour.
    reffed_ptr<ColoredShaderState> state(new ColoredShaderState({0, 1, 0, 1}), kAdoptRef);
    DrawThrough(state.get(), {1, 0, 0, 1}, &inside, &outside);
    CHECK(inside == std::array<uint8_t, 4>{0, 255, 0, 255});
  }
  SUBCASE("coloured with an alpha factor") {
    // An alpha factor of 0 zeroes only the sent alpha, so blue stays 255 and alpha reads 0.
    reffed_ptr<ColoredShaderState> state(new ColoredShaderState({0, 0, 1, 1}, 0.0f), kAdoptRef);
    DrawThrough(state.get(), {1, 0, 0, 1}, &inside, &outside);
    CHECK(inside == std::array<uint8_t, 4>{0, 0, 255, 0});
  }
  SUBCASE("vertex colour") {
    // This program takes its colour from the vertices.
    reffed_ptr<DefaultShaderState> state(new DefaultShaderState(), kAdoptRef);
    DrawThrough(state.get(), {1, 0, 1, 1}, &inside, &outside);
    CHECK(inside == std::array<uint8_t, 4>{255, 0, 255, 255});
  }
  SUBCASE("vertex colour with alpha") {
    reffed_ptr<DefaultAlphaShaderState> state(new DefaultAlphaShaderState(), kAdoptRef);
    // Alpha 0 keeps the vertex colour's red and green and writes an alpha of 0.
    state->set_alpha(0.0f);
    DrawThrough(state.get(), {1, 1, 0, 1}, &inside, &outside);
    CHECK(inside == std::array<uint8_t, 4>{255, 255, 0, 0});
  }
  SUBCASE("texture") {
    // Nearest sampling of a one-texel texture gives exactly its bytes inside the quad.
    const GLuint texture = OnePixelTexture(10, 200, 30, 255);
    reffed_ptr<TextureShaderState> state(new TextureShaderState(), kAdoptRef);
    DrawThrough(state.get(), {1, 1, 1, 1}, &inside, &outside);
    CHECK(inside == std::array<uint8_t, 4>{10, 200, 30, 255});
    glDeleteTextures(1, &texture);
  }
  SUBCASE("adjustable texture, straight and premultiplied") {
    const GLuint texture = OnePixelTexture(255, 255, 255, 255);
    // Under alpha 0, straight alpha keeps red at 255 while premultiplied alpha scales it to 0.
    // Both write an alpha of 0.
    for (bool premultiplied : {false, true}) {
      CAPTURE(premultiplied);
      reffed_ptr<AdjustableTextureShaderState> state(
          new AdjustableTextureShaderState(premultiplied), kAdoptRef);
      state->set_tint({1, 0, 0, 1});
      state->set_alpha(0.0f);
      DrawThrough(state.get(), {1, 1, 1, 1}, &inside, &outside);
      CHECK(inside[0] == (premultiplied ? 0 : 255));
      CHECK(inside[3] == 0);
    }
    // The two flags give two cache names, and so two programs.
    CHECK(scope.state()->program_cache_size() == 2);
    glDeleteTextures(1, &texture);
  }
  CHECK(outside == clear);
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL shader states share one program per name and skip repeated uniforms") {
  ScopedKRVContext scope;
  ScopedRenderFramebuffer target(scope.state(), kSize, kSize);
  reffed_ptr<DefaultAlphaShaderState> first(new DefaultAlphaShaderState(), kAdoptRef);
  reffed_ptr<DefaultAlphaShaderState> second(new DefaultAlphaShaderState(), kAdoptRef);
  REQUIRE(first->UsingRef());
  REQUIRE(second->UsingRef());
  // Equal program names give the same cached program.
  CHECK(first->program() == second->program());
  CHECK(scope.state()->program_cache_size() == 1);
  CHECK(first->StringValue().find("program=AlphaShaderProgram") != std::string::npos);

  reffed_ptr<ColoredShaderState> red(new ColoredShaderState({1, 0, 0, 1}), kAdoptRef);
  reffed_ptr<ColoredShaderState> also_red(new ColoredShaderState({1, 0, 0, 1}), kAdoptRef);
  REQUIRE(red->UsingRef());
  REQUIRE(also_red->UsingRef());
  red->PreDraw(nullptr, nullptr);
  red->CopyDataToGL(nullptr, nullptr, Matrix4f::Identity(), 0);
  // Overwrite the uniform behind the program's back: an equal colour must send nothing.
  const GLuint program = red->program()->program();
  // Sets the live uniform to blue. also_red's colour equals the one the program last sent, so it
  // sends nothing and the quad stays blue.
  glUniform4f(glGetUniformLocation(program, "uColor"), 0, 0, 1, 1);
  // red is passed as the state drawn before this one.
  also_red->PreDraw(nullptr, red.get());
  also_red->CopyDataToGL(nullptr, nullptr, Matrix4f::Identity(), 0);
  DrawQuad(-1, -1, 1, 1);
  CHECK(Pixel(1, 1) == std::array<uint8_t, 4>{0, 0, 255, 255});
  // Uses are released in the reverse order of taking them.
  also_red->UsingUnref();
  red->UsingUnref();
  second->UsingUnref();
  first->UsingUnref();
}

namespace {
// The fragment shader names an undeclared identifier, so it fails to compile.
class BrokenShaderState : public ShaderState {
 public:
  reffed_ptr<ShaderProgram> InstantiateProgram() override {
    return reffed_ptr<ShaderProgram>(
        new ShaderProgram("Broken",
                          "attribute vec4 aPosition;\nvoid main() {\n gl_Position = "
                          "aPosition;\n}\n",
                          "void main() {\n gl_FragColor = undefinedThing;\n}\n"),
        kAdoptRef);
  }
  std::string ProgramName() const override { return "BrokenShaderProgram"; }
};
}  // namespace

TEST_CASE("GL shader that fails to compile is refused") {
  ScopedKRVContext scope;
  reffed_ptr<BrokenShaderState> state(new BrokenShaderState(), kAdoptRef);
  // A refused UsingRef leaves the use count at 0 and keeps no program.
  CHECK_FALSE(state->UsingRef());
  CHECK(state->use_count() == 0);
  CHECK(state->program() == nullptr);
  // LoadShader answers 0 for a shader that fails to compile.
  CHECK(ShaderProgram::LoadShader(GL_FRAGMENT_SHADER, "void main() { nonsense }") == 0);
  // A failed compile must leave no GL error pending.
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace builtin_shader_states_cases
