#pragma once

#include <memory>
#include <optional>
#include <unordered_map>

#include "tiles/tile_coords.h"

// When to ask again for tiles whose last request failed for a network or server reason (no
// connection, an HTTP error, a reply that did not parse, a tile that failed its check). Unlike a
// tile the server does not have, such a tile is not dead: it is asked again after 1 s, then
// after twice the wait of the failure before, up to 64 s, and at once when released (a later
// request came back well, or reachability changed). Times are media-time seconds. No locking of
// its own: the provider's lock guards it.
class KRVTileRetrySchedule {
 public:
  using Coords = std::shared_ptr<const KRVTileCoords>;

  static constexpr double kFirstDelaySeconds = 1;
  static constexpr double kLongestDelaySeconds = 64;

  // One more failure in a row; answers the wait before the next attempt.
  double markFailed(const Coords& coords, double now);
  // True while the coordinates failed and their next attempt lies ahead.
  bool isWaiting(const Coords& coords, double now) const;
  // Forgets the coordinates (they came back well).
  void forget(const Coords& coords);
  // Every waiting attempt is due now; failure counts stay. True when any was waiting.
  bool releaseAll(double now);
  bool empty() const { return entries_.empty(); }
  // The earliest attempt after now, if any.
  std::optional<double> nextAttempt(double now) const;

 private:
  struct Entry {
    double attemptAt = 0;
    int failures = 0;
  };
  std::unordered_map<Coords, Entry, KRVTileCoordsHash, KRVTileCoordsEqual> entries_;
};
