#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/index_data.h"
#include "renderer/vertex_buffer_array.h"
#include "renderer/vertex_data.h"
#include "vector/stroke_vertex.h"

namespace krvcore {
namespace vector {

using LineIndexBuffer = renderer::IndexBufferObject<uint16_t>;

// Draws one stroke slot of a layer: the shared line vertices and indices with the slot's style
// buffer of the zoom span that holds the camera zoom, picked every frame, so that zooming
// through a tile's zooms never rewrites a buffer.
class StrokeVertexData : public renderer::VertexData {
 public:
  StrokeVertexData(base::reffed_ptr<LineVertexBuffer> line_vertices,
                   base::reffed_ptr<LineIndexBuffer> line_indices,
                   const std::vector<base::reffed_ptr<ZoomSpanBuffer>>* style_buffers,
                   bool dashed, base::reffed_ptr<StippleDistanceBuffer> stipple_distances,
                   int32_t base_zoom);

  // The span of a camera zoom: its whole part less the base zoom, within the spans there are.
  static size_t SpanIndexForZoom(float camera_zoom, int32_t base_zoom, size_t span_count);

  bool WillStartUsingResource() override;
  void DidStopUsingResource() override;
  void PreDraw(renderer::EntityRenderer* renderer, renderer::RenderBin* bin) override;
  void Draw(renderer::EntityRenderer* renderer) override;
  void PostDraw(renderer::EntityRenderer* /*renderer*/) override {}
  std::string StringValue() const override { return "<StrokeVertexData>"; }

  // The span drawn by the last PreDraw.
  size_t current_span() const { return current_span_; }

 protected:
  ~StrokeVertexData() override;

 private:
  base::reffed_ptr<LineVertexBuffer> line_vertices_;
  base::reffed_ptr<LineIndexBuffer> line_indices_;
  const std::vector<base::reffed_ptr<ZoomSpanBuffer>>* style_buffers_;
  bool dashed_;
  base::reffed_ptr<StippleDistanceBuffer> stipple_distances_;
  int32_t base_zoom_;
  std::vector<base::reffed_ptr<renderer::VertexArrayObject>> arrays_;
  base::reffed_ptr<renderer::VertexArrayObject> current_;
  size_t current_span_ = 0;
};

}  // namespace vector
}  // namespace krvcore
