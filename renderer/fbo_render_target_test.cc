/*
 * Runs an FBO target against a live GL context: draws one coloured quad through a default shader
 * and a translated camera, reads the pixels back, and checks where the quad landed, that the size
 * stays fixed and that release deletes the framebuffer. A second case shows that a texture without
 * a GL name is refused.
 */
#include "renderer/fbo_render_target.h"

#include <doctest/doctest.h>

#include <vector>

#include "renderer/builtin_shader_states.h"
#include "renderer/camera_3d.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/interleaved_vertex_data.h"
#include "renderer/texture_state.h"

namespace fbo_render_target_cases {

using namespace krvcore::renderer;
using krvcore::base::kAdoptRef;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using renderer_gl_test::ScopedKRVContext;

namespace {

constexpr int kSide = 32;

// Allocates RGBA storage with no initial data; the nearest min filter keeps a texture without
// mipmaps complete.
reffed_ptr<TextureState> EmptyTexture(int width, int height) {
  uint32_t name = 0;
  GLState::GenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The texture was bound with raw GL calls rather than through GLState, so the current GLState is
  // reset.
  if (GLState* gl = GLState::Current()) gl->Reset();
  return reffed_ptr<TextureState>(new TextureState(name, width, height, true), kAdoptRef);
}

// The snapshot's pixel as R, G, B, A (it holds B, G, R, A rows bottom-up).
std::array<uint8_t, 4> SnapshotPixel(const std::vector<uint8_t>& bgra, int x, int y) {
  // Pixel (9, 9) starts at byte (9 * 32 + 9) * 4 = 1188; taking bytes 2, 1, 0 turns B, G, R back
  // into R, G, B.
  const size_t i = (static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4;
  return {bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3]};
}

}  // namespace

TEST_CASE("GL target FBO draws a quad where the camera puts it") {
  ScopedKRVContext scope;
  reffed_ptr<FBORenderTarget> target(new FBORenderTarget(EmptyTexture(kSide, kSide), 1), kAdoptRef);
  CHECK(target->width() == kSide);
  REQUIRE(target->UsingRef());
  CHECK(target->framebuffer() != 0);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  // Setting up the framebuffer must leave the earlier binding in place.
  CHECK(bound == static_cast<GLint>(target->previous_framebuffer()));

  // A pixel-box camera: world units are pixels around the centre; the view moves the world
  // 8 pixels left and down.
  reffed_ptr<Camera3D> camera(new Camera3D(target, {}, -1, 1, 0), kAdoptRef);
  Matrix4f view;
  view.at(0, 3) = -8;
  view.at(1, 3) = -8;
  camera->SetViewMatrix(view);

  struct Vertex {
    float x, y;
    uint8_t rgba[4];
  };
  // World square (0, 0)..(8, 8): pixels 8..16 on both axes after the camera.
  const std::vector<Vertex> vertices = {{0, 0, {30, 220, 90, 255}},
                                        {8, 0, {30, 220, 90, 255}},
                                        {0, 8, {30, 220, 90, 255}},
                                        {8, 8, {30, 220, 90, 255}}};
  reffed_ptr<InterleavedVertexData> quad(
      new InterleavedVertexData(vertices, 48, GL_TRIANGLE_STRIP, "quad"), kAdoptRef);
  reffed_ptr<DefaultShaderState> state(new DefaultShaderState(), kAdoptRef);
  REQUIRE(quad->UsingRef());
  REQUIRE(state->UsingRef());

  target->SetClearColor({0, 0, 0, 1});
  // With culling off, the winding of the triangle strip cannot hide the quad.
  target->set_culling_mode(RenderTarget::kCullNone);
  // The calls run in the order a frame uses: clear, bind the target, make the shader and quad
  // current, upload the MVP, draw, then undo each in reverse.
  target->FrameStart();
  target->PreDraw(nullptr);
  state->PreDraw(nullptr, nullptr);
  state->CopyDataToGL(nullptr, camera.get(), camera->ComputeMVP(Matrix4f::Identity()), 0);
  quad->PreDraw(nullptr, nullptr);
  quad->Draw(nullptr);
  quad->PostDraw(nullptr);
  state->PostDraw(nullptr, nullptr);
  target->PostDraw(nullptr);
  target->FrameEnd();

  std::vector<uint8_t> pixels(kSide * kSide * 4);
  REQUIRE(target->SnapshotToMemory(pixels.data()));
  const std::array<uint8_t, 4> green = {30, 220, 90, 255};
  const std::array<uint8_t, 4> clear = {0, 0, 0, 255};
  // World x maps to pixel 16 + x - 8, so the square covers 8..16: (9, 9) and (15, 15) lie inside,
  // while (17, 12), (20, 20) and (4, 4) lie outside.
  CHECK(SnapshotPixel(pixels, 9, 9) == green);
  CHECK(SnapshotPixel(pixels, 15, 15) == green);
  CHECK(SnapshotPixel(pixels, 17, 12) == clear);
  CHECK(SnapshotPixel(pixels, 20, 20) == clear);
  CHECK(SnapshotPixel(pixels, 4, 4) == clear);

  // The size of a texture target is fixed.
  target->SetSize(kSide * 2, kSide);
  CHECK(target->width() == kSide);

  state->UsingUnref();
  quad->UsingUnref();
  target->UsingUnref();
  // Last release deletes the framebuffer, after which snapshots fail.
  CHECK(target->framebuffer() == 0);
  CHECK_FALSE(target->SnapshotToMemory(pixels.data()));
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL target FBO refuses a texture without a name") {
  ScopedKRVContext scope;
  // Texture name 0 makes first use fail before any framebuffer is made.
  reffed_ptr<TextureState> texture(new TextureState(0u, 4, 4, false), kAdoptRef);
  reffed_ptr<FBORenderTarget> target(new FBORenderTarget(texture, 1), kAdoptRef);
  CHECK_FALSE(target->UsingRef());
  CHECK(target->framebuffer() == 0);
}

}  // namespace fbo_render_target_cases
