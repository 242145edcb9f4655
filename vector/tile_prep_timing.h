#pragma once

#include <memory>

// Times the preparation of one tile: from the start of building its drawable tile to the end of
// building its entities. Started on the thread of the tile's answer and stopped on the
// provider's foreground queue, one after the other, never at once.
class KRVTilePrepTimer {
 public:
  virtual ~KRVTilePrepTimer() = default;
  virtual void start() = 0;
  // Reports the time since start, then stops.
  virtual void stopAndLogTime() = 0;
};

// Where a GL tile provider takes its tile-preparation timers from (the map's analytics).
class KRVTilePrepTiming {
 public:
  virtual ~KRVTilePrepTiming() = default;
  // A new, stopped timer of its own for one tile; called from any thread.
  virtual std::unique_ptr<KRVTilePrepTimer> makeTilePrepTimer() const = 0;
};
