#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tiles/tile.h"
#include "tiles/tile_coords.h"

class KRVTileService;
class KRVTileTypeExpirations;
class KRVTimingClock;

// Posted (object: the service) after a per-tile response was applied. User info: under the
// new-epochs key a dictionary from coordinates text (stringValue) to epoch; under the
// updated-empty-tiles key (only when any) the coordinates texts of held tiles the server now
// reports empty.
inline constexpr char kKRVTileServicePerTileEpochsWereUpdated[] =
    "kKRVTileServicePerTileEpochsWereUpdated";
inline constexpr char kKRVTileServicePerTileEpochsWereUpdated_NewEpochsMapKey[] =
    "kKRVTileServicePerTileEpochsWereUpdated_NewEpochsMapKey";
inline constexpr char kKRVTileServicePerTileEpochsWereUpdated_UpdatedEmptyTilesKey[] =
    "kKRVTileServicePerTileEpochsWereUpdated_UpdatedEmptyTilesKey";
// Posted (object: the service) once a deletion of the caches has finished.
inline constexpr char kKRVTileServiceCachesWereInvalidated[] =
    "kKRVTileServiceCachesWereInvalidated";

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

  // The rest of the protocol the tile providers use. The defaults describe a service without
  // caches, clock or versions, so that small services (and test services) implement only what
  // they have.

  // Memory and disk caches only, never the network: a miss answers status 4, a tile known not
  // to exist status 5.
  virtual void requestCachedTile(const std::shared_ptr<const KRVTileCoords>& coords,
                                 const std::shared_ptr<KRVTileServiceTarget>& target) {
    target->tileService(*this, coords, KRVTileRequestStatus::kFailed, nullptr, {});
  }
  // Lower fetch types are more urgent.
  virtual void prefetchTile(const std::shared_ptr<const KRVTileCoords>& coords, int32_t fetchType,
                            const std::shared_ptr<KRVTileServiceTarget>& target) {
    (void)fetchType;
    requestTile(coords, target);
  }
  // Forgets the model tile of the coordinates.
  virtual void removeTile(const std::shared_ptr<const KRVTileCoords>& coords) { (void)coords; }
  // Null when the service keeps no time; its tiles then never expire.
  virtual const std::shared_ptr<KRVTimingClock>& timingClock() const {
    static const std::shared_ptr<KRVTimingClock> none;
    return none;
  }
  // Null when tiles do not expire by type.
  virtual std::shared_ptr<const KRVTileTypeExpirations> expirations() const { return nullptr; }
  // Below 0: never.
  virtual int64_t perTileExpirationPeriodMS() const { return -1; }
  // -1 (0xFFFFFFFF) for none.
  virtual int32_t dataVersion() const { return -1; }
  virtual const std::string& name() const {
    static const std::string none;
    return none;
  }
  virtual const std::shared_ptr<KRVTileType>& serverTileType() const {
    static const std::shared_ptr<KRVTileType> none;
    return none;
  }
  // Optional: absent when the service cannot tell whether a tile validated at that time has
  // gone stale.
  virtual std::optional<bool> hasTileBecomeStaleWithCoords(
      const std::shared_ptr<const KRVTileCoords>& coords, int64_t validationTime) const {
    (void)coords;
    (void)validationTime;
    return std::nullopt;
  }
};
