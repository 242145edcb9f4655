/*
 * Runs the tombstone tracker and the expiration states under a manual time scope, stepping time in
 * milliseconds onto and just past each boundary; the two start constants name the same instant, in
 * seconds and in milliseconds.
 */
#include "tiles/tile_expiration_state.h"

#include <doctest/doctest.h>

#include "base/system_clock.h"
#include "platform/foundation/time_source.h"
#include "tiles/tile_coords_tombstone_tracker.h"
#include "tiles/tile_type_expirations.h"

namespace {

constexpr double kExpirationStartSeconds = 1000000;
constexpr int64_t kExpirationStartMs = 1000000000;

// A fresh object per call, so the tracker must match coordinates by value.
std::shared_ptr<const KRVTileCoords> ExpirationCoords(int32_t x) {
  return std::make_shared<KRVTileCoords>(4, x, 1);
}

}  // namespace

TEST_CASE("tombstones expire under manual time") {
  platform::ManualTimeScope time(kExpirationStartSeconds, 0);
  KRVTileCoordsTombstoneTracker tracker;
  CHECK_FALSE(tracker.clearMarkers());
  tracker.markDeadCoord(ExpirationCoords(1), false);
  tracker.markDeadCoord(ExpirationCoords(2), true);
  CHECK(tracker.isDeadCoord(ExpirationCoords(1)));
  CHECK_FALSE(tracker.isDeadCoord(ExpirationCoords(3)));
  // 300 s on, the short mark is reached, while the long one lasts until 1200 s.
  time.advanceMillis(300000);
  CHECK_FALSE(tracker.isDeadCoord(ExpirationCoords(1)));  // exactly at the mark: alive again
  CHECK(tracker.isDeadCoord(ExpirationCoords(2)));
  // A short mark after a long one shortens it.
  tracker.markDeadCoord(ExpirationCoords(2), false);
  // The re-mark at 300 s runs to 600 s, so 1 ms past that it is gone; the long mark would have
  // held until 1200 s.
  time.advanceMillis(300001);
  CHECK_FALSE(tracker.isDeadCoord(ExpirationCoords(2)));
  tracker.markDeadCoord(ExpirationCoords(1), true);
  CHECK(tracker.clearMarkers());
  CHECK_FALSE(tracker.isDeadCoord(ExpirationCoords(1)));
}

TEST_CASE("expiration states against the clock") {
  platform::ManualTimeScope time(kExpirationStartSeconds, 0);
  auto clock = KRVSystemClock::create();
  // Only the base type has a period, 5000 ms.
  KRVTileTypeExpirations expirations(
      KRVTileTypeExpirations::ExpirationDict{{KRVTileTypeBase(), 5000}}, std::nullopt, -1);

  auto server = KRVVectorTileExpirationState::stateWithValidationTimeServerPerTileEpoch(
      kExpirationStartMs, KRVTileTypeBase(), 7);
  auto perTile = KRVVectorTileExpirationState::stateWithValidationTimePerTileEpoch(
      kExpirationStartMs, KRVTileTypeTraffic(), 7);
  CHECK(server->serverPerTileEpoch() == 7);
  CHECK(server->perTileEpoch() == 0);

  // An age equal to the 5000 ms period has not yet expired; one more millisecond expires it, while
  // -1 never does.
  time.advanceMillis(5000);
  CHECK_FALSE(server->hasExpiredForClock(*clock, expirations));
  CHECK_FALSE(server->hasPerTileExpiredForClock(*clock, 5000));
  CHECK_FALSE(server->hasPerTileExpiredForClock(*clock, -1));
  time.advanceMillis(1);
  CHECK(server->hasExpiredForClock(*clock, expirations));
  CHECK(server->hasPerTileExpiredForClock(*clock, 5000));
  CHECK_FALSE(server->hasPerTileExpiredForClock(*clock, -1));
  // The traffic type falls to the default of -1: never.
  CHECK_FALSE(perTile->hasExpiredForClock(*clock, expirations));

  // The per-tile form compares epochs only.
  CHECK(perTile->hasPerTileExpiredForClock(*clock, 0));
  // The per-tile check passes once the server epoch matches the tile's 7.
  perTile->setServerPerTileEpoch(7);
  CHECK_FALSE(perTile->hasPerTileExpiredForClock(*clock, 0));

  // A fresh validation time resets the age to zero.
  server->setValidationTime(clock->currentTimeMillis());
  CHECK_FALSE(server->hasExpiredForClock(*clock, expirations));
}

TEST_CASE("empty tile state expires once the server has content") {
  platform::ManualTimeScope time(kExpirationStartSeconds, 0);
  auto clock = KRVSystemClock::create();
  KRVEmptyTileExpirationState state(kExpirationStartMs, kKRVEmptyTileServerEpoch,
                                    KRVTileTypeBase());
  time.advanceMillis(100);
  // An age of 100 against a period of 100 has not elapsed; against 99 it has.
  CHECK_FALSE(state.hasPerTileExpiredForClock(*clock, 100));
  CHECK(state.hasPerTileExpiredForClock(*clock, 99));
  state.setServerPerTileEpoch(3);
  // A real server epoch expires the tile even with a period that means never.
  CHECK(state.hasPerTileExpiredForClock(*clock, -1));
}
