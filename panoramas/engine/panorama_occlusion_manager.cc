/*
 * Keeps, per zoom level, a grid of which tiles are fully hidden by finer tiles. Each grid is
 * padded to even width and height, so coarse tile (x, y) maps exactly onto the 2 × 2 children
 * (2x..2x+1, 2y..2y+1) on the next level. A child counts as covered if it is loaded, is itself
 * covered, or lies outside the image. The finest level has no children and is never occluded.
 * Queries refresh lazily: UpdateOcclusionDownTo consumes each level's changed flag and recomputes
 * from the finest level down to the one asked about. needsUpdate carries pending work to coarser
 * levels for later calls.
 */
#include "panoramas/engine/panorama_occlusion_manager.h"

#include <algorithm>
#include <utility>

#include "panoramas/engine/panorama_level_data.h"

namespace krvcore::kerbline {

// For example, 3 × 1 tiles give a stride of 4 and 2 padded rows, and 8 cells, of which the last
// column and the whole second row are 1.
PanoramaOcclusionManager::PanoramaOcclusionManager(const std::vector<PanoramaLevelData*>& levels) {
  for (PanoramaLevelData* data : levels) {
    OcclusionLevel level;
    level.levelData = data;
    const int columns = data->columns();
    const int rows = data->rows();
    level.stride = columns + (columns & 1);
    const int paddedRows = rows + (rows & 1);
    level.covered.assign(static_cast<size_t>(level.stride) * paddedRows, 0);
    // The padding lies outside the image, so nothing there needs drawing.
    for (int y = 0; y < paddedRows; ++y) {
      for (int x = 0; x < level.stride; ++x) {
        if (x >= columns || y >= rows) level.covered[static_cast<size_t>(y) * level.stride + x] = 1;
      }
    }
    levels_.push_back(std::move(level));
  }
}

// kOcclusionAny matches without refreshing anything. The finest level is checked before the range
// check and only ever matches kNotOccluded. Any other zoom out of range matches nothing.
bool PanoramaOcclusionManager::QueryTileByOcclusion(const TileIndex& index,
                                                    TileOcclusionCriteria criterion) {
  if (criterion == kOcclusionAny) return true;
  if (IsFinest(index.zoom)) return criterion == kNotOccluded;
  if (index.zoom < 0 || index.zoom >= static_cast<int>(levels_.size())) return false;
  UpdateOcclusionDownTo(index.zoom);
  const OcclusionLevel& level = levels_[index.zoom];
  // Indices outside the padded grid are not tiles of the level: never covered.
  const bool inGrid = index.x >= 0 && index.x < level.stride && index.y >= 0 &&
                      static_cast<size_t>(index.y) * level.stride + index.x < level.covered.size();
  const bool covered =
      inGrid && level.covered[static_cast<size_t>(index.y) * level.stride + index.x] != 0;
  return criterion == kOccluded ? covered : !covered;
}

// Visits only the level's real tiles, column by column. Each tile query calls
// UpdateOcclusionDownTo, but only the first call finds changed levels, so later calls do no
// recomputation.
void PanoramaOcclusionManager::QueryLevelByOcclusion(int level, TileOcclusionCriteria criterion,
                                                     TileIndexInserter out) {
  if (level < 0 || level >= static_cast<int>(levels_.size())) return;
  const PanoramaLevelData& data = *levels_[level].levelData;
  for (int x = 0; x < data.columns(); ++x) {
    for (int y = 0; y < data.rows(); ++y) {
      const TileIndex index{level, x, y};
      if (criterion == kOcclusionAny || QueryTileByOcclusion(index, criterion)) *out++ = index;
    }
  }
}

void PanoramaOcclusionManager::QueryTilesByOcclusion(const TileIndexSet& tiles,
                                                     TileOcclusionCriteria criterion,
                                                     TileIndexInserter out) {
  for (const TileIndex& index : tiles) {
    if (criterion == kOcclusionAny || QueryTileByOcclusion(index, criterion)) *out++ = index;
  }
}

// A level is recomputed if its data changed, if it was marked earlier, or if a finer level was
// just recomputed. Once one level is recomputed, every coarser level down to `level` follows. The
// finest level's own recompute returns at once but still starts the propagation. Levels coarser
// than `level` are not touched now; only `level − 1` is marked, and the next query that reaches it
// carries the change further.
void PanoramaOcclusionManager::UpdateOcclusionDownTo(int level) {
  const int finest = static_cast<int>(levels_.size()) - 1;
  if (level < 0 || level >= finest) return;
  bool propagate = false;
  for (int i = finest; i >= level; --i) {
    OcclusionLevel& current = levels_[i];
    const bool changed = current.levelData->changed();
    // The flag is consumed here, so each change of a level's entities triggers one recompute.
    if (changed) current.levelData->setChanged(false);
    if (changed || propagate || current.needsUpdate) {
      current.needsUpdate = false;
      UpdateOcclusionAt(i);
      propagate = true;
    } else {
      propagate = false;
    }
  }
  if (level > 0 && propagate) levels_[level - 1].needsUpdate = true;
}

// The child's own grid is read only below the finest level, because a finest grid holds nothing
// but padding. A child past the real columns or rows lies outside the image and counts as covered.
bool PanoramaOcclusionManager::ChildCovered(int childLevel, int cx, int cy) const {
  const OcclusionLevel& child = levels_[childLevel];
  const PanoramaLevelData& data = *child.levelData;
  if (!IsFinest(childLevel) && child.covered[static_cast<size_t>(cy) * child.stride + cx] == 1) {
    return true;
  }
  return cx >= data.columns() || cy >= data.rows() || data.HasEntityAt(cx, cy);
}

void PanoramaOcclusionManager::UpdateOcclusionAt(int level) {
  if (level < 0 || level >= static_cast<int>(levels_.size()) - 1) return;
  OcclusionLevel& current = levels_[level];
  const OcclusionLevel& child = levels_[level + 1];
  // Recovers the child's padded row count from its grid size. std::max avoids a division by zero
  // for a stride of 0.
  const int childPaddedRows = static_cast<int>(child.covered.size()) / std::max(child.stride, 1);
  for (int x = 0; x < current.levelData->columns(); ++x) {
    for (int y = 0; y < current.levelData->rows(); ++y) {
      bool covered = true;
      // For example, the single level-0 tile of a 2 × 1 level 1 has children (0, 0) and (1, 0),
      // while (0, 1) and (1, 1) are padding. The loop stops at the first uncovered child.
      for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const int cx = 2 * x + dx;
        const int cy = 2 * y + dy;
        // Children beyond the finer grid (even its padding) lie outside the image.
        const bool outside = cx >= child.stride || cy >= childPaddedRows;
        if (!outside && !ChildCovered(level + 1, cx, cy)) {
          covered = false;
          break;
        }
      }
      // Only real tiles are written, so this level's padding keeps its 1.
      current.covered[static_cast<size_t>(y) * current.stride + x] = covered ? 1 : 0;
    }
  }
}

}  // namespace krvcore::kerbline
