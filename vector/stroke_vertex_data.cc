/*
 * Draws one stroke slot by choosing, each frame, a vertex array built for a zoom span. When the
 * resource comes into use, one array is built per style buffer, joining the shared line vertices
 * and indices with that span's style, plus the stipple distances when the slot is dashed. PreDraw
 * picks an array from the camera zoom and keeps it in current_, and Draw draws that array.
 * DidStopUsingResource releases everything.
 */
#include "vector/stroke_vertex_data.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/gl/gles.h"
#include "renderer/render_bin.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

// style_buffers_ is held by pointer and read in WillStartUsingResource, so the vector must outlive
// this object.
StrokeVertexData::StrokeVertexData(
    base::reffed_ptr<LineVertexBuffer> line_vertices,
    base::reffed_ptr<LineIndexBuffer> line_indices,
    const std::vector<base::reffed_ptr<ZoomSpanBuffer>>* style_buffers, bool dashed,
    base::reffed_ptr<StippleDistanceBuffer> stipple_distances, int32_t base_zoom)
    : line_vertices_(std::move(line_vertices)),
      line_indices_(std::move(line_indices)),
      style_buffers_(style_buffers),
      dashed_(dashed),
      stipple_distances_(std::move(stipple_distances)),
      base_zoom_(base_zoom) {}

StrokeVertexData::~StrokeVertexData() = default;

size_t StrokeVertexData::SpanIndexForZoom(float camera_zoom, int32_t base_zoom,
                                          size_t span_count) {
  // Example: zoom 14.7 over base 12 with 3 spans gives 2. Zoom 11.5 gives -1, which becomes 0.
  // Zoom 20 gives 8, capped at 2.
  if (span_count == 0) return 0;
  const double span = std::trunc(static_cast<double>(camera_zoom)) - base_zoom;
  // Written as !(span > 0) so that a NaN zoom also yields span 0.
  if (!(span > 0)) return 0;
  return std::min(static_cast<size_t>(span), span_count - 1);
}

bool StrokeVertexData::WillStartUsingResource() {
  for (const auto& style : *style_buffers_) {
    std::vector<base::reffed_ptr<renderer::VBOWithAttributes>> buffers = {
        base::reffed_ptr<renderer::VBOWithAttributes>(line_vertices_),
        base::reffed_ptr<renderer::VBOWithAttributes>(style)};
    if (dashed_ && stipple_distances_ != nullptr) buffers.emplace_back(stipple_distances_);
    auto array =
        base::MakeReffed<renderer::VertexArrayObject>(std::move(buffers), line_indices_, GL_TRIANGLES);
    // An array that fails UsingRef is skipped. PreDraw indexes arrays_ by position, so later spans
    // move down one place. The call returns true even if no array was kept.
    if (!array->UsingRef()) continue;
    arrays_.push_back(std::move(array));
  }
  return true;
}

void StrokeVertexData::DidStopUsingResource() {
  // Each kept array took exactly one UsingRef, so it gets one unref here.
  for (auto& array : arrays_) array->UsingUnref();
  arrays_.clear();
  current_.reset();
}

// Stroke layers are drawn by map cameras only.
void StrokeVertexData::PreDraw(renderer::EntityRenderer* renderer, renderer::RenderBin* bin) {
  if (arrays_.empty()) {
    current_.reset();
    return;
  }
  // Without a camera the base zoom is used, which selects span 0.
  float zoom = static_cast<float>(base_zoom_);
  if (bin != nullptr && bin->camera() != nullptr) {
    zoom = static_cast<Camera*>(bin->camera())->GetCameraPosition().zoom();
  }
  current_span_ = SpanIndexForZoom(zoom, base_zoom_, arrays_.size());
  // Kept so that Draw uses the same array that received PreDraw.
  current_ = arrays_[current_span_];
  current_->PreDraw(renderer, bin);
}

void StrokeVertexData::Draw(renderer::EntityRenderer* renderer) {
  // Draws nothing before the first PreDraw, after DidStopUsingResource, or when no array exists.
  if (current_ != nullptr) current_->Draw(renderer);
}

}  // namespace vector
}  // namespace krvcore
