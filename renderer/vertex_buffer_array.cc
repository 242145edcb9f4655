/*
 * Wraps one or more attribute buffers and an optional 16-bit index buffer in a GL vertex array
 * object and draws them. All constructors lead to the four-argument one, which drops null buffers
 * and fixes how many elements are drawn. WillStartUsingResource creates the vertex array and
 * records each buffer's attribute state and the index binding into it, and DidStopUsingResource
 * releases them. PreDraw binds the array, so Draw needs only the draw call.
 */
#include "renderer/vertex_buffer_array.h"

#include <algorithm>
#include <utility>

#include "base/internal_report.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace renderer {

VertexArrayObject::VertexArrayObject(base::reffed_ptr<VBOWithAttributes> vertex_buffer,
                                     PrimitiveMode mode)
    : VertexArrayObject(std::vector<base::reffed_ptr<VBOWithAttributes>>{std::move(vertex_buffer)},
                        nullptr, mode) {}

VertexArrayObject::VertexArrayObject(
    std::vector<base::reffed_ptr<VBOWithAttributes>> vertex_buffers, PrimitiveMode mode)
    : VertexArrayObject(std::move(vertex_buffers), nullptr, mode) {}

VertexArrayObject::VertexArrayObject(base::reffed_ptr<VBOWithAttributes> vertex_buffer,
                                     base::reffed_ptr<IndexBuffer> index_buffer, PrimitiveMode mode)
    : VertexArrayObject(std::vector<base::reffed_ptr<VBOWithAttributes>>{std::move(vertex_buffer)},
                        std::move(index_buffer), mode) {}

VertexArrayObject::VertexArrayObject(
    std::vector<base::reffed_ptr<VBOWithAttributes>> vertex_buffers,
    base::reffed_ptr<IndexBuffer> index_buffer, PrimitiveMode mode)
    : vertex_buffers_(std::move(vertex_buffers)),
      index_buffer_(std::move(index_buffer)),
      primitive_mode_(mode) {
  // Null entries would only fail later, at draw time.
  std::erase_if(vertex_buffers_, [](const auto& buffer) { return buffer == nullptr; });
  // Without indices the count is the first vertex buffer's capacity; with indices it is the number
  // of indices the index buffer holds, which may be below its capacity.
  rendered_count_ = DrawableCapacity();
  if (index_buffer_ != nullptr) {
    rendered_count_ = static_cast<uint32_t>(index_buffer_->element_count());
  }
}

uint32_t VertexArrayObject::DrawableCapacity() const {
  // With an index buffer Draw counts indices, not vertices, so that buffer's capacity is the
  // bound.
  if (index_buffer_ != nullptr) return static_cast<uint32_t>(index_buffer_->capacity());
  if (vertex_buffers_.empty()) return 0;
  return static_cast<uint32_t>(vertex_buffers_.front()->capacity());
}

void VertexArrayObject::SetRenderedElementCount(uint32_t count) {
  // Example: with no index buffer and a first vertex buffer of capacity 64, a request of 100 draws
  // 64 and a request of 10 draws 10.
  rendered_count_ = std::min(count, DrawableCapacity());
}

bool VertexArrayObject::WillStartUsingResource() {
  GLState* gl = GLState::Current();
  if (gl == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("VertexArrayObject used without a current GL state");
    return false;
  }
  gl->GenVertexArrays(1, &vertex_array_);
  // A zero name means generation failed; the buffers are then neither referenced nor configured.
  if (vertex_array_ == 0) return false;
  gl->BindVertexArray(vertex_array_);
  // Each buffer gets a use reference here, which DidStopUsingResource releases.
  for (const auto& buffer : vertex_buffers_) buffer->UsingRef();
  if (index_buffer_ != nullptr) index_buffer_->UsingRef();
  // A later buffer may redefine an attribute of an earlier one.
  for (const auto& buffer : vertex_buffers_) buffer->ConfigureVertexAttributeState();
  // The bound vertex array records the element array binding, so this must come before the unbind
  // below.
  if (index_buffer_ != nullptr) index_buffer_->Bind();
  // Unbinding keeps later buffer binds from changing the state this array recorded.
  gl->BindVertexArray(0);
  return true;
}

void VertexArrayObject::DidStopUsingResource() {
  for (const auto& buffer : vertex_buffers_) buffer->UsingUnref();
  if (index_buffer_ != nullptr) index_buffer_->UsingUnref();
  // Deletion needs a current GL state; without one the name is still cleared, so a later start
  // generates a new one.
  if (vertex_array_ != 0) {
    if (GLState* gl = GLState::Current()) gl->DeleteVertexArrays(1, &vertex_array_);
    vertex_array_ = 0;
  }
}

void VertexArrayObject::Bind() {
  // Binds whatever name is held, which is 0 before the first use and after release.
  if (GLState* gl = GLState::Current()) gl->BindVertexArray(vertex_array_);
}

void VertexArrayObject::PreDraw(EntityRenderer*, RenderBin*) { Bind(); }

void VertexArrayObject::Draw(EntityRenderer*) {
  platform::GLDriverLock lock;
  if (index_buffer_ == nullptr) {
    // Here rendered_count_ counts vertices, starting from the first.
    glDrawArrays(primitive_mode_, 0, static_cast<GLsizei>(rendered_count_));
  } else {
    // Here it counts indices, read as unsigned shorts from the start of the bound element buffer,
    // matching IndexBufferObject<unsigned short>.
    glDrawElements(primitive_mode_, static_cast<GLsizei>(rendered_count_), GL_UNSIGNED_SHORT,
                   nullptr);
  }
}

void VertexArrayObject::PostDraw(EntityRenderer*) {}

}  // namespace renderer
}  // namespace krvcore
