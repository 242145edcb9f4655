/*
 * Keeps one entry per coordinate, holding its failure count and next due time. markFailed sets the
 * due time, isWaiting and nextAttempt read it, releaseAll pulls future due times back to now, and
 * forget drops the entry.
 */
#include "vector/tile_retry_schedule.h"

#include <algorithm>
#include <cmath>

double KRVTileRetrySchedule::markFailed(const Coords& coords, double now) {
  Entry& entry = entries_[coords];
  // The cap keeps the exponent bounded; the delay is capped anyway.
  entry.failures = std::min(entry.failures + 1, 32);
  // Doubles from the first delay: failures 1, 2 and 3 wait 1, 2 and 4 s, and from the seventh
  // failure on the wait is 64 s.
  const double delay = std::min(kLongestDelaySeconds,
                                kFirstDelaySeconds * std::ldexp(1.0, entry.failures - 1));
  entry.attemptAt = now + delay;
  return delay;
}

bool KRVTileRetrySchedule::isWaiting(const Coords& coords, double now) const {
  auto it = entries_.find(coords);
  return it != entries_.end() && it->second.attemptAt > now;
}

void KRVTileRetrySchedule::forget(const Coords& coords) { entries_.erase(coords); }

bool KRVTileRetrySchedule::releaseAll(double now) {
  bool any = false;
  for (auto& [coords, entry] : entries_) {
    if (entry.attemptAt > now) {
      entry.attemptAt = now;
      any = true;
    }
  }
  return any;
}

std::optional<double> KRVTileRetrySchedule::nextAttempt(double now) const {
  std::optional<double> next;
  for (const auto& [coords, entry] : entries_) {
    if (entry.attemptAt > now && (!next || entry.attemptAt < *next)) next = entry.attemptAt;
  }
  return next;
}
