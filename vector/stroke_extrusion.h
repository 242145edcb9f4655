#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/point_2d.h"
#include "model/vector2f.h"
#include "vector/stroke_vertex.h"
#include "vector/stroke_vertex_data.h"

namespace krvcore {
namespace vector {

// The cap at one end of a line: 0 none (the body ends at the end point), 2 square (the body is
// first pulled back so the cap ends at the end point), 3 rounded (drawn by the road texture over
// a duplicated end pair); other values draw a cap beyond the end.
enum CapShape : int32_t {
  kCapShapeNone = 0,
  kCapShapeButt = 1,
  kCapShapeSquare = 2,
  kCapShapeRound = 3,
  kCapShapeOther = 4,
};

// Point index of count points relative to the origin (32-bit wrapping differences), shifted
// sideways by offset (positive to the left of travel) along the bisector of its corner, the
// shift capped at twice the offset. A point where the line reverses exactly keeps no shift.
math::Vector2f GetPointWithOffset(const model::Point2D* points, size_t count, size_t index,
                                  float offset, const model::Point2D& origin);

// Appends the vertices and 16-bit triangle indices of one polyline to a stroke layer's mapped
// buffers, one cap shape per vertex. The vertices carry extrusion vectors of about unit length:
// the shaders scale them by each stroke's half width, so one extrusion serves every stroke and
// zoom. Index writes stop at the index buffer's capacity and are clamped to the last vertex the
// vertex buffer can hold; the caller keeps a buffer pair within 65,536 vertices so that 16-bit
// indices never wrap. A polyline of fewer than two points adds nothing; a point repeated at once
// is drawn as one, unless every point of the line is the same.
struct StrokeExtrusion {
  const model::Point2D* begin = nullptr;
  const model::Point2D* end = nullptr;
  float half_width = 0;  // A, world units
  model::Point2D origin;
  float scale = 1;  // S, the tile size
  base::reffed_ptr<LineVertexBuffer> line_vertices;
  base::reffed_ptr<LineIndexBuffer> line_indices;
  CapShape start_cap = kCapShapeNone;
  CapShape end_cap = kCapShapeNone;
  bool one_sided = false;
  bool flip = false;
  base::reffed_ptr<StippleDistanceBuffer> stipple_distances;
  bool dashed = false;
  float length = 0;            // L
  float stipple_at_length = 0;  // D
  std::vector<CapShape>* cap_shapes = nullptr;
  float offset = 0;  // E, world units
};
void ExtrudeStroke(const StrokeExtrusion& input);

// The most vertices and indices one polyline of n points may add.
size_t StrokeVertexCapacity(size_t n);
size_t StrokeIndexCapacity(size_t n);

}  // namespace vector
}  // namespace krvcore
