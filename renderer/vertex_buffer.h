#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "renderer/gl_buffer.h"

namespace krvcore {
namespace renderer {

// An array buffer whose vertices are described by attributes; the vertex stride is the sum of
// their sizes.
class VBOWithAttributes : public BufferObject {
 public:
  // The element size argument is not used: the attributes decide the stride.
  VBOWithAttributes(const void* data, size_t capacity, Usage usage, const std::string& name,
                    const VertexAttribute* attributes, size_t attribute_count, size_t element_size);
  VBOWithAttributes(size_t capacity, Usage usage, const std::string& name,
                    const VertexAttribute* attributes, size_t attribute_count, size_t element_size);

  // Copies the list and gives each attribute its offset, the sizes of those before it.
  void SetAttributes(const VertexAttribute* attributes, size_t count);
  // Binds the buffer and points every attribute at it.
  void ConfigureVertexAttributeState();

  const std::vector<VertexAttribute>& attributes() const { return attributes_; }

  static const VertexAttribute FloatPosition2D;
  static const VertexAttribute FloatPosition3D;
  static const VertexAttribute Color8ARGB;
  static const VertexAttribute ColorFloatARGB;
  static const VertexAttribute TexCoord0;

 protected:
  ~VBOWithAttributes() override = default;

 private:
  std::vector<VertexAttribute> attributes_;
};

// The typed form: capacity counts vertices of type T. It adds nothing to the GL behaviour.
template <typename T>
class SafeVBOWithAttributes : public VBOWithAttributes {
 public:
  SafeVBOWithAttributes(const std::vector<T>& vertices, Usage usage, const std::string& name,
                        const VertexAttribute* attributes, size_t attribute_count)
      : VBOWithAttributes(vertices.data(), vertices.size(), usage, name, attributes,
                          attribute_count, sizeof(T)) {}
  SafeVBOWithAttributes(size_t capacity, Usage usage, const std::string& name,
                        const VertexAttribute* attributes, size_t attribute_count)
      : VBOWithAttributes(capacity, usage, name, attributes, attribute_count, sizeof(T)) {}

  // The mapped buffer as vertices; null when the buffer is empty.
  T* BindAndMapVertices() { return static_cast<T*>(BindAndMapBufferUnsafe()); }

 protected:
  ~SafeVBOWithAttributes() override = default;
};

}  // namespace renderer
}  // namespace krvcore
