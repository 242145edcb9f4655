/*
 * Holds in one map the wall-clock second until which each coordinate is dead; markDeadCoord writes
 * an entry, and entries leave the map only when isDeadCoord finds them past due or clearMarkers
 * empties it.
 */
#include "tiles/tile_coords_tombstone_tracker.h"

#include "platform/foundation/time_source.h"

namespace {
constexpr double kLongTermSeconds = 1200;
constexpr double kShortTermSeconds = 300;
}  // namespace

bool KRVTileCoordsTombstoneTracker::isDeadCoord(const Coords& coords) {
  auto it = mapping_.find(coords);
  if (it == mapping_.end()) return false;
  if (it->second > platform::TimeSource::wallClockSeconds()) return true;
  mapping_.erase(it);
  return false;
}

void KRVTileCoordsTombstoneTracker::markDeadCoord(const Coords& coords, bool isLongTerm) {
  mapping_[coords] = platform::TimeSource::wallClockSeconds() +
                     (isLongTerm ? kLongTermSeconds : kShortTermSeconds);
}

bool KRVTileCoordsTombstoneTracker::clearMarkers() {
  const bool had = !mapping_.empty();
  mapping_.clear();
  return had;
}
