/*
 * Decides, for each vector tile on screen, whether its mask may draw its background fill. Contains
 * tests ancestry by shifting the finer tile's x and y right by the zoom difference, and Blocks
 * adds the stencil parity test. AllowBackgroundFolds checks each vector tile against every other
 * one and stores the answer on the tile.
 */
#include "vector/background_fold.h"

#include <algorithm>

#include "vector/vector_map_shared_resources.h"

namespace {

// Whether the finer or equal tile lies inside the coarser one.
bool Contains(const KRVTileCoords& coarse, const KRVTileCoords& fine) {
  const int32_t levels = fine.zoom() - coarse.zoom();
  // A negative difference means `fine` is the coarser tile, and 31 or more would shift a 32-bit
  // value too far. For example, coarse (3, 1) at zoom 2 contains fine (13, 5) at zoom 4, because
  // 13 >> 2 is 3 and 5 >> 2 is 1.
  if (levels < 0 || levels >= 31) return false;
  return (fine.x() >> levels) == coarse.x() && (fine.y() >> levels) == coarse.y();
}

int32_t ParityIndex(const KRVTileCoords& coords) {
  return KRVTileStencilParityIndex(coords.x(), coords.y(), coords.zoom());
}

// Whether `other` keeps `tile` from drawing its background with its mask.
bool Blocks(const KRVTileCoords& tile, const KRVTileCoords& other) {
  if (Contains(tile, other)) return true;  // drawn later over the same ground
  return Contains(other, tile) && ParityIndex(other) == ParityIndex(tile);
}

}  // namespace

void AllowBackgroundFolds(const std::vector<std::shared_ptr<KRVGLTile>>& tilesOnScreen) {
  // A single tile that draws outside its mask, or a null entry, forbids every fold on the screen.
  const bool allInsideMasks =
      std::all_of(tilesOnScreen.begin(), tilesOnScreen.end(),
                  [](const auto& tile) { return tile && tile->drawsOnlyInsideItsMask(); });
  for (const auto& tile : tilesOnScreen) {
    if (!tile || !tile->isUWFVectorTile()) continue;
    const auto coords = tile->coords();
    bool allowed = allInsideMasks && coords != nullptr;
    for (const auto& other : tilesOnScreen) {
      // The loop must leave before the null test below would matter: a null entry makes
      // allInsideMasks false, so `allowed` is already false and the loop breaks before
      // dereferencing it.
      if (!allowed) break;
      if (other == tile || !other->isUWFVectorTile()) continue;
      const auto otherCoords = other->coords();
      allowed = otherCoords != nullptr && !Blocks(*coords, *otherCoords);
    }
    tile->setMayFoldBackgroundIntoMask(allowed);
  }
}
