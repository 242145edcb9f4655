#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/vector2f.h"

namespace krvcore::vector {

// Rows of textured squares (the dots of a dotted line) placed evenly along a gently smoothed path
// through the points: between two points the path is a cubic Hermite curve with short tangents,
// and no two stamps come closer than one stamp size, also across points.

// The most stamps one row may hold; a longer row is refused (a stamp size far below the row's
// length would otherwise ask for unbounded memory).
inline constexpr double kMaxStampsPerRow = 100000;

// |p(i+1) - p(i)| for every pair of consecutive points, appended.
void CalculateLinearLengths(const std::vector<math::Vector2f>& points,
                            std::vector<float>* lengths);

// Appends the stamp centres of the segment P0 -> P1 (tangents T0, T1, chord length len): the
// curve sampled at 3 len / spacing + 1 even parameter values, keeping only samples at least
// 2 spacing from last (updated as centres are kept). With adjust set, the kept centres move
// forward along the chord so that the row ends near P1.
void StampCardinalSplineSegment(math::Vector2f p0, math::Vector2f p1, math::Vector2f t0,
                                math::Vector2f t1, float len, float spacing, math::Vector2f* last,
                                bool adjust, std::vector<math::Vector2f>* centres);

// The stamped drawing of origin-relative points: squares of half side r, texture extent t3.
// Indexed (two triangles per stamp) when the row fits 16-bit indices into an empty vertex
// vector or indices are already being collected, else six vertices per stamp. Nothing for a
// stamp size that is not a positive finite number or a row beyond kMaxStampsPerRow.
template <class VertexType>
void ExtrudeStampedPolyline(const std::vector<math::Vector2f>& relative, float r, float t3,
                            std::vector<VertexType>* vertices, std::vector<uint16_t>* indices);

}  // namespace krvcore::vector
