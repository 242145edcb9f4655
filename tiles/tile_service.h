#pragma once

#include <memory>
#include <vector>

#include "tiles/tile.h"
#include "tiles/tile_coords.h"

class KRVTileService;

// What a tile request comes back with.
enum class KRVTileRequestStatus : int {
  kTile = 1,                 // final
  kTileWhileRefreshing = 2,  // a final answer follows
  kRequestSent = 3,
  kFailed = 4,    // final
  kNotFound = 5,  // final
};

using KRVTileList = std::vector<std::shared_ptr<KRVTile>>;

// The receiver of tile callbacks (the target and selector of a request).
class KRVTileServiceTarget {
 public:
  virtual ~KRVTileServiceTarget() = default;
  virtual void tileService(KRVTileService& service,
                           const std::shared_ptr<const KRVTileCoords>& coordsRequest,
                           KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                           const KRVTileList& diffTiles) = 0;
};

// The part of a tile service that tile consumers in this layer call; the tile services above
// implement it. Callbacks may arrive on any of the service's queues, possibly several per
// request.
class KRVTileService {
 public:
  virtual ~KRVTileService() = default;
  // The service holds the target until the request's final answer or cancelCallback.
  virtual void requestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                           const std::shared_ptr<KRVTileServiceTarget>& target) = 0;
  // Drops every pending callback to the target.
  virtual void cancelCallback(const KRVTileServiceTarget* target) = 0;
};
