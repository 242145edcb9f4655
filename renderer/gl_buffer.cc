/*
 * Implements attribute size arithmetic and BufferObject, whose contents live in a zero-filled
 * staging vector. Mapping hands out that vector, and unmapping uploads all of it with
 * glBufferSubData. Construction creates the GL buffer, binds it and sizes it with glBufferData.
 * Driver calls are made under GLDriverLock. ScopedBufferObjectBinding records a target's binding
 * and rebinds it at scope end.
 */
#include "renderer/gl_buffer.h"

#include <cstring>

#include "base/internal_report.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace renderer {
size_t VertexAttribute::GetComponentSizeBytes(uint32_t type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
      return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
      return 2;
    case GL_FLOAT:
    case GL_FIXED:
      return 4;
    default:
      KRV_REPORT_ERROR_INTERNAL("Unknown GL attribute type: %d", static_cast<int>(type));
      return 0;
  }
}

size_t VertexAttribute::GetSizeBytes() const {
  // A negative component count counts as 0 bytes rather than wrapping to a huge size.
  return GetComponentSizeBytes(type) * static_cast<size_t>(components < 0 ? 0 : components);
}

size_t VertexAttribute::GetElementSizeBytes(const VertexAttribute* attributes, size_t count) {
  size_t total = 0;
  // The stride is the sum of the attribute sizes: a 12-byte and an 8-byte attribute give 20.
  for (size_t i = 0; i < count; ++i) total += attributes[i].GetSizeBytes();
  return total;
}

BufferObject::BufferObject(Target target, const void* data, size_t capacity, size_t element_size,
                           Usage usage, const std::string& name)
    : target_(target),
      byte_size_(capacity * element_size),
      element_count_(capacity),
      capacity_(capacity),
      element_size_(element_size),
      usage_(usage) {
  set_name(name);
  CommonInit(data);
}

BufferObject::BufferObject(Target target, size_t capacity, size_t element_size, Usage usage,
                           const std::string& name)
    : BufferObject(target, nullptr, capacity, element_size, usage, name) {}

void BufferObject::CommonInit(const void* data) {
  // The copy is full size even without data, so a later map can write any part of it.
  staging_.assign(byte_size_, 0);
  if (data != nullptr && byte_size_ > 0) std::memcpy(staging_.data(), data, byte_size_);
  GLState::GenBuffers(1, &buffer_);
  // The buffer must be bound before glBufferData, which acts on whatever is bound to the target.
  BindBufferOnCurrentContext(target_, buffer_);
  platform::GLDriverLock lock;
  glBufferData(target_, static_cast<GLsizeiptr>(byte_size_),
               data != nullptr ? staging_.data() : nullptr, usage_);
}

BufferObject::~BufferObject() {
  if (buffer_ != 0) GLState::DeleteBuffers(1, &buffer_);
}

void BufferObject::Bind() { BindBufferOnCurrentContext(target_, buffer_); }

void* BufferObject::BindAndMapBufferUnsafe() {
  Bind();
  // An empty copy, after ReleaseContents or for a zero-size buffer, answers null as a refused map
  // does.
  mapped_pointer_ = staging_.empty() ? nullptr : staging_.data();
  return mapped_pointer_;
}

void BufferObject::UnmapBuffer() {
  if (mapped_pointer_ == nullptr) return;
  Bind();
  // The whole buffer goes up: a writer may have touched any part of what it mapped.
  platform::GLDriverLock lock;
  glBufferSubData(target_, 0, static_cast<GLsizeiptr>(byte_size_), staging_.data());
  mapped_pointer_ = nullptr;
}

void BufferObject::BindAndUnmapBuffer() {
  Bind();
  UnmapBuffer();
}

void BufferObject::ReleaseContents() {
  // Kept while mapped because UnmapBuffer uploads from this copy; swapping with an empty vector
  // frees its memory, which clear alone would not.
  if (mapped_pointer_ != nullptr) return;
  std::vector<uint8_t>().swap(staging_);
}

ScopedBufferObjectBinding::ScopedBufferObjectBinding(BufferObject::Target target)
    : target_(target) {
  // The cache unbinds lazily, so with a cache its view is the binding that counts.
  if (GLState* gl = GLState::Current()) {
    // Asks the cache rather than GL.
    previous_ = target == GL_ELEMENT_ARRAY_BUFFER ? gl->element_array_buffer_binding()
                                                  : gl->array_buffer_binding();
    return;
  }
  // With no cache, GL itself is asked for the current binding.
  GLint bound = 0;
  glGetIntegerv(
      target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING,
      &bound);
  previous_ = static_cast<uint32_t>(bound);
}

ScopedBufferObjectBinding::~ScopedBufferObjectBinding() { BindBufferOnCurrentContext(target_, previous_); }

}  // namespace renderer
}  // namespace krvcore
