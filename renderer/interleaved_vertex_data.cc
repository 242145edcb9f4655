/*
 * Turns a format bit set into a byte layout, uploads the vertices and any 16-bit indices to static
 * GL buffers at construction, and keeps a vertex array of attribute pointers only while the
 * resource is in use: WillStartUsingResource records it, PreDraw binds it, Draw issues the draw
 * and DidStopUsingResource deletes it. A format without components leaves stride 0, and every
 * later step then refuses or does nothing.
 */
#include "renderer/interleaved_vertex_data.h"

#include "base/internal_report.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace renderer {
namespace {

constexpr uint32_t kPositionBits =
    InterleavedVertexData::kVertexPosition3D | InterleavedVertexData::kVertexPosition2D;
constexpr uint32_t kTexCoordBits =
    InterleavedVertexData::kVertexTexCoord2D | InterleavedVertexData::kVertexTexCoord1D;

// The components of a format in the order they lie in a vertex, with their offsets.
struct Layout {
  uint32_t stride = 0;
  uint32_t position_components = 0;
  uint32_t normal_offset = 0;
  uint32_t color_offset = 0;
  uint32_t tex_coord_offset = 0;
  uint32_t tex_coord_components = 0;
  uint32_t extra_offset = 0;
};

// Components are packed in a fixed order (position, normal, colour, tex coord, extra float), each
// at the stride so far. When both position bits or both tex coord bits are set, 3D and 2D win.
// Example: 56 (position 2D, colour, tex coord 2D) gives colour at 8, tex coords at 12 and stride
// 20.
Layout LayoutForFormat(uint32_t format) {
  Layout layout;
  if (format & InterleavedVertexData::kVertexPosition3D) {
    layout.position_components = 3;
  } else if (format & InterleavedVertexData::kVertexPosition2D) {
    layout.position_components = 2;
  }
  layout.stride += layout.position_components * 4;
  if (format & InterleavedVertexData::kVertexNormal) {
    layout.normal_offset = layout.stride;
    layout.stride += 12;
  }
  if (format & InterleavedVertexData::kVertexColor) {
    layout.color_offset = layout.stride;
    layout.stride += 4;
  }
  if (format & kTexCoordBits) {
    layout.tex_coord_components = (format & InterleavedVertexData::kVertexTexCoord2D) ? 2 : 1;
    layout.tex_coord_offset = layout.stride;
    layout.stride += layout.tex_coord_components * 4;
  }
  if (format & InterleavedVertexData::kVertexExtraFloat) {
    layout.extra_offset = layout.stride;
    layout.stride += 4;
  }
  return layout;
}

}  // namespace

uint32_t InterleavedVertexData::StrideForFormat(uint32_t format) {
  return LayoutForFormat(format).stride;
}

InterleavedVertexData::InterleavedVertexData(const void* vertices, size_t vertex_bytes,
                                             const unsigned short* indices, size_t index_bytes,
                                             uint32_t format, VertexType mode,
                                             const std::string& name)
    : format_(format), mode_(mode) {
  CommonInit(vertices, vertex_bytes, indices, index_bytes, name);
}

void InterleavedVertexData::CommonInit(const void* vertices, size_t vertex_bytes,
                                       const unsigned short* indices, size_t index_bytes,
                                       const std::string& name) {
  const Layout layout = LayoutForFormat(format_);
  set_name(name);
  if (layout.stride == 0) {
    // Without a stride there is no vertex count; nothing could be drawn from it.
    KRV_REPORT_ERROR_INTERNAL("InterleavedVertexData format %u has no vertex components", format_);
    // Returning here leaves stride_, count_ and both buffer names 0, which is_valid, the
    // destructor and WillStartUsingResource test.
    return;
  }
  stride_ = layout.stride;
  normal_offset_ = layout.normal_offset;
  color_offset_ = layout.color_offset;
  tex_coord_offset_ = layout.tex_coord_offset;
  extra_offset_ = layout.extra_offset;

  GLState::GenBuffers(1, &vertex_buffer_);
  BindBufferOnCurrentContext(GL_ARRAY_BUFFER, vertex_buffer_);
  {
    platform::GLDriverLock lock;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertex_bytes), vertices,
                 GL_STATIC_DRAW);
  }
  // Indices need both a pointer and a non-zero byte count; otherwise the vertices are drawn in
  // order.
  if (index_bytes > 0 && indices != nullptr) {
    GLState::GenBuffers(1, &index_buffer_);
    BindBufferOnCurrentContext(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
    platform::GLDriverLock lock;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(index_bytes), indices,
                 GL_STATIC_DRAW);
    // Two bytes per index: 12 index bytes give a count of 6.
    count_ = static_cast<uint32_t>(index_bytes / sizeof(unsigned short));
  } else {
    // A trailing partial vertex is dropped: 160 bytes at stride 24 give 6.
    count_ = static_cast<uint32_t>(vertex_bytes / stride_);
  }
}

