#pragma once

// Test support (included by tests only): zoom tables, a camera and a building footprint for the
// indoor provider's tests, placed on one zoom-17 tile at Tokyo Station.

#include <memory>
#include <optional>
#include <vector>

#include "indoor/indoor_building.h"
#include "indoor/indoor_state.h"
#include "indoor/indoor_test_support.h"
#include "model/point_2d.h"
#include "tiles/tile_coordinate_generator.h"
#include "tiles/zoom_table.h"
#include "tiles/zoom_table_quad_tree.h"
#include "tiles/zoom_table_quad_tree_test_support.h"
#include "vector/gl_tile_provider_test_support.h"

namespace indoor_tile_testing {

using tiles_testing::TreeSource;

// Base tiles go to zoom 17, indoor tiles to 21; one tile zoom per camera zoom.
inline std::shared_ptr<TreeSource> Tables() {
  auto table = [](int32_t maxTileZoom) {
    std::vector<int32_t> zooms;
    for (int32_t z = 0; z <= maxTileZoom; ++z) zooms.push_back(z);
    return std::make_shared<const KRVZoomTable>(zooms, 0, 1, 21);
  };
  auto root = std::make_shared<KRVQuadTreeNode>();
  root->addZoomTable(table(17), 0, 0, 0, KRVTileTypeBase());
  root->addZoomTable(table(21), 0, 0, 0, KRVTileTypeIndoor());
  auto source = std::make_shared<TreeSource>();
  source->tree = std::make_shared<KRVZoomTableQuadTree>(root, true);
  return source;
}

// A camera on a block of tiles at any camera zoom.
class ZoomCamera : public gl_tile_provider_test::BlockCamera {
 public:
  float zoom = 17;
  float TileCoordsCameraZoom() const override { return zoom; }
};

// The z17 tile of Tokyo Station; the buildings' footprints lie inside it.
inline const krvcore::model::Point2D kTarget =
    krvcore::model::Point2D::MakeWithLatLong(35.6811, 139.767);
inline const int32_t kTileX = (kTarget.x + (1 << 29)) >> 13;
inline const int32_t kTileY = ((1 << 29) - kTarget.y) >> 13;

// Shows that tile at the camera zoom.
inline void ShowTile(ZoomCamera& camera, float zoom) {
  camera.show(17, kTileX, kTileY, kTileX, kTileY);
  camera.zoom = zoom;
}

// A building whose footprint is a square in the middle of the tile, added to the state.
inline std::shared_ptr<KRVIndoorBuilding> AddBuilding(
    KRVIndoorState& state, const indoor_testing::BuildingSpec& spec,
    std::optional<int32_t> minRenderingZoom = {}) {
  auto proto = indoor_testing::BuildingProto(spec);
  if (minRenderingZoom) proto->setMinRenderingZoom(*minRenderingZoom);
  auto building = KRVIndoorBuilding::buildingFromProto(*proto);
  const int32_t x0 = kTileX * 8192 - (1 << 29), y0 = (1 << 29) - (kTileY + 1) * 8192;
  building->updateWithBoundingPolygon(
      indoor_testing::SquareList(x0 + 2000, y0 + 2000, x0 + 6000, y0 + 6000),
      std::make_shared<KRVTileCoords>(17, kTileX, kTileY), 0, 1, 0);
  state.addBuilding(building);
  return building;
}

}  // namespace indoor_tile_testing
