/*
 * Builds the vertex data for the unit accuracy circle from one set of 65 points: the centre first,
 * then 64 rim points in order of rising angle from (1, 0). The fill indexes them as a fan of
 * triangles and the outline as rim-to-rim segments.
 */
#include "mapview/my_location_circle.h"

#include <cmath>
#include <vector>

#include "platform/gl/gles.h"

namespace {

using krvcore::renderer::InterleavedVertexData;

// Enough segments that the edge stays smooth at the sizes an accuracy circle reaches.
constexpr int kSegments = 64;

// The centre, then the rim points.
std::vector<float> FanVertices() {
  std::vector<float> vertices = {0, 0};
  for (int i = 0; i < kSegments; ++i) {
    const double angle = 2 * M_PI * i / kSegments;
    vertices.push_back(static_cast<float>(std::cos(angle)));
    vertices.push_back(static_cast<float>(std::sin(angle)));
  }
  return vertices;
}

}  // namespace

krvcore::base::reffed_ptr<InterleavedVertexData> KRVCreateCircleFillData() {
  std::vector<unsigned short> indices;
  for (int i = 0; i < kSegments; ++i) {
    indices.push_back(0);
    indices.push_back(static_cast<unsigned short>(1 + i));
    // The modulo closes the ring: the last triangle, i = 63, ends at index 1, the first rim point,
    // rather than at 65, which does not exist.
    indices.push_back(static_cast<unsigned short>(1 + (i + 1) % kSegments));
  }
  return krvcore::base::MakeReffed<InterleavedVertexData>(
      FanVertices(), indices, InterleavedVertexData::kVertexPosition2D, GL_TRIANGLES,
      "MyLocationCircleFill");
}

krvcore::base::reffed_ptr<InterleavedVertexData> KRVCreateCircleOutlineData() {
  std::vector<unsigned short> indices;
  for (int i = 0; i < kSegments; ++i) {
    // Index 0, the centre, is never used here; only the 64 rim points are joined.
    indices.push_back(static_cast<unsigned short>(1 + i));
    indices.push_back(static_cast<unsigned short>(1 + (i + 1) % kSegments));
  }
  return krvcore::base::MakeReffed<InterleavedVertexData>(
      FanVertices(), indices, InterleavedVertexData::kVertexPosition2D, GL_LINES,
      "MyLocationCircleOutline");
}
