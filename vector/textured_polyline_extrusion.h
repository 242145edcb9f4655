#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/int32_round.h"
#include "model/point_2d.h"
#include "model/vector2f.h"
#include "renderer/interleaved_vertex_data.h"
#include "vector/sixteen_bit_meshes.h"

namespace krvcore::vector {

// Vertex layouts as the GL buffers hold them.
struct TexturedVertex {
  math::Vector2f position;
  math::Vector2f texCoord;  // u across the line, v along it
};
struct ColoredTexturedVertex {
  math::Vector2f position;
  uint32_t color = 0xffffffff;  // the extrusion leaves it opaque white, so the texture shows as is
  math::Vector2f texCoord;
};

extern template std::vector<SixteenBitMesh<TexturedVertex>> CutIntoSixteenBitMeshes(
    const std::vector<TexturedVertex>&, const std::vector<uint32_t>&, size_t);

// Flag bits of an extrusion.
enum TexturedPolylineFlags : uint32_t {
  kTexturedPolylineRepeated = 0x1,       // texture repeated along the length
  kTexturedPolylineArrowhead = 0x2,      // across-width path: arrowhead at the end
  kTexturedPolylineExtendedArrow = 0x4,  // with 0x2: longer head, start moved forward
  kTexturedPolylineJoints = 0x8,         // repeated path: centre vertices and joint triangles
  kTexturedPolylineContinue = 0x10,      // across-width path: join the last two vertices
  kTexturedPolylineMitred = 0x20,        // across-width path: mitred corners and U-turns
  kTexturedPolylineStartCap = 0x40,      // across-width path: round-ish cap at the start
  kTexturedPolylineEndCap = 0x80,        // across-width path: cap at the end
  kTexturedPolylineStamped = 0x100,      // stamped squares along a smoothed path
};

// The most (vertices, indices) that the across-width path appends for n points.
std::pair<size_t, size_t> MaxVerticesAndIndicesFor1DTexturedPolyline(size_t n, uint32_t flags);

// Appends a, b, c as one 16-bit triangle.
void CollectTriangle(std::vector<uint16_t>* indices, size_t a, size_t b, size_t c);
// Appends a, b, c as one 32-bit triangle, for geometry cut into 16-bit meshes afterwards.
void CollectTriangle(std::vector<uint32_t>* indices, size_t a, size_t b, size_t c);

// The extrusion of points already made relative to the origin (not yet divided by scale).
// Indices are 16-bit, or 32-bit for a line that may need more vertices than 16-bit indices
// reach, to be cut into 16-bit meshes (CutIntoSixteenBitMeshes) before drawing.
template <class VertexType, class IndexType>
void ExtrudeRelativeTexturedPolyline(const std::vector<math::Vector2f>& relative, float w,
                                     float scale, float t3, uint32_t flags,
                                     std::vector<VertexType>* vertices,
                                     std::vector<IndexType>* indices);
extern template void ExtrudeRelativeTexturedPolyline<TexturedVertex, uint16_t>(
    const std::vector<math::Vector2f>&, float, float, float, uint32_t, std::vector<TexturedVertex>*,
    std::vector<uint16_t>*);
extern template void ExtrudeRelativeTexturedPolyline<ColoredTexturedVertex, uint16_t>(
    const std::vector<math::Vector2f>&, float, float, float, uint32_t,
    std::vector<ColoredTexturedVertex>*, std::vector<uint16_t>*);
extern template void ExtrudeRelativeTexturedPolyline<TexturedVertex, uint32_t>(
    const std::vector<math::Vector2f>&, float, float, float, uint32_t, std::vector<TexturedVertex>*,
    std::vector<uint32_t>*);

// World points subtract in wrapping 32-bit integers before turning into floats; float points
// subtract as floats.
inline math::Vector2f RelativePosition(const model::Point2D& p, const model::Point2D& origin) {
  return {static_cast<float>(math::WrapSub(p.x, origin.x)),
          static_cast<float>(math::WrapSub(p.y, origin.y))};
}
inline math::Vector2f RelativePosition(const math::Vector2f& p, const math::Vector2f& origin) {
  return p - origin;
}

// Turns the points [begin, end) into textured triangles appended to the two vectors; indices
// count from the start of the whole vertex vector. w is the half width (or the half size of a
// stamp), positions are (point - origin) / scale, t3 the texture repeat per scaled unit.
template <class Iterator, class PointType, class VertexType, class IndexType>
void ExtrudeTexturedPolyline(Iterator begin, Iterator end, float w, const PointType& origin,
                             float scale, float t3, uint32_t flags,
                             std::vector<VertexType>* vertices, std::vector<IndexType>* indices) {
  std::vector<math::Vector2f> relative;
  for (Iterator it = begin; it != end; ++it) relative.push_back(RelativePosition(*it, origin));
  ExtrudeRelativeTexturedPolyline(relative, w, scale, t3, flags, vertices, indices);
}

// One extrusion as drawable vertex data (2-D positions and texture coordinates, triangles),
// made where a GL context is current. Null when an indexed extrusion needs more vertices than
// 16-bit indices reach; a long stamped row comes without indices and is drawn as it stands.
base::reffed_ptr<renderer::InterleavedVertexData> CreateTexturedPolylineData(
    std::vector<model::Point2D>::const_iterator begin,
    std::vector<model::Point2D>::const_iterator end, float w, const model::Point2D& origin,
    float scale, float t3, uint32_t flags);
base::reffed_ptr<renderer::InterleavedVertexData> CreateTexturedPolylineData(
    std::vector<math::Vector2f>::const_iterator begin,
    std::vector<math::Vector2f>::const_iterator end, float w, const math::Vector2f& origin,
    float scale, float t3, uint32_t flags);

}  // namespace krvcore::vector
