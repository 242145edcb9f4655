/*
 * Checks the byte layouts and vertex counts that formats produce, the refusal of a component-less
 * format, and an indexed two-triangle quad drawn through a vertex array into a 16-pixel
 * framebuffer.
 */
#include "renderer/interleaved_vertex_data.h"

#include <doctest/doctest.h>

#include "renderer/builtin_shader_states.h"
#include "renderer/gl_render_test_support.h"

namespace interleaved_vertex_data_cases {

using namespace krvcore::renderer;
using krvcore::base::kAdoptRef;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using renderer_gl_test::DrawInClipSpace;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;

using IVD = InterleavedVertexData;

TEST_CASE("GL vertex formats lay out their components") {
  ScopedKRVContext scope;
  struct Row {
    uint32_t format;
    uint32_t stride, color, tex_coord, extra;
  };
  // Formats are bit sums. 56 is position 2D, colour and tex coord 2D, so 8 + 4 + 8 = 20 bytes. 73
  // is position 3D, tex coord 2D and extra, so 12 + 8 + 4 = 24. 4 | 8 | 1 gives 20, not 16,
  // because 2D tex coords win.
  const Row rows[] = {
      {56, 20, 8, 12, 0}, {73, 24, 0, 12, 20}, {9, 20, 0, 12, 0},     {48, 12, 8, 0, 0},
      {32, 8, 0, 0, 0},   {1, 12, 0, 0, 0},    {4 | 1, 16, 0, 12, 0}, {4 | 8 | 1, 20, 0, 12, 0},
  };
  const std::vector<float> floats(40, 0.0f);  // 160 bytes
  for (const Row& row : rows) {
    CAPTURE(row.format);
    reffed_ptr<IVD> data(new IVD(floats, row.format, GL_TRIANGLES, "layout"), kAdoptRef);
    CHECK(data->stride() == row.stride);
    CHECK(data->color_offset() == row.color);
    CHECK(data->tex_coord_offset() == row.tex_coord);
    CHECK(data->extra_offset() == row.extra);
    CHECK(data->count() == 160 / row.stride);
    CHECK(data->index_buffer() == 0);
  }
  // doctest reruns the body once per subcase, so the table above is checked on each pass.
  SUBCASE("indices set the count") {
    const std::vector<unsigned short> indices = {0, 1, 2, 2, 1, 3};
    reffed_ptr<IVD> data(new IVD(floats, indices, 56, GL_TRIANGLES, "indexed"), kAdoptRef);
    // Six indices, not the 160 / 20 = 8 vertices, set the count.
    CHECK(data->count() == 6);
    CHECK(data->index_buffer() != 0);
  }
  SUBCASE("a format without components is refused") {
    const size_t recycled = GLState::RecycledBufferCount();
    reffed_ptr<IVD> data(new IVD(floats, 0, GL_TRIANGLES, "empty"), kAdoptRef);
    CHECK_FALSE(data->is_valid());
    CHECK(data->count() == 0);
    CHECK(data->vertex_buffer() == 0);
    CHECK_FALSE(data->UsingRef());
    CHECK(data->use_count() == 0);
    CHECK(GLState::RecycledBufferCount() == recycled);
  }
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL vertex data draws an indexed coloured quad") {
  ScopedKRVContext scope;
  constexpr int kSize = 16;
  ScopedRenderFramebuffer target(scope.state(), kSize, kSize);
  // Two floats and four bytes make 12 bytes, the stride of kVertexPosition2D | kVertexColor, with
  // colour at 8.
  struct Vertex {
    float x, y;
    uint8_t rgba[4];
  };
  // The lower-left quarter of clip space.
  const std::vector<Vertex> vertices = {{-1, -1, {200, 100, 50, 255}},
                                        {0, -1, {200, 100, 50, 255}},
                                        {-1, 0, {200, 100, 50, 255}},
                                        {0, 0, {200, 100, 50, 255}}};
  const std::vector<unsigned short> indices = {0, 1, 2, 2, 1, 3};
  reffed_ptr<IVD> data(
      new IVD(vertices, indices, IVD::kVertexPosition2D | IVD::kVertexColor, GL_TRIANGLES, "quad"),
      kAdoptRef);
  reffed_ptr<DefaultShaderState> state(new DefaultShaderState(), kAdoptRef);
  REQUIRE(state->UsingRef());
  REQUIRE(data->UsingRef());
  // The vertex array exists only while the data is in use; it is expected back at 0 after
  // UsingUnref.
  CHECK(data->vertex_array() != 0);
  DrawInClipSpace(data.get(), state.get());
  // Clip -1 to 0 spans pixels 0 to 7 of 16 on each axis, so (3, 3) lies in the quad with its
  // vertex colour unchanged, and (12, 12) lies outside it.
  CHECK(Pixel(3, 3) == std::array<uint8_t, 4>{200, 100, 50, 255});
  CHECK(Pixel(12, 12) == std::array<uint8_t, 4>{0, 0, 0, 0});
  data->UsingUnref();
  CHECK(data->vertex_array() == 0);
  state->UsingUnref();
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace interleaved_vertex_data_cases
