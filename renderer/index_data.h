#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/gl/gles.h"
#include "renderer/gl_buffer.h"

namespace krvcore {
namespace renderer {

// An element array buffer of indices of type T; the engine draws with 16-bit ones.
template <typename T>
class IndexBufferObject : public BufferObject {
 public:
  IndexBufferObject(const std::vector<T>& indices, Usage usage, const std::string& name)
      : BufferObject(GL_ELEMENT_ARRAY_BUFFER, indices.data(), indices.size(), sizeof(T), usage,
                     name) {}
  IndexBufferObject(size_t capacity, Usage usage, const std::string& name)
      : BufferObject(GL_ELEMENT_ARRAY_BUFFER, capacity, sizeof(T), usage, name) {}

  T* BindAndMapIndices() { return static_cast<T*>(BindAndMapBufferUnsafe()); }

 protected:
  ~IndexBufferObject() override = default;
};

}  // namespace renderer
}  // namespace krvcore
