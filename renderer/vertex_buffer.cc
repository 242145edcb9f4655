/*
 * Defines the standard vertex attribute descriptors and a vertex buffer whose attributes are
 * interleaved in one element. The constructor sizes an element from the attribute list, and
 * SetAttributes gives each copied attribute a byte offset equal to the total size of the
 * attributes before it. ConfigureVertexAttributeState binds the buffer and points each attribute
 * at its offset, using the element size as the stride. Both come from the same list, so offsets
 * and stride always agree.
 */
#include "renderer/vertex_buffer.h"

#include "platform/gl/gles.h"

namespace krvcore {
namespace renderer {

// The locations agree with the attribute names every shader program binds: position 0, normal 1,
// colour 2, texture coordinate 4.
const VertexAttribute VBOWithAttributes::FloatPosition2D{0, 2, GL_FLOAT, GL_FALSE, 0};
const VertexAttribute VBOWithAttributes::FloatPosition3D{0, 3, GL_FLOAT, GL_FALSE, 0};
const VertexAttribute VBOWithAttributes::Color8ARGB{2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0};
const VertexAttribute VBOWithAttributes::ColorFloatARGB{2, 4, GL_FLOAT, GL_FALSE, 0};
const VertexAttribute VBOWithAttributes::TexCoord0{4, 2, GL_FLOAT, GL_FALSE, 0};

VBOWithAttributes::VBOWithAttributes(const void* data, size_t capacity, Usage usage,
                                     const std::string& name, const VertexAttribute* attributes,
                                     size_t attribute_count, size_t /*element_size*/)
    : BufferObject(GL_ARRAY_BUFFER, data, capacity,
                   VertexAttribute::GetElementSizeBytes(attributes, attribute_count), usage, name) {
  SetAttributes(attributes, attribute_count);
}

VBOWithAttributes::VBOWithAttributes(size_t capacity, Usage usage, const std::string& name,
                                     const VertexAttribute* attributes, size_t attribute_count,
                                     size_t element_size)
    : VBOWithAttributes(nullptr, capacity, usage, name, attributes, attribute_count, element_size) {
}

void VBOWithAttributes::SetAttributes(const VertexAttribute* attributes, size_t count) {
  // The offsets in the caller's descriptors are ignored and rewritten on the copies; the first
  // attribute always starts at 0.
  attributes_.assign(attributes, attributes + count);
  size_t offset = 0;
  for (VertexAttribute& attribute : attributes_) {
    attribute.offset = offset;
    offset += attribute.GetSizeBytes();
  }
}

void VBOWithAttributes::ConfigureVertexAttributeState() {
  // glVertexAttribPointer records whichever GL_ARRAY_BUFFER is bound, so this buffer must be bound
  // first.
  Bind();
  // The stride is the element size the constructor computed from these same attributes.
  const GLsizei stride = static_cast<GLsizei>(element_size());
  for (const VertexAttribute& attribute : attributes_) {
    glEnableVertexAttribArray(attribute.index);
    // With an array buffer bound, the pointer argument is read as a byte offset into that buffer,
    // hence the cast.
    glVertexAttribPointer(attribute.index, attribute.components, attribute.type,
                          attribute.normalised, stride,
                          reinterpret_cast<const void*>(attribute.offset));
  }
}

}  // namespace renderer
}  // namespace krvcore
