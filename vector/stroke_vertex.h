#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/reffed_ptr.h"
#include "model/vector2f.h"
#include "renderer/vertex_buffer.h"

namespace krvcore {
namespace vector {

// One vertex of a stroke layer, 16-bit fixed point with 14 fraction bits: the extrusion vector,
// the position relative to the tile's south-west corner in tile widths (the tile spans
// 0..16384), and the coordinate in the road alpha-profile texture.
struct KRVLineVertex {
  int16_t vector[2];
  int16_t origin[2];
  uint16_t texture_coordinate[2];
};
static_assert(sizeof(KRVLineVertex) == 12);

// The style of one stroke slot at one vertex over one zoom span: colours (R, G, B, A) at the
// span's two zooms, the stroke's row in the stipple texture and the half widths in eighths of a
// point at the two zooms (the first negative for a dashed stroke).
struct ZoomSpan {
  uint8_t start_color[4];
  uint8_t end_color[4];
  float stipple_row;
  int16_t packed_widths[2];
};
static_assert(sizeof(ZoomSpan) == 16);

inline constexpr float kFixedPointScale = 16384.0f;

// Texture coordinates into the road alpha profile, by the extrusion's index: cap far edges (0,
// 1), body ends (2, 3), joints (4, 5) and the centre of a bevel (6).
inline constexpr std::array<std::array<float, 2>, 7> kLineTexCoord = {{
    {0.75f, 0.0f}, {0.25f, 0.0f}, {0.75f, 0.8f}, {0.25f, 0.8f}, {0.75f, 0.8f}, {0.25f, 0.8f},
    {0.5f, 0.5f}}};

using LineVertexBuffer = renderer::SafeVBOWithAttributes<KRVLineVertex>;
using ZoomSpanBuffer = renderer::SafeVBOWithAttributes<ZoomSpan>;
using StippleDistanceBuffer = renderer::SafeVBOWithAttributes<float>;

base::reffed_ptr<LineVertexBuffer> MakeLineVertexBuffer(size_t capacity);
base::reffed_ptr<ZoomSpanBuffer> MakeZoomSpanBuffer(size_t capacity);

// A float kept to its low 16 bits through a 32-bit integer, as the vertex format stores it;
// values beyond the 32-bit range are clamped first.
int16_t TruncateToShort(float value);

// Writes the vertices of one polyline's extrusion into the layer's mapped line vertex buffer.
class KRVStrokeVertexEmitter {
 public:
  KRVStrokeVertexEmitter(base::reffed_ptr<LineVertexBuffer> line_vertices, float scale);
  virtual ~KRVStrokeVertexEmitter() = default;
  KRVStrokeVertexEmitter(const KRVStrokeVertexEmitter&) = delete;
  KRVStrokeVertexEmitter& operator=(const KRVStrokeVertexEmitter&) = delete;

  // Appends one vertex; a full buffer takes nothing and keeps its count at the capacity.
  virtual void EmitVertex(const math::Vector2f& vector, const math::Vector2f& position,
                          const math::Vector2f& texture_coordinate, float distance);

 protected:
  base::reffed_ptr<LineVertexBuffer> line_vertices_;
  float scale_;
};

// Also appends the distance along the line to the stipple distance buffer, which it keeps
// mapped for its life.
class KRVStippledStrokeVertexEmitter : public KRVStrokeVertexEmitter {
 public:
  KRVStippledStrokeVertexEmitter(base::reffed_ptr<LineVertexBuffer> line_vertices, float scale,
                                 base::reffed_ptr<StippleDistanceBuffer> distances);
  ~KRVStippledStrokeVertexEmitter() override;
  void EmitVertex(const math::Vector2f& vector, const math::Vector2f& position,
                  const math::Vector2f& texture_coordinate, float distance) override;

 protected:
  void AppendDistance(float distance);

 private:
  base::reffed_ptr<StippleDistanceBuffer> distances_;
};

// For the undashed lines of a dashed layer: keeps the distance buffer aligned with zeros.
class KRVStippledRoadGroupVertexEmitter : public KRVStippledStrokeVertexEmitter {
 public:
  using KRVStippledStrokeVertexEmitter::KRVStippledStrokeVertexEmitter;
  void EmitVertex(const math::Vector2f& vector, const math::Vector2f& position,
                  const math::Vector2f& texture_coordinate, float distance) override;
};

}  // namespace vector
}  // namespace krvcore
