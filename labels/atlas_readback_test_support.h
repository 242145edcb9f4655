#pragma once

// Test support (included by tests only): draws an atlas texture over a framebuffer of the
// atlas's size, so that framebuffer pixel (x, y) is GL texture row y, column x.

#include <doctest/doctest.h>

#include "model/matrix4f.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/texture_state.h"

namespace atlas_readback_test {

inline void DrawTexture(krvcore::renderer::TextureState* texture) {
  auto shader = krvcore::base::MakeReffed<krvcore::renderer::TextureShaderState>();
  REQUIRE(shader->UsingRef());
  shader->PreDraw(nullptr, nullptr);
  shader->CopyDataToGL(nullptr, nullptr, krvcore::math::Matrix4f::Identity(), 0);
  texture->PreDraw(nullptr, nullptr);
  renderer_gl_test::DrawQuad(-1, -1, 1, 1);
  shader->UsingUnref();
}

// The texel of the bottom-up atlas row `y` (the atlas's bitmap space), as read back.
inline std::array<uint8_t, 4> AtlasPixel(int atlas_height, int x, int y) {
  return renderer_gl_test::Pixel(x, atlas_height - 1 - y);
}

}  // namespace atlas_readback_test
