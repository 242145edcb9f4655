#pragma once

#include <cstdint>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/vector2f.h"
#include "renderer/interleaved_vertex_data.h"

namespace krvcore::vector {

// A point of a polyline whose colour changes along it: the colour the segment before it ends
// with and the colour the segment after it starts with. Colour bytes lie in memory as R, G, B,
// A, so alpha is the most significant byte; alpha 0 is transparent.
struct ColorPairPoint {
  uint32_t incoming = 0;
  uint32_t outgoing = 0;
  math::Vector2f point;
};

// The vertex as GL reads it: position, colour, t across the line (-1 left, +1 right).
struct ColoredTexture1DVertex {
  math::Vector2f position;
  uint32_t color = 0;
  float t = 0;
};

// Extrudes the entries into mitred, antialiasable triangles. The first entry and the last two
// only guide directions; segments 1 -> n - 3 are drawn. On lines wider than 4 a point whose
// two colours differ blends them over 0.8 pixel sizes on each side. width is in screen units,
// pixelSize turns screen units into the units of the points. False for fewer than 5 entries.
bool BuildColoredPolylineVertices(const std::vector<ColorPairPoint>& entries, float width,
                                  float pixelSize, std::vector<ColoredTexture1DVertex>* vertices,
                                  std::vector<uint16_t>* indices);

// The same as vertex data ("ColoredPolylineData"); null for fewer than 5 entries, fewer than 4
// vertices or more than 65535.
base::reffed_ptr<renderer::InterleavedVertexData> ColoredPolylineData(
    const std::vector<ColorPairPoint>& entries, float width, float pixelSize);

}  // namespace krvcore::vector
