/*
 * Draws a full-screen quad through the depth shader state into a 40×40 framebuffer and reads
 * pixels back. It checks the depth-divided texture lookup, the opacity uniform, the model-space
 * translation and that the entity's texture matrix is picked up. doctest re-runs the shared setup
 * for each subcase, so a state change made in one subcase never reaches another.
 */
#include "panoramas/engine/kerbline_depth_texture_shader_state.h"

#include <doctest/doctest.h>

#include <vector>

#include "panoramas/engine/kerbline_depth_texture_shader_program.h"
#include "panoramas/engine/panorama_test_support.h"
#include "panoramas/engine/spherical_vertex_data.h"
#include "renderer/entity.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/interleaved_vertex_data.h"
#include "renderer/texture_state.h"

namespace krvcore::kerbline {
namespace {

using renderer::InterleavedVertexData;
using renderer_gl_test::Pixel;

constexpr int kSize = 40;

// A full-screen quad in clip space, texture u 0..1 across; the left edge at depth 1 and the right
// edge at depth 4, as a displaced patch would have.
base::reffed_ptr<InterleavedVertexData> Quad() {
  // Each vertex holds a position, a texture coordinate and a depth; only the u direction has a
  // depth gradient, 1 on the left and 4 on the right.
  const std::vector<SphereVertex> vertices = {{{-1, -1, 0}, {0, 0}, 1},
                                              {{1, -1, 0}, {1, 0}, 4},
                                              {{-1, 1, 0}, {0, 1}, 1},
                                              {{1, 1, 0}, {1, 1}, 4}};
  // The extra float slot carries the per-vertex depth. In triangle-strip order the four corners
  // form two triangles that cover the screen.
  return base::MakeReffed<InterleavedVertexData>(vertices,
                                                 InterleavedVertexData::kVertexPosition3D |
                                                     InterleavedVertexData::kVertexTexCoord2D |
                                                     InterleavedVertexData::kVertexExtraFloat,
                                                 GL_TRIANGLE_STRIP, "quad");
}

}  // namespace

TEST_CASE("GL depth texture shader looks the image up as on the undisplaced sphere") {
  renderer_gl_test::ScopedKRVContext scope;
  renderer_gl_test::ScopedRenderFramebuffer target(scope.state(), kSize, kSize);
  // Red up to u = 0.7, blue beyond.
  auto image = panorama_test::EquirectangularImage(64, 8, [](double yaw) {
    return yaw / (2 * M_PI) < 0.7 ? platform::Color{1, 0, 0, 1} : platform::Color{0, 0, 1, 1};
  });
  // Nearest filtering and edge clamping keep the colour boundary sharp, so each pixel reads back
  // as either pure red or pure blue.
  auto texture = base::MakeReffed<renderer::TextureState>(
      panorama_test::TileImage(image), renderer::TextureState::kTextureUnit0, false, GL_NEAREST,
      GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  auto state = base::MakeReffed<KerblineDepthTextureShaderState>();
  CHECK(state->ProgramName() == "KerblineDepthTextureShaderProgram");
  auto quad = Quad();
  // Both must succeed before drawing; they are released by UsingUnref at the end.
  REQUIRE(state->UsingRef());
  REQUIRE(quad->UsingRef());

  // PreDraw has to come before CopyDataToGL so the program is bound when its uniforms are set. A
  // null entity means the identity texture matrix is used.
  auto draw = [&] {
    scope.state()->Clear(GL_COLOR_BUFFER_BIT);
    state->PreDraw(nullptr, nullptr);
    state->CopyDataToGL(nullptr, nullptr, math::Matrix4f::Identity(), nullptr);
    texture->PreDraw(nullptr, nullptr);
    quad->PreDraw(nullptr, nullptr);
    quad->Draw(nullptr);
    quad->PostDraw(nullptr);
    state->PostDraw(nullptr, nullptr);
  };

  SUBCASE("the coordinate is divided by the interpolated depth per pixel") {
    draw();
    // Half-way across the screen the sphere coordinate is (0·1 + 1·4) / (1 + 4) = 0.8, past the
    // colour boundary at 0.7; a plain interpolation would give 0.5.
    CHECK(Pixel(kSize / 2 + 1, kSize / 2) == std::array<uint8_t, 4>{0, 0, 255, 255});
    // Eight pixels left of centre, the screen fraction is 12.5/40 = 0.3125, which gives (0.3125·4)
    // / (0.6875·1 + 0.3125·4) ≈ 0.65, still below the 0.7 boundary, so the pixel is red.
    CHECK(Pixel(kSize / 2 - 8, kSize / 2) == std::array<uint8_t, 4>{255, 0, 0, 255});
  }
  SUBCASE("opacity scales the alpha") {
    // At half opacity the red channel stays 255 and alpha comes out near 0.5·255 ≈ 128. Pixel 2 is
    // near u = 0, which is inside the red part.
    state->setOpacity(0.5f);
    draw();
    const auto pixel = Pixel(2, kSize / 2);
    CHECK(pixel[0] == 255);
    CHECK(pixel[3] == doctest::Approx(128).epsilon(0.02));
    auto* program = static_cast<KerblineDepthTextureShaderProgram*>(state->program());
    REQUIRE(program != nullptr);
    CHECK(program->alpha() == 0.5f);
  }
  SUBCASE("the translation moves the drawing in model space") {
    // A shift of one clip unit moves the quad to x 0..2. The left half of the screen stays cleared
    // and transparent, and the right half is drawn.
    state->setTranslation({1, 0, 0});
    draw();
    CHECK(Pixel(kSize / 4, kSize / 2) == std::array<uint8_t, 4>{0, 0, 0, 0});
    CHECK(Pixel(kSize * 3 / 4, kSize / 2)[3] == 255);
  }
  SUBCASE("the texture matrix of the entity's texture state is used") {
    auto entity = base::MakeReffed<renderer::Entity>();
    math::Matrix3f flip;
    // With this matrix, u' = −u + 1. The subcase only checks that the matrix reaches the program,
    // not the rendered pixels.
    flip.at(0, 0) = -1;  // u' = 1 - u
    flip.at(0, 2) = 1;
    texture->SetTextureMatrix(flip);
    entity->SetState(texture, nullptr);
    state->PreDraw(nullptr, nullptr);
    state->CopyDataToGL(entity.get(), nullptr, math::Matrix4f::Identity(), nullptr);
    auto* program = static_cast<KerblineDepthTextureShaderProgram*>(state->program());
    CHECK(program->textureMatrix() == flip);
    state->PostDraw(nullptr, nullptr);
  }
  quad->UsingUnref();
  state->UsingUnref();
  // Any GL error raised during the subcase fails the test here.
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace krvcore::kerbline
