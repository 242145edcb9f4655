#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/vertex_data.h"

namespace krvcore {
namespace renderer {

// One static interleaved vertex buffer, with optional 16-bit indices, whose layout is a bit set
// of components lying in the order of the bits below.
class InterleavedVertexData : public VertexData {
 public:
  enum FormatBits : uint32_t {
    kVertexPosition3D = 1,
    kVertexNormal = 2,
    kVertexTexCoord1D = 4,  // used when kVertexTexCoord2D is clear
    kVertexTexCoord2D = 8,
    kVertexColor = 16,
    kVertexPosition2D = 32,  // used when kVertexPosition3D is clear
    kVertexExtraFloat = 64,
  };
  using VertexType = uint32_t;  // GL_POINTS .. GL_TRIANGLE_FAN

  // Index bytes 0 means no indices. A format without any component has no stride and so no
  // vertex count: it is refused (reported, no buffers, every use refused).
  InterleavedVertexData(const void* vertices, size_t vertex_bytes, const unsigned short* indices,
                        size_t index_bytes, uint32_t format, VertexType mode,
                        const std::string& name);
  // An empty index vector means no indices.
  template <typename T>
  InterleavedVertexData(const std::vector<T>& vertices, const std::vector<unsigned short>& indices,
                        uint32_t format, VertexType mode, const std::string& name)
      : InterleavedVertexData(vertices.data(), vertices.size() * sizeof(T), indices.data(),
                              indices.size() * sizeof(unsigned short), format, mode, name) {}
  template <typename T>
  InterleavedVertexData(const std::vector<T>& vertices, uint32_t format, VertexType mode,
                        const std::string& name)
      : InterleavedVertexData(vertices.data(), vertices.size() * sizeof(T), nullptr, 0, format,
                              mode, name) {}

  bool WillStartUsingResource() override;
  void DidStopUsingResource() override;
  void PreDraw(EntityRenderer* renderer, RenderBin* bin) override;
  void Draw(EntityRenderer* renderer) override;
  void PostDraw(EntityRenderer* renderer) override;

  // The bytes per vertex a format gives; 0 for a format without components.
  static uint32_t StrideForFormat(uint32_t format);

  bool is_valid() const { return stride_ != 0; }
  uint32_t stride() const { return stride_; }
  uint32_t format() const { return format_; }
  VertexType mode() const { return mode_; }
  uint32_t normal_offset() const { return normal_offset_; }
  uint32_t color_offset() const { return color_offset_; }
  uint32_t tex_coord_offset() const { return tex_coord_offset_; }
  uint32_t extra_offset() const { return extra_offset_; }
  uint32_t vertex_array() const { return vertex_array_; }
  uint32_t vertex_buffer() const { return vertex_buffer_; }
  uint32_t index_buffer() const { return index_buffer_; }
  uint32_t count() const { return count_; }

 protected:
  ~InterleavedVertexData() override;

 private:
  void CommonInit(const void* vertices, size_t vertex_bytes, const unsigned short* indices,
                  size_t index_bytes, const std::string& name);
  void PointAttribute(uint32_t index, int32_t components, uint32_t type, bool normalised,
                      uint32_t offset) const;

  uint32_t stride_ = 0;
  uint32_t format_;
  VertexType mode_;
  uint32_t normal_offset_ = 0;
  uint32_t color_offset_ = 0;
  uint32_t tex_coord_offset_ = 0;
  uint32_t extra_offset_ = 0;
  uint32_t vertex_array_ = 0;
  uint32_t vertex_buffer_ = 0;
  uint32_t index_buffer_ = 0;
  uint32_t count_ = 0;
};

}  // namespace renderer
}  // namespace krvcore
