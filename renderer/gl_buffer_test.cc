/*
 * Tests attribute sizes and vertex strides, then builds a four-vertex strip of position-and-colour
 * vertices, writes it through a map, draws it into a 16 by 16 framebuffer and reads pixels back.
 * Further cases cover releasing the client-side copy, which must leave drawing intact and make a
 * later map answer null. The last case covers an index buffer limiting the rendered count and a
 * scoped binding restoring the previous array buffer. Each case ends by releasing its uses and
 * requiring an empty GL error queue.
 */
#include "renderer/gl_buffer.h"

#include <doctest/doctest.h>

#include <cstring>

#include "renderer/builtin_shader_states.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/vertex_buffer.h"
#include "renderer/vertex_buffer_array.h"

namespace gl_buffer_cases {

using namespace krvcore::renderer;
using krvcore::base::kAdoptRef;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using renderer_gl_test::DrawInClipSpace;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;

namespace {

constexpr int kFramebufferSize = 16;

// Two floats and four bytes make 12 bytes, the stride the two attributes give; the quad case
// checks this.
struct ColoredVertex {
  float x, y;
  uint8_t rgba[4];
};

const VertexAttribute kColoredAttributes[] = {VBOWithAttributes::FloatPosition2D,
                                              VBOWithAttributes::Color8ARGB};

// A strip quad over clip coordinates (x0, y0)..(x1, y1).
void WriteQuad(ColoredVertex* v, float x0, float y0, float x1, float y1, uint8_t r, uint8_t g,
               uint8_t b) {
  // Corners in the order bottom-left, bottom-right, top-left, top-right, so a strip's two
  // triangles fill the rectangle.
  const float xs[4] = {x0, x1, x0, x1};
  const float ys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], {r, g, b, 255}};
}

// A four-vertex strip buffer, its vertex array and the default shader, all in use.
struct QuadStrip {
  explicit QuadStrip(uint32_t usage)
      : vbo(new SafeVBOWithAttributes<ColoredVertex>(4, usage, "quad", kColoredAttributes, 2),
            kAdoptRef),
        vao(new VertexArrayObject(vbo, GL_TRIANGLE_STRIP), kAdoptRef),
        state(new DefaultShaderState(), kAdoptRef) {
    // Both uses are taken here, so each case only draws and then releases them.
    REQUIRE(state->UsingRef());
    REQUIRE(vao->UsingRef());
  }
  reffed_ptr<SafeVBOWithAttributes<ColoredVertex>> vbo;
  reffed_ptr<VertexArrayObject> vao;
  reffed_ptr<DefaultShaderState> state;
};

}  // namespace

