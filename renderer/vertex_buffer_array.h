#pragma once

#include <cstdint>
#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/index_data.h"
#include "renderer/vertex_buffer.h"
#include "renderer/vertex_data.h"

namespace krvcore {
namespace renderer {

// Draws one or more attribute buffers, possibly rewritten every frame, with optional 16-bit
// indices. The vertex array object belongs to the drawing context, so it exists only between
// the first use and the last release.
class VertexArrayObject : public VertexData {
 public:
  using PrimitiveMode = uint32_t;
  using IndexBuffer = IndexBufferObject<unsigned short>;

  VertexArrayObject(base::reffed_ptr<VBOWithAttributes> vertex_buffer, PrimitiveMode mode);
  VertexArrayObject(std::vector<base::reffed_ptr<VBOWithAttributes>> vertex_buffers,
                    PrimitiveMode mode);
  VertexArrayObject(base::reffed_ptr<VBOWithAttributes> vertex_buffer,
                    base::reffed_ptr<IndexBuffer> index_buffer, PrimitiveMode mode);
  VertexArrayObject(std::vector<base::reffed_ptr<VBOWithAttributes>> vertex_buffers,
                    base::reffed_ptr<IndexBuffer> index_buffer, PrimitiveMode mode);

  bool WillStartUsingResource() override;
  void DidStopUsingResource() override;
  void PreDraw(EntityRenderer* renderer, RenderBin* bin) override;
  void Draw(EntityRenderer* renderer) override;
  void PostDraw(EntityRenderer* renderer) override;
  void Bind();

  // Draws at most the capacity of the index buffer, or of the first vertex buffer without one.
  void SetRenderedElementCount(uint32_t count);

  uint32_t rendered_count() const { return rendered_count_; }
  uint32_t vertex_array() const { return vertex_array_; }
  PrimitiveMode primitive_mode() const { return primitive_mode_; }

 protected:
  ~VertexArrayObject() override = default;

 private:
  uint32_t DrawableCapacity() const;

  std::vector<base::reffed_ptr<VBOWithAttributes>> vertex_buffers_;
  base::reffed_ptr<IndexBuffer> index_buffer_;
  uint32_t vertex_array_ = 0;
  PrimitiveMode primitive_mode_;
  uint32_t rendered_count_ = 0;
};

}  // namespace renderer
}  // namespace krvcore
