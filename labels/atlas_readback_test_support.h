#pragma once

// Test support (included by tests only): draws an atlas texture over a framebuffer of the
// atlas's size, so that framebuffer pixel (x, y) is GL texture row y, column x.

#include <doctest/doctest.h>

#include <array>
#include <memory>
#include <vector>

#include "model/matrix4f.h"
#include "platform/graphics/image.h"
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

// An opaque image whose top row is red and the rest green, so its orientation shows.
inline std::shared_ptr<platform::Image> TwoToneImage(int width, int height) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool top = y == 0;
      bytes.insert(bytes.end(), {0, static_cast<uint8_t>(top ? 0 : 255),
                                 static_cast<uint8_t>(top ? 255 : 0), 255});
    }
  }
  return platform::Image::withPixels(width, height, platform::PixelFormat::ARGB32Premultiplied,
                                     std::move(bytes));
}

}  // namespace atlas_readback_test