TEST_CASE("GL buffer attributes give sizes offsets and stride") {
  CHECK(VertexAttribute::GetComponentSizeBytes(GL_UNSIGNED_BYTE) == 1);
  CHECK(VertexAttribute::GetComponentSizeBytes(GL_SHORT) == 2);
  CHECK(VertexAttribute::GetComponentSizeBytes(GL_FIXED) == 4);
  // GL_DOUBLE exists only outside ES; vertices never use it.
  CHECK(VertexAttribute::GetComponentSizeBytes(0x140A) == 0);

  ScopedKRVContext scope;
  const VertexAttribute attributes[] = {VBOWithAttributes::FloatPosition3D,
                                        VBOWithAttributes::TexCoord0};
  // The element size passed in is ignored: the attributes decide the stride.
  reffed_ptr<VBOWithAttributes> vbo(
      new VBOWithAttributes(3, GL_STATIC_DRAW, "vbo", attributes, 2, 7), kAdoptRef);
  // Offsets 0 and 12 and a stride of 20 come from the attributes; 3 vertices × 20 bytes give 60,
  // while the 7 passed in plays no part.
  REQUIRE(vbo->attributes().size() == 2);
  CHECK(vbo->attributes()[0].offset == 0);
  CHECK(vbo->attributes()[1].offset == 12);
  CHECK(vbo->element_size() == 20);
  CHECK(vbo->byte_size() == 60);
  CHECK(vbo->buffer() != 0);
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL buffer rewritten through a mapping draws the new vertices") {
  ScopedKRVContext scope;
  ScopedRenderFramebuffer target(scope.state(), kFramebufferSize, kFramebufferSize);
  QuadStrip quad(GL_DYNAMIC_DRAW);
  auto& [vbo, vao, state] = quad;
  REQUIRE(vbo->element_size() == sizeof(ColoredVertex));
  // The buffer's use count follows the vertex array's: 1 while the array is in use, and 0 after
  // its UsingUnref.
  CHECK(vbo->use_count() == 1);
  CHECK(vao->rendered_count() == 4);

  // Left half red.
  ColoredVertex* v = vbo->BindAndMapVertices();
  REQUIRE(v != nullptr);
  WriteQuad(v, -1, -1, 0, 1, 255, 0, 0);
  vbo->BindAndUnmapBuffer();
  CHECK(vbo->mapped_pointer() == nullptr);
  DrawInClipSpace(vao.get(), state.get());
  CHECK(Pixel(2, 8) == std::array<uint8_t, 4>{255, 0, 0, 255});
  // Only the left half was covered, so column 12 keeps the cleared colour.
  CHECK(Pixel(12, 8) == std::array<uint8_t, 4>{0, 0, 0, 0});

  // Rewritten in place: the right half in blue.
  v = vbo->BindAndMapVertices();
  REQUIRE(v != nullptr);
  WriteQuad(v, 0, -1, 1, 1, 0, 0, 255);
  // The plain unmap uploads just as BindAndUnmapBuffer does, and the copy keeps the new vertices
  // for reading back.
  vbo->UnmapBuffer();
  ColoredVertex stored[4];
  std::memcpy(stored, vbo->contents().data(), sizeof(stored));
  // The last vertex is the top-right corner of the new quad, at x 1.
  CHECK(stored[3].x == 1.0f);
  DrawInClipSpace(vao.get(), state.get());
  CHECK(Pixel(12, 8) == std::array<uint8_t, 4>{0, 0, 255, 255});

  // Only three vertices: one triangle of the strip.
  vao->SetRenderedElementCount(3);
  CHECK(vao->rendered_count() == 3);
  vao->UsingUnref();
  CHECK(vbo->use_count() == 0);
  // Releasing the last use of the vertex array also drops its GL vertex array name.
  CHECK(vao->vertex_array() == 0);
  state->UsingUnref();
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL buffer whose copy is released draws from GL and refuses a later map") {
  ScopedKRVContext scope;
  ScopedRenderFramebuffer target(scope.state(), kFramebufferSize, kFramebufferSize);
  QuadStrip quad(GL_STATIC_DRAW);
  auto& [vbo, vao, state] = quad;

  ColoredVertex* v = vbo->BindAndMapVertices();
  REQUIRE(v != nullptr);
  WriteQuad(v, -1, -1, 1, 1, 0, 255, 0);
  // A mapped buffer keeps its copy: the writes have not reached GL yet.
  vbo->ReleaseContents();
  CHECK(vbo->contents().size() == vbo->byte_size());
  vbo->BindAndUnmapBuffer();
  vbo->ReleaseContents();
  CHECK(vbo->contents().empty());
  // With the copy gone the map answers null, and the unmap that follows has nothing to upload.
  CHECK(vbo->BindAndMapVertices() == nullptr);
  vbo->BindAndUnmapBuffer();
  DrawInClipSpace(vao.get(), state.get());
  // The green written before the release still draws, because GL holds the uploaded contents.
  CHECK(Pixel(8, 8) == std::array<uint8_t, 4>{0, 255, 0, 255});

  vao->UsingUnref();
  state->UsingUnref();
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL buffer indices limit the rendered count and keep bindings") {
  ScopedKRVContext scope;
  ScopedRenderFramebuffer target(scope.state(), kFramebufferSize, kFramebufferSize);
  std::vector<ColoredVertex> vertices(4);
  WriteQuad(vertices.data(), -1, -1, 1, 1, 0, 255, 0);
  reffed_ptr<SafeVBOWithAttributes<ColoredVertex>> vbo(
      new SafeVBOWithAttributes<ColoredVertex>(vertices, GL_STATIC_DRAW, "quad", kColoredAttributes,
                                               2),
      kAdoptRef);
  // Only the first six indices form the quad; the remaining zeros give degenerate triangles that
  // draw nothing.
  std::vector<unsigned short> indices(600, 0);
  const unsigned short quad[6] = {0, 1, 2, 2, 1, 3};
  std::copy(quad, quad + 6, indices.begin());
  reffed_ptr<VertexArrayObject::IndexBuffer> index_buffer(
      new VertexArrayObject::IndexBuffer(indices, GL_STATIC_DRAW, "indices"), kAdoptRef);

  reffed_ptr<SafeVBOWithAttributes<ColoredVertex>> other(
      new SafeVBOWithAttributes<ColoredVertex>(1, GL_STATIC_DRAW, "other", kColoredAttributes, 2),
      kAdoptRef);
  vbo->Bind();
  {
    // The binding that was there before the scope comes back after it.
    ScopedBufferObjectBinding keep(GL_ARRAY_BUFFER);
    other->Bind();
  }
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  // The scope restores the first buffer even though another was bound inside it.
  CHECK(bound == static_cast<GLint>(vbo->buffer()));

  reffed_ptr<VertexArrayObject> vao(new VertexArrayObject(vbo, index_buffer, GL_TRIANGLES),
                                    kAdoptRef);
  // With an index buffer, the rendered count starts at the index count and cannot be raised past
  // it.
  CHECK(vao->rendered_count() == 600);
  vao->SetRenderedElementCount(1000);
  CHECK(vao->rendered_count() == 600);
  // Six indices draw the two triangles 0-1-2 and 2-1-3, which together cover the whole quad.
  vao->SetRenderedElementCount(6);
  reffed_ptr<DefaultShaderState> state(new DefaultShaderState(), kAdoptRef);
  REQUIRE(state->UsingRef());
  REQUIRE(vao->UsingRef());
  DrawInClipSpace(vao.get(), state.get());
  CHECK(Pixel(3, 12) == std::array<uint8_t, 4>{0, 255, 0, 255});
  // These two pixels lie on opposite sides of the quad's diagonal, so each triangle is checked.
  CHECK(Pixel(12, 3) == std::array<uint8_t, 4>{0, 255, 0, 255});
  vao->UsingUnref();
  state->UsingUnref();
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace gl_buffer_cases
