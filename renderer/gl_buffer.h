#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/resource.h"

namespace krvcore {
namespace renderer {

// How the bytes of one vertex feed one shader attribute.
struct VertexAttribute {
  uint32_t index = 0;
  int32_t components = 0;
  uint32_t type = 0;
  uint8_t normalised = 0;
  // Byte offset in the vertex; VBOWithAttributes fills it.
  size_t offset = 0;

  // 1, 2 or 4 bytes for the GL component types vertices use; 0 (reported) for any other.
  static size_t GetComponentSizeBytes(uint32_t type);
  size_t GetSizeBytes() const;
  // The stride of a vertex made of these attributes.
  static size_t GetElementSizeBytes(const VertexAttribute* attributes, size_t count);
};

// A GL buffer object, shared by every context of the share group, so it is made at construction
// on whichever context of the group is current.
//
// Writes go through a client-side copy of the contents: mapping answers that copy and unmapping
// uploads it with glBufferSubData. Mapping is an extension that a driver may lack or refuse
// (answering null), and a copy can always be written, so a writer never loses a frame's vertices
// to a failed map; the copy also lets the contents be read back.
class BufferObject : public Resource {
 public:
  using Target = uint32_t;  // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER
  using Usage = uint32_t;   // GL_STATIC_DRAW, GL_DYNAMIC_DRAW, ...

  BufferObject(Target target, const void* data, size_t capacity, size_t element_size, Usage usage,
               const std::string& name);
  BufferObject(Target target, size_t capacity, size_t element_size, Usage usage,
               const std::string& name);

  void Bind();
  // Binds and answers the whole buffer for writing; the writes reach GL at unmap.
  void* BindAndMapBufferUnsafe();
  // Uploads what was written since the map. Nothing happens when the buffer is not mapped.
  void UnmapBuffer();
  void BindAndUnmapBuffer();
  // Frees the client-side copy of a buffer whose writer is done with it for good: the GL holds
  // the contents, and a tile's geometry is never mapped or read again, so keeping them twice
  // only costs memory. Mapping afterwards answers null, as a refused map does, and contents()
  // is empty. A mapped buffer keeps its copy until it is unmapped.
  void ReleaseContents();

  Target target() const { return target_; }
  size_t byte_size() const { return byte_size_; }
  uint32_t buffer() const { return buffer_; }
  size_t element_count() const { return element_count_; }
  void set_element_count(size_t count) { element_count_ = count; }
  void* mapped_pointer() const { return mapped_pointer_; }
  size_t capacity() const { return capacity_; }
  size_t element_size() const { return element_size_; }
  // The contents as last uploaded (or being written while mapped); empty once released.
  const std::vector<uint8_t>& contents() const { return staging_; }

 protected:
  ~BufferObject() override;

 private:
  void CommonInit(const void* data);

  Target target_;
  size_t byte_size_;
  uint32_t buffer_ = 0;
  size_t element_count_;
  void* mapped_pointer_ = nullptr;
  size_t capacity_;
  size_t element_size_;
  Usage usage_;
  std::vector<uint8_t> staging_;
};

// Rebinds, at scope end, the buffer that was bound to a target at scope start.
class ScopedBufferObjectBinding {
 public:
  explicit ScopedBufferObjectBinding(BufferObject::Target target);
  ~ScopedBufferObjectBinding();
  ScopedBufferObjectBinding(const ScopedBufferObjectBinding&) = delete;
  ScopedBufferObjectBinding& operator=(const ScopedBufferObjectBinding&) = delete;

 private:
  BufferObject::Target target_;
  uint32_t previous_ = 0;
};

}  // namespace renderer
}  // namespace krvcore
