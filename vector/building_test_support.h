#pragma once

// Test support (included by tests only): buildings and meshes placed in a tile by tile units,
// and the styles they are drawn with.

#include <cmath>
#include <memory>
#include <vector>

#include "base/int32_array.h"
#include "model/model_constants.h"
#include "tiles/building.h"
#include "tiles/stripified_mesh.h"
#include "tiles/tile_coords.h"
#include "vector/group_test_support.h"

namespace vector_group_test {

// Styling IDs of KRVStyleTypeVolume: 1 grey, 2 a translucent grey wall with a blue roof, 3 no
// fill colours.
inline std::shared_ptr<KRVStyleTable> BuildingStyles(int32_t zoom) {
  return SingleZoomTable({MakeStyle({0xFFC8C8C8}, {}, zoom),
                          MakeStyle({0x64C8C8C8, 0xFF0000FF}, {}, zoom), MakeStyle({}, {}, zoom)},
                         KRVStyleTypeVolume, zoom);
}

struct TilePlacement {
  KRVTileCoords tile;
  Point2D sw = tile.southwestCorner();
  int32_t size = KRVx_kModel_WorldWidth >> tile.zoom();

  Point2D At(double u, double v) const {
    return {sw.x + static_cast<int32_t>(std::lround(u * size)),
            sw.y + static_cast<int32_t>(std::lround(v * size))};
  }
  int32_t Height(double tile_units) const {
    return static_cast<int32_t>(std::lround(tile_units * size));
  }

  // A square footprint from (u0, v0) to (u1, v1), counter-clockwise from its south-west corner,
  // with its four edges.
  std::shared_ptr<const KRVBuilding> Box(int64_t style, double u0, double v0, double u1, double v1,
                                         double height, double base = 0) const {
    return Building(style, {At(u0, v0), At(u1, v0), At(u1, v1), At(u0, v1)}, {0, 1, 2, 0, 2, 3},
                    {0, 1, 1, 2, 2, 3, 3, 0}, height, base);
  }
  std::shared_ptr<const KRVBuilding> Building(int64_t style, std::vector<Point2D> points,
                                              std::vector<int> indices,
                                              std::vector<uint16_t> edges, double height,
                                              double base = 0) const {
    return std::make_shared<KRVBuilding>(
        KRVRenderOpInfo(0, nullptr, 0, 0),
        krvcore::model::IndexedTriangleList2D(std::move(points), std::move(indices)),
        std::move(edges), Height(base), Height(height), StyleID{style, KRVStyleTypeVolume}, 0);
  }

  std::shared_ptr<const KRVStripifiedMesh> Mesh(
      int64_t style, std::vector<krvcore::model::Point3D> points,
      const std::vector<std::vector<int32_t>>& strips, bool smooth,
      std::vector<int32_t> edges = {},
      std::vector<krvcore::model::stripified_mesh::NormalVector> normals = {},
      std::vector<int32_t> normal_indices = {}) const {
    std::vector<std::shared_ptr<KRVInt32Array>> arrays;
    for (const auto& strip : strips) {
      arrays.push_back(KRVInt32Array::arrayWithBuffer(strip.data(), strip.size()));
    }
    return std::make_shared<KRVStripifiedMesh>(
        KRVRenderOpInfo(0, nullptr, 0, 0), std::move(points), std::move(arrays), std::move(edges),
        std::move(normals), std::move(normal_indices), StyleID{style, KRVStyleTypeVolume}, 0,
        smooth ? KRVStripifiedMesh::kAttributeSmoothShaded : 0);
  }
  krvcore::model::Point3D At3D(double u, double v, double height) const {
    const Point2D p = At(u, v);
    return {p.x, p.y, Height(height)};
  }
};

}  // namespace vector_group_test
