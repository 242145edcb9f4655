#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "model/point_2d.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_type.h"
#include "tiles/zoom_table.h"

class KRVx_PXHTileZoomProgressionProto;
class KRVx_PXHRegionalZoomMappingProto;

// One node of the zoom-table quad tree: the node at depth d stands for a tile of zoom d (the
// root for the whole world) and holds the zoom tables of that region by tile type.
class KRVQuadTreeNode {
 public:
  using TileTypePtr = std::shared_ptr<KRVTileType>;

  std::shared_ptr<const KRVZoomTable> zoomTableForTileType(const TileTypePtr& type) const;
  // Null for an absent child; an index of 4 or more raises a range exception.
  std::shared_ptr<KRVQuadTreeNode> childAtIndex(uint32_t index) const;
  static uint32_t childIndexForFinalX(int32_t x, int32_t y, int32_t zoomOffset);
  bool isEmpty() const;
  // Stores the table here when the offset is below 1, else in the child on the path of tile
  // (x, y) one level down, creating it when absent.
  void addZoomTable(std::shared_ptr<const KRVZoomTable> table, int32_t finalX, int32_t finalY,
                    int32_t zoomOffset, const TileTypePtr& type);
  std::string stringValue() const;
  std::string description() const;

 private:
  // Tile types are shared and compared by identity.
  std::map<TileTypePtr, std::shared_ptr<const KRVZoomTable>> zoomTables_;
  std::array<std::shared_ptr<KRVQuadTreeNode>, 4> children_;
};

// The zoom tables of every region and tile type from the server's tile-zoom progression; answers
// which table applies at a point. Lookups may come from any thread.
class KRVZoomTableQuadTree {
 public:
  using TileTypePtr = std::shared_ptr<KRVTileType>;

  KRVZoomTableQuadTree(std::shared_ptr<KRVQuadTreeNode> root, bool baseZoomTableComplete,
                       size_t refusedMappingCount = 0, size_t droppedRegionCount = 0);

  // Null for a missing message. Each regional mapping is checked before use; one that could not
  // describe a table (no zooms, zooms falling or outside 0..30, fewer than one step per camera
  // zoom, a first active zoom above the last camera zoom) is reported once and its regions get
  // the one-to-one table instead. A region outside zoom 0..30 has no place in the tree: it alone
  // is left out, with one report per mapping, and the mapping's other regions keep its table.
  static std::shared_ptr<KRVZoomTableQuadTree> quadTreeWithProto(
      const KRVx_PXHTileZoomProgressionProto* proto);
  // Why a mapping cannot be used, or nothing when it can.
  static std::optional<std::string> invalidReasonForMapping(
      const KRVx_PXHRegionalZoomMappingProto& mapping);

  std::shared_ptr<const KRVZoomTable> zoomTableForCenterPoint(const krvcore::model::Point2D& p,
                                                              const TileTypePtr& type);
  std::shared_ptr<const KRVZoomTable> zoomTableForCenterOfTileCoords(
      const std::shared_ptr<const KRVTileCoords>& coords, const TileTypePtr& type);
  // The child zoom of the coords' zoom in the table of the type's multi-zoom style type at the
  // tile's centre; 21 when there is none.
  int32_t nextMultiZoomForCenterOfTileCoords(const std::shared_ptr<const KRVTileCoords>& coords,
                                             const TileTypePtr& type);
  void addZoomTable(std::shared_ptr<const KRVZoomTable> table, const KRVTileCoords& coords,
                    const TileTypePtr& type);

  const std::shared_ptr<KRVQuadTreeNode>& rootNode() const { return root_; }
  bool isBaseZoomTableComplete() const { return baseZoomTableComplete_; }
  // How many regional mappings of the message were refused (each reported once).
  size_t refusedMappingCount() const { return refusedMappingCount_; }
  // How many regions were left out for a zoom outside 0..30.
  size_t droppedRegionCount() const { return droppedRegionCount_; }
  std::string description() const;

 private:
  std::shared_ptr<const KRVZoomTable> searchLocked(int32_t x, int32_t y, int32_t zoom,
                                                   const TileTypePtr& type);
  std::shared_ptr<const KRVZoomTable> searchAtPointLocked(const krvcore::model::Point2D& p,
                                                          const TileTypePtr& type);

  std::shared_ptr<KRVQuadTreeNode> root_;
  bool baseZoomTableComplete_;
  size_t refusedMappingCount_;
  size_t droppedRegionCount_;
  std::mutex mutex_;
  std::map<TileTypePtr, std::shared_ptr<const KRVZoomTable>> cachedZoomTables_;
  krvcore::model::Point2D cachedViewportCenter_{INT32_MIN, INT32_MIN};
  std::set<TileTypePtr> missingTileTypesLogged_;
};
