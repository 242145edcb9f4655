#pragma once

#include <cstdint>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/point_2d.h"
#include "model/polyline_span_2d.h"
#include "overlays/polyline_draw_style.h"
#include "renderer/entity.h"
#include "renderer/interleaved_vertex_data.h"
#include "renderer/vertex_data.h"

namespace krvcore::vector {

class KRVMarkupBehavior;

// One style start of a run of a styled line: the vertex index (relative to the run's span)
// where the style begins, and the style.
struct PolylineRunEntry {
  int vertex = 0;
  KRVPolylineDrawStyle::Ptr style;
};

namespace KRVx_internal {

// The route colour texture has 25 cells along its second coordinate; cell k is sampled here.
float TextureCoordOffsetForColor(int32_t cell);

// Simplification thresholds for a line of half width w (world units).
float GetPointSimplificationThreshold(float w, float zoom);
float GetSpanSimplificationThreshold(float w, float zoom);

// Extruded route-texture vertices of a run: one strip across style boundaries, each style
// sampling its colour cell (or `cellOverride` when not negative). A strip past 16-bit indices
// is drawn as a sequence of 16-bit meshes that together cover exactly the strip.
base::reffed_ptr<renderer::VertexData> CreateTexturedPolylineVertexData(
    const model::PolylineSpan2D& span, const std::vector<PolylineRunEntry>& run, float extrusion,
    const model::Point2D& origin, bool first, bool last, int32_t cellOverride = -1);

// Stamped vertices along the run, joined to the next run's first vertex unless this run is the
// line's last; null for fewer than two vertices.
base::reffed_ptr<renderer::InterleavedVertexData> CreateBreadcrumbPolylineVertexData(
    const model::PolylineSpan2D& span, float extrusion, const model::Point2D& origin, bool last);

// The entity drawing one run in a draw mode (solid, route, dimmed or tinted route, stamped);
// null for a mode that draws nothing or a run with nothing to draw. `extrusion` is the half
// width in world units, `antialiasWidth` in pixels.
base::reffed_ptr<renderer::Entity> CreatePolylineEntity(KRVMarkupBehavior* behavior,
                                                        int32_t drawMode,
                                                        const model::PolylineSpan2D& span,
                                                        const std::vector<PolylineRunEntry>& run,
                                                        float extrusion, float antialiasWidth,
                                                        const model::Point2D& origin, bool first,
                                                        bool last);

}  // namespace KRVx_internal

}  // namespace krvcore::vector
