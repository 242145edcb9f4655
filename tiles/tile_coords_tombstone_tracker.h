#pragma once

#include <memory>
#include <unordered_map>

#include "tiles/tile_coords.h"

// Remembers coordinates that should not be asked for again for a while. No locking of its
// own: the providers and observers that keep one lock around it.
class KRVTileCoordsTombstoneTracker {
 public:
  using Coords = std::shared_ptr<const KRVTileCoords>;

  // True while the mark lies in the future; an elapsed mark is dropped on look-up.
  bool isDeadCoord(const Coords& coords);
  // Dead for 1200 s (long term) or 300 s; a new mark replaces an older one.
  void markDeadCoord(const Coords& coords, bool isLongTerm);
  // True when there was at least one mark.
  bool clearMarkers();

 private:
  // Wall-clock seconds until which each coordinate is dead.
  std::unordered_map<Coords, double, KRVTileCoordsHash, KRVTileCoordsEqual> mapping_;
};
