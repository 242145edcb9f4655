#pragma once

#include <cstdint>
#include <vector>

#include "panoramas/engine/tile_index.h"

namespace krvcore::kerbline {

class PanoramaLevelData;

// Keeps, per zoom level, which tiles are completely covered by loaded tiles of finer levels, so
// that covered coarse tiles can be dropped and need not be fetched. The grids are refreshed
// lazily, from the finest changed level down to the one queried.
class PanoramaOcclusionManager {
 public:
  struct OcclusionLevel {
    bool needsUpdate = false;
    // 1 = covered; stride x padded rows, the padding column and row covered.
    std::vector<uint8_t> covered;
    PanoramaLevelData* levelData = nullptr;
    int stride = 0;
  };

  // The level data in level order; not owned, must outlive the manager.
  explicit PanoramaOcclusionManager(const std::vector<PanoramaLevelData*>& levels);

  bool QueryTileByOcclusion(const TileIndex& index, TileOcclusionCriteria criterion);
  void QueryLevelByOcclusion(int level, TileOcclusionCriteria criterion, TileIndexInserter out);
  void QueryTilesByOcclusion(const TileIndexSet& tiles, TileOcclusionCriteria criterion,
                             TileIndexInserter out);
  void UpdateOcclusionDownTo(int level);
  void UpdateOcclusionAt(int level);

  const std::vector<OcclusionLevel>& levels() const { return levels_; }

 private:
  bool IsFinest(int level) const { return level == static_cast<int>(levels_.size()) - 1; }
  bool ChildCovered(int childLevel, int cx, int cy) const;

  std::vector<OcclusionLevel> levels_;
};

}  // namespace krvcore::kerbline
