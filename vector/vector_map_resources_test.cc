/*
 * Exercises the per-map resources against a live render context. Two maps built on one shared set
 * share that set but get their own shaders and quads. The textured unit quad is drawn and read
 * back pixel by pixel. A map's resources dropped on another thread leave their quads in use until
 * the main run loop runs.
 */
#include "vector/vector_map_resources.h"

#include <doctest/doctest.h>

#include <array>
#include <thread>

#include "renderer/gl_render_test_support.h"
#include "vector/vector_map_test_resources.h"

namespace vector_map_resources_cases {

using krvcore::base::MakeReffed;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;

// The checks compare pointers, not contents: both tile views hold the one shared set, while each
// map keeps its own shaders and per-map object.
TEST_CASE("Per-map resources: named states, the stipple pool on unit 1, one shared set") {
  ScopedKRVContext context;
  auto shared = std::make_shared<KRVVectorMapSharedResources>(vector_test::CoreBundleFinder());
  auto map_a = std::make_shared<KRVVectorMapResources>(context.context(), platform::RunLoop::main());
  auto map_b = std::make_shared<KRVVectorMapResources>(context.context(), platform::RunLoop::main());
  const KRVGLTileResources tiles_a(shared, map_a);
  const KRVGLTileResources tiles_b(shared, map_b);
  CHECK(tiles_a.sharedResources() == tiles_b.sharedResources());
  CHECK(tiles_a.resources() != tiles_b.resources());
  CHECK(map_a->basicShader() != map_b->basicShader());
  CHECK(map_a->basicFadeInShader() != map_a->basicFadeOutShader());
  CHECK(map_a->basicFadeInShader()->alpha() == 1.0f);
  CHECK(map_a->basicShader()->name() == "KRVVectorMapResourceCache Basic Shader");
  CHECK(map_a->premultipliedFadeOutTextureShader()->premultiplied());
  CHECK(map_a->stippleTexturePool()->texture_unit() == GL_TEXTURE1);
  // A fresh quad starts with a use count of 1; the release case below counts down from this value.
  CHECK(map_a->quadVertexData()->use_count() == 1);
}

TEST_CASE("The textured unit quad maps t to 1 - y") {
  ScopedKRVContext context;
  ScopedRenderFramebuffer framebuffer(context.state(), 8, 8);
  KRVVectorMapResources resources(context.context(), platform::RunLoop::main());
  // A 1 x 2 texture: first row red, second row green.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  context.state()->ActiveTexture(GL_TEXTURE0);
  context.state()->BindTexture(texture);
  const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  // Nearest filtering keeps the two texel rows from blending, so each end of the framebuffer shows
  // a pure colour.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  auto shader = MakeReffed<krvcore::renderer::TextureShaderState>();
  REQUIRE(shader->WillStartUsingResource());
  // The unit square onto the whole framebuffer.
  krvcore::math::Matrix4f m = krvcore::math::Matrix4f::Identity();
  // A scale of 2 and an offset of -1 send x = 0 to 2*0 - 1 = -1 and x = 1 to 2*1 - 1 = 1, and the
  // same for y.
  m.at(0, 0) = 2;
  m.at(1, 1) = 2;
  m.at(0, 3) = -1;
  m.at(1, 3) = -1;
  // The shader is made current before its matrix is copied in, and it stays current through the
  // quad's PreDraw, Draw and PostDraw.
  shader->PreDraw(nullptr, nullptr);
  shader->CopyDataToGL(nullptr, nullptr, m, nullptr);
  auto quad = resources.quadVertexData();
  quad->PreDraw(nullptr, nullptr);
  quad->Draw(nullptr);
  quad->PostDraw(nullptr);
  shader->PostDraw(nullptr, nullptr);
  // t = 0 (the first row) at the top, y = 1.
  CHECK(Pixel(4, 7) == std::array<uint8_t, 4>{255, 0, 0, 255});
  // At the bottom row y = 0, so t = 1 - 0 = 1 selects the second texel row, which is green.
  CHECK(Pixel(4, 0) == std::array<uint8_t, 4>{0, 255, 0, 255});
  shader->DidStopUsingResource();
  context.state()->BindTexture(0);
  glDeleteTextures(1, &texture);
}

TEST_CASE("Per-map resources released elsewhere free their quads on the rendering thread") {
  ScopedKRVContext context;
  auto resources =
      std::make_shared<KRVVectorMapResources>(context.context(), platform::RunLoop::main());
  auto quad = resources->quadVertexData();
  auto quad2D = resources->quad2DPositionOnlyVertexData();
  // The lambda takes the only shared pointer, so the last reference is dropped on this thread
  // rather than the main one.
  std::thread releaser([held = std::move(resources)]() mutable { held.reset(); });
  releaser.join();
  // Queued, not yet run: the release call has returned.
  CHECK(quad->use_count() == 1);
  platform::RunLoop::main()->runUntilIdle();
  // Running the main loop carries out the queued release, which brings both quads' counts to 0.
  CHECK(quad->use_count() == 0);
  CHECK(quad2D->use_count() == 0);
}

}  // namespace vector_map_resources_cases
