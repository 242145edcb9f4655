/*
 * Draws quads into a small offscreen framebuffer with the default shader in use, switches one
 * fixed-function state in or out at a time with SwitchState, and reads back pixels and GL enable
 * flags. This checks both what each state does and that leaving its slot with no successor puts
 * back the default. Because doctest runs the whole TEST_CASE body once for each SUBCASE, every
 * subcase gets a fresh context, target and shader, and the closing lines run after each one. A
 * second case checks StringValue and that the states run without a current context.
 */
#include "renderer/fixed_function_states.h"

#include <doctest/doctest.h>

#include "renderer/builtin_shader_states.h"
#include "renderer/gl_render_test_support.h"

namespace fixed_function_states_cases {

using namespace krvcore::renderer;
using krvcore::base::kAdoptRef;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using renderer_gl_test::DrawQuad;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;
using renderer_gl_test::SwitchState;

namespace {
// 16 by 16 pixels, so pixel columns 0 to 7 cover clip x from -1 to 0 and columns 8 to 15 cover 0
// to 1.
constexpr int kTargetSize = 16;
using RGBA = std::array<uint8_t, 4>;
}  // namespace

TEST_CASE("GL fixed-function states give the expected pixels") {
  ScopedKRVContext scope;
  GLState* gl = scope.state();
  ScopedRenderFramebuffer target(gl, kTargetSize, kTargetSize);
  reffed_ptr<DefaultShaderState> shader(new DefaultShaderState(), kAdoptRef);
  REQUIRE(shader->UsingRef());
  shader->PreDraw(nullptr, nullptr);
  // The identity matrix leaves the quads' coordinates as given, so each quad's corners map
  // straight onto the target.
  shader->CopyDataToGL(nullptr, nullptr, Matrix4f::Identity(), 0);

  SUBCASE("blending mixes, and leaving the slot turns it off") {
    DrawQuad(-1, -1, 1, 1, 0, {1, 0, 0, 1});
    reffed_ptr<BlendState> blend(new BlendState(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), kAdoptRef);
    SwitchState(nullptr, blend.get());
    DrawQuad(-1, -1, 1, 1, 0, {0, 0, 1, 0.5f});
    const RGBA mixed = Pixel(8, 8);
    // Opaque red, then blue at alpha 0.5 with SRC_ALPHA and ONE_MINUS_SRC_ALPHA: red is 255 × 0.5
    // = 127.5 and blue is 255 × 0.5 = 127.5, so 126 to 129 allows for rounding.
    CHECK(mixed[0] >= 126);
    CHECK(mixed[0] <= 129);
    CHECK(mixed[2] >= 126);
    CHECK(mixed[2] <= 129);
    SwitchState(blend.get(), nullptr);
    CHECK(glIsEnabled(GL_BLEND) == GL_FALSE);
  }
  SUBCASE("depth test keeps the nearer quad until the state leaves") {
    reffed_ptr<DepthBufferState> depth(new DepthBufferState(GL_LESS), kAdoptRef);
    SwitchState(nullptr, depth.get());
    DrawQuad(-1, -1, 1, 1, -0.5f, {0, 1, 0, 1});
    // With GL_LESS, the quad at z 0.5 lies behind the one already at -0.5 and fails the test, so
    // green stays.
    DrawQuad(-1, -1, 1, 1, 0.5f, {1, 0, 0, 1});
    CHECK(Pixel(8, 8) == RGBA{0, 255, 0, 255});
    SwitchState(depth.get(), nullptr);
    CHECK(glIsEnabled(GL_DEPTH_TEST) == GL_FALSE);
    // With the test off, the same far quad now overwrites the green.
    DrawQuad(-1, -1, 1, 1, 0.5f, {1, 0, 0, 1});
    CHECK(Pixel(8, 8) == RGBA{255, 0, 0, 255});
  }
  SUBCASE("stencil masks a later draw to the marked half") {
    reffed_ptr<StencilState> mark(
        new StencilState(GL_ALWAYS, 1, 0xff, 0xff, GL_KEEP, GL_KEEP, GL_REPLACE), kAdoptRef);
    reffed_ptr<StencilState> test(
        new StencilState(GL_EQUAL, 1, 0xff, 0xff, GL_KEEP, GL_KEEP, GL_KEEP), kAdoptRef);
    reffed_ptr<ColorMaskState> no_colour(new ColorMaskState(false, false, false, false), kAdoptRef);
    SwitchState(nullptr, mark.get());
    SwitchState(nullptr, no_colour.get());
    // The depth-pass op is REPLACE with reference 1, so every left-half pixel gets stencil 1 while
    // the colour mask keeps the target black.
    DrawQuad(-1, -1, 0, 1, 0, {1, 1, 1, 1});
    SwitchState(no_colour.get(), nullptr);
    // Handing the stencil slot to another stencil state, rather than to null, leaves the test
    // enabled, as the next check shows.
    SwitchState(mark.get(), test.get());
    CHECK(glIsEnabled(GL_STENCIL_TEST) == GL_TRUE);
    DrawQuad(-1, -1, 1, 1, 0, {0, 0, 1, 1});
    CHECK(Pixel(2, 8) == RGBA{0, 0, 255, 255});
    // The right half has stencil 0, fails GL_EQUAL 1 and keeps the cleared colour.
    CHECK(Pixel(13, 8) == RGBA{0, 0, 0, 0});
    SwitchState(test.get(), nullptr);
    CHECK(glIsEnabled(GL_STENCIL_TEST) == GL_FALSE);
  }
  SUBCASE("scissor keeps drawing inside its box") {
    reffed_ptr<ScissorState> scissor(new ScissorState(0, 0, 4, 4), kAdoptRef);
    SwitchState(nullptr, scissor.get());
    DrawQuad(-1, -1, 1, 1, 0, {1, 1, 1, 1});
    // The 4 by 4 box holds pixel (1, 1) but not (8, 8), so only the first turns white.
    CHECK(Pixel(1, 1) == RGBA{255, 255, 255, 255});
    CHECK(Pixel(8, 8) == RGBA{0, 0, 0, 0});
    SwitchState(scissor.get(), nullptr);
    CHECK(glIsEnabled(GL_SCISSOR_TEST) == GL_FALSE);
  }
  SUBCASE("polygon culling drops back faces and leaving restores the default") {
    reffed_ptr<PolygonState> cull_cw(new PolygonState(kCullingClockwise, 1, 1), kAdoptRef);
    SwitchState(nullptr, cull_cw.get());
    // The strip winds counter-clockwise, which is the back with clockwise front faces.
    DrawQuad(-1, -1, 1, 1, 0, {1, 1, 1, 1});
    CHECK(Pixel(8, 8) == RGBA{0, 0, 0, 0});
    // Giving a factor and units turns polygon offset on along with culling.
    CHECK(glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE);
    SwitchState(cull_cw.get(), nullptr);
    CHECK(glIsEnabled(GL_CULL_FACE) == GL_FALSE);
    CHECK(glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_FALSE);
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    CHECK(front == GL_CCW);
  }
  // Runs after every subcase: the shader is released and no subcase may leave a GL error queued.
  shader->PostDraw(nullptr, nullptr);
  shader->UsingUnref();
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL fixed-function states describe themselves") {
  reffed_ptr<BlendState> blend(new BlendState(), kAdoptRef);
  CHECK(blend->StringValue() == "<BlendState: state=Blend blend_src=1 blend_dst=0>");
  reffed_ptr<ScissorState> scissor(new ScissorState(1, 2, 3, 4), kAdoptRef);
  CHECK(scissor->StringValue() == "<ScissorState: state=Scissor xy=(12) >");
  // Without a current context the states have nothing to do and must not touch GL.
  REQUIRE(GLState::Current() == nullptr);
  blend->PreDraw(nullptr, nullptr);
  blend->PostDraw(nullptr, nullptr);
}

}  // namespace fixed_function_states_cases
