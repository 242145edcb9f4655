#pragma once

#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/vertex_data.h"

namespace krvcore::kerbline {

class PanoramaDepth;

// The zoom level at which the panorama image is served at full size: the number of halvings
// until one tile covers it.
int CalculateMaxZoom(int imageWidth, int imageHeight, int tileWidth, int tileHeight);

// One vertex of a sphere patch: position, texture coordinate, depth (24 bytes).
struct SphereVertex {
  float position[3];
  float textureCoord[2];
  float depth;
};

struct SphereMesh {
  std::vector<SphereVertex> vertices;
  std::vector<unsigned short> indices;
};

// The vertices and triangles of CreateSphericalVertexData.
SphereMesh BuildSphereMesh(int columns, int rows, float yawStart, float polarStart, float yawSpan,
                           float polarSpan, float uScale, float vScale, const PanoramaDepth* depth);

// A patch of the sphere around the eye, columns x rows vertices over image yaw
// [yawStart, yawStart + yawSpan] and polar angle [polarStart, polarStart + polarSpan], each vertex
// pushed out along its own ray to the depth of the nearest surface (100 where there is none).
// Texture coordinates run to uScale across and vScale down (the used part of a partial tile).
base::reffed_ptr<krvcore::renderer::VertexData> CreateSphericalVertexData(
    int columns, int rows, float yawStart, float polarStart, float yawSpan, float polarSpan,
    float uScale, float vScale, const PanoramaDepth* depth);

}  // namespace krvcore::kerbline
