/*
 * Builds the meshes of panorama tiles as grids of vertices on a sphere around the viewer. Each
 * vertex lies along its yaw and elevation ray at the depth map's distance (100 without one),
 * carries a texture coordinate scaled to the used part of its tile, and carries that depth as an
 * extra float. Each grid cell becomes two triangles with 16-bit indices. CreateSphericalVertexData
 * wraps BuildSphereMesh's output as interleaved GL vertex data. CalculateMaxZoom gives the
 * pyramid's deepest level from the image and tile sizes.
 */
#include "panoramas/engine/spherical_vertex_data.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "panoramas/engine/panorama_depth.h"
#include "panoramas/kerbline_angles.h"
#include "platform/gl/gles.h"
#include "renderer/interleaved_vertex_data.h"

namespace krvcore::kerbline {

namespace {

// The distance used where the depth map knows nothing nearer.
constexpr float kMaxDepth = 100.0f;

}  // namespace

int CalculateMaxZoom(int imageWidth, int imageHeight, int tileWidth, int tileHeight) {
  const float tilesDown = static_cast<float>(imageHeight) / static_cast<float>(tileHeight);
  const float tilesAcross = static_cast<float>(imageWidth) / static_cast<float>(tileWidth);
  return std::max(0, static_cast<int>(std::ceil(std::log2(std::max(tilesDown, tilesAcross)))));
}

// The interleaved layout below (3D position, 2D texture coordinate, one extra float) assumes six
// tightly packed floats.
static_assert(sizeof(SphereVertex) == 24);

SphereMesh BuildSphereMesh(int columns, int rows, float yawStart, float polarStart, float yawSpan,
                           float polarSpan, float uScale, float vScale,
                           const PanoramaDepth* depth) {
  std::vector<SphereVertex> vertices(static_cast<size_t>(columns) * rows);
  for (int r = 0; r < rows; ++r) {
    // g runs from 0 at row 0 to 1 at the last row, so row 0 takes polar angle polarStart +
    // polarSpan (the patch's lowest edge).
    const float g = static_cast<float>(r) / static_cast<float>(rows - 1);
    // Row 0 is the bottom edge of the patch.
    const float polar = polarStart + (1.0f - g) * polarSpan;
    const float fromTop = std::min(kKerblinePi - polar, kKerblinePi);
    // Elevation is π/2 − polar, e.g. polar π/2 gives 0 (the horizon) and polar 0 gives +π/2
    // (straight up). A polar angle past π clamps to −π/2.
    const float elevation = fromTop < 0 ? -kKerblineHalfPi : fromTop - kKerblineHalfPi;
    for (int c = 0; c < columns; ++c) {
      const float f = static_cast<float>(c) / static_cast<float>(columns - 1);
      // Keeps vertex yaw inside one turn of the image, so depth lookups and positions never go
      // past its seam.
      const float yaw = std::clamp(yawStart + f * yawSpan, 0.0f, kKerblineTwoPi);
      const float d =
          depth != nullptr ? depth->ClampedDepthAt(yaw, elevation, kMaxDepth) : kMaxDepth;
      const float cosElevation = std::cos(elevation);
      // Yaw 0 points along +z and yaw π/2 along −x. The v coordinate mirrors the polar order so
      // row 0 takes vScale.
      vertices[static_cast<size_t>(r) * columns + c] = {
          {d * -std::sin(yaw) * cosElevation, d * std::sin(elevation),
           d * std::cos(yaw) * cosElevation},
          {f * uScale, (1.0f - g) * vScale},
          d};
    }
  }
  std::vector<unsigned short> indices;
  indices.reserve(static_cast<size_t>(std::max(columns - 1, 0)) * std::max(rows - 1, 0) * 6);
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c + 1 < columns; ++c) {
      // Indices are 16-bit, so the grid must hold at most 65536 vertices.
      const auto i = static_cast<unsigned short>(r * columns + c);
      const auto m = static_cast<unsigned short>(columns);
      // Two triangles per cell share the diagonal from i + 1 to i + m. For example, with 3 columns
      // the first cell gives 0, 1, 3 and 4, 3, 1.
      indices.insert(indices.end(),
                     {i, static_cast<unsigned short>(i + 1), static_cast<unsigned short>(i + m),
                      static_cast<unsigned short>(i + m + 1), static_cast<unsigned short>(i + m),
                      static_cast<unsigned short>(i + 1)});
    }
  }
  return {std::move(vertices), std::move(indices)};
}

base::reffed_ptr<krvcore::renderer::VertexData> CreateSphericalVertexData(
    int columns, int rows, float yawStart, float polarStart, float yawSpan, float polarSpan,
    float uScale, float vScale, const PanoramaDepth* depth) {
  const SphereMesh mesh = BuildSphereMesh(columns, rows, yawStart, polarStart, yawSpan, polarSpan,
                                          uScale, vScale, depth);
  using krvcore::renderer::InterleavedVertexData;
  // The flags declare exactly the SphereVertex layout; "Spherical" is the name the panorama tests
  // look for.
  return base::MakeReffed<InterleavedVertexData>(mesh.vertices, mesh.indices,
                                                 InterleavedVertexData::kVertexPosition3D |
                                                     InterleavedVertexData::kVertexTexCoord2D |
                                                     InterleavedVertexData::kVertexExtraFloat,
                                                 GL_TRIANGLES, "Spherical");
}

}  // namespace krvcore::kerbline