InterleavedVertexData::~InterleavedVertexData() {
  const uint32_t names[2] = {vertex_buffer_, index_buffer_};
  // With no index buffer the count of 1 deletes only the vertex name; a refused format owns no
  // buffer and deletes none.
  if (vertex_buffer_ != 0) GLState::DeleteBuffers(index_buffer_ != 0 ? 2 : 1, names);
}

// With an array buffer bound, the pointer argument is a byte offset into that buffer.
void InterleavedVertexData::PointAttribute(uint32_t index, int32_t components, uint32_t type,
                                           bool normalised, uint32_t offset) const {
  glEnableVertexAttribArray(index);
  glVertexAttribPointer(index, components, type, normalised ? GL_TRUE : GL_FALSE,
                        static_cast<GLsizei>(stride_),
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

bool InterleavedVertexData::WillStartUsingResource() {
  GLState* gl = GLState::Current();
  // Returns false without creating a vertex array when the layout is invalid or no GL state is
  // current.
  if (!is_valid() || gl == nullptr) return false;
  gl->GenVertexArrays(1, &vertex_array_);
  if (vertex_array_ == 0) return false;
  gl->BindVertexArray(vertex_array_);
  // Each attribute pointer records the array buffer bound when it is set, so this bind must come
  // first.
  gl->BindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  // The index binding becomes part of the vertex array.
  if (index_buffer_ != 0) gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
  const Layout layout = LayoutForFormat(format_);
  glEnableVertexAttribArray(0);
  if (format_ & kPositionBits) {
    PointAttribute(0, static_cast<int32_t>(layout.position_components), GL_FLOAT, false, 0);
  }
  if (format_ & kVertexNormal) PointAttribute(1, 3, GL_FLOAT, true, normal_offset_);
  // Colour bytes are normalised: 200 reaches the shader as about 0.78.
  if (format_ & kVertexColor) PointAttribute(2, 4, GL_UNSIGNED_BYTE, true, color_offset_);
  if (format_ & kTexCoordBits) {
    PointAttribute(4, static_cast<int32_t>(layout.tex_coord_components), GL_FLOAT, true,
                   tex_coord_offset_);
  }
  if (format_ & kVertexExtraFloat) PointAttribute(6, 1, GL_FLOAT, false, extra_offset_);
  // Unbinding ends the recording, so later index buffer binds cannot replace this array's own.
  gl->BindVertexArray(0);
  return true;
}

void InterleavedVertexData::DidStopUsingResource() {
  // The name is cleared even without a current state, so Draw skips it.
  if (vertex_array_ == 0) return;
  if (GLState* gl = GLState::Current()) gl->DeleteVertexArrays(1, &vertex_array_);
  vertex_array_ = 0;
}

void InterleavedVertexData::PreDraw(EntityRenderer*, RenderBin*) {
  if (GLState* gl = GLState::Current()) gl->BindVertexArray(vertex_array_);
}

void InterleavedVertexData::Draw(EntityRenderer*) {
  if (vertex_array_ == 0) return;
  platform::GLDriverLock lock;
  if (index_buffer_ == 0) {
    glDrawArrays(mode_, 0, static_cast<GLsizei>(count_));
  } else {
    glDrawElements(mode_, static_cast<GLsizei>(count_), GL_UNSIGNED_SHORT, nullptr);
  }
}

void InterleavedVertexData::PostDraw(EntityRenderer*) {}

}  // namespace renderer
}  // namespace krvcore
