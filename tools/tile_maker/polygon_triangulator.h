#pragma once

#include <vector>

#include "tools/tile_maker/tile_geometry.h"

// Triangulates a polygon with holes (all rings at once, odd winding rule) with the GLU
// tessellator. Vertices where edges cross are appended after the input vertices.
namespace tile_maker {

struct Triangulation {
  std::vector<LocalPoint> vertices;  // the rings' points in order, then any added points
  std::vector<int> indices;          // three per triangle
  size_t added = 0;                  // how many vertices the tessellator added
};

// Bounds the tessellator's added vertices; a polygon past it yields no triangles.
inline constexpr size_t kMaxAddedVertices = 4096;

Triangulation TriangulateRings(const std::vector<std::vector<LocalPoint>>& rings);

}  // namespace tile_maker
