#pragma once

#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "panoramas/engine/radian_rectangle.h"
#include "panoramas/engine/tile_index.h"
#include "renderer/entity.h"
#include "renderer/render_pass.h"
#include "renderer/vertex_data.h"

namespace krvcore::renderer {
class EntityRenderer;
}

namespace krvcore::kerbline {

class PanoramaDepth;

// One zoom level of a panorama's tile pyramid: its tile grid, the angles each tile covers and
// the entity of every loaded tile. Sizes must be valid (Panorama::Create checks them).
class PanoramaLevelData {
 public:
  PanoramaLevelData(int zoom, int tileWidth, int tileHeight, int imageWidth, int imageHeight);

  int zoom() const { return zoom_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int shift() const { return shift_; }
  float yawPerTile() const { return yawPerTile_; }
  float polarPerTile() const { return polarPerTile_; }
  bool changed() const { return changed_; }
  void setChanged(bool changed) { changed_ = changed; }
  bool Contains(int x, int y) const { return x >= 0 && x < columns_ && y >= 0 && y < rows_; }

  // Pixels of the tile image in use: partial in the last column and row.
  std::pair<int, int> TileSizeAt(int x, int y) const;
  // The angles a tile covers; x may lie outside the grid (a view across the seam), y is clamped.
  RadianRectangle TileExtentsAt(int x, int y) const;
  base::reffed_ptr<krvcore::renderer::VertexData> CreateVBO(int x, int y,
                                                            const PanoramaDepth* depth) const;

  // Null outside the grid.
  base::reffed_ptr<krvcore::renderer::Entity> EntityAt(int x, int y) const;
  bool HasEntityAt(int x, int y) const;
  // Replaces the slot's entity: the old one leaves the renderer (when given) first, the new one
  // joins it. Cells outside the grid are ignored.
  void SetEntityAt(int x, int y, base::reffed_ptr<krvcore::renderer::Entity> entity,
                   krvcore::renderer::EntityRenderer* renderer);
  void RemoveAllEntities(krvcore::renderer::EntityRenderer* renderer);
  void SetVisibility(krvcore::renderer::PassID pass, bool visible);
  bool IsFullyLoaded() const;

  // The tile of an image direction; not clamped (polar π gives y = rows when the last row is full).
  TileIndex IndexAt(float yaw, float polar) const;
  // x wrapped around the sphere, y clamped into the grid.
  TileIndex NormalizedIndex(int x, int y) const;

  void QueryAllTiles(TileIndexInserter out) const;
  void QueryTilesByLoadStatus(TileLoadedCriteria criterion, TileIndexInserter out) const;
  void QueryTilesByCameraRegion(TileCameraCriteria criterion, const RadianRectangle& rect,
                                TileIndexInserter out) const;

 private:
  size_t SlotOf(int x, int y) const { return static_cast<size_t>(x) * rows_ + y; }

  int zoom_;
  int columns_ = 0;
  int rows_ = 0;
  int tileWidth_;
  int tileHeight_;
  int imageWidth_;
  int imageHeight_;
  int shift_ = 0;
  float yawPerTile_ = 0;
  float polarPerTile_ = 0;
  // Column-major: tile (x, y) at x * rows + y.
  std::vector<base::reffed_ptr<krvcore::renderer::Entity>> entities_;
  bool changed_ = false;
};

}  // namespace krvcore::kerbline
