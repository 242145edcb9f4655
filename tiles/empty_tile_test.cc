// Empty tiles and the expiry record of applied diff tiles.

#include "tiles/empty_tile.h"

#include <doctest/doctest.h>

#include "base/system_clock.h"
#include "platform/foundation/time_source.h"
#include "tiles/tile_expiration_data.h"

namespace {

// 1,000,000 seconds is 1,000,000,000 milliseconds, so the manual clock starts exactly at the
// tile's validation time.
constexpr double kStartSeconds = 1000000;
constexpr int64_t kStartMs = 1000000000;

}  // namespace

TEST_CASE("An empty tile answers the fixed values of a tile without content") {
  auto coords = std::make_shared<const KRVTileCoords>(12, 5, 7);
  KRVEmptyTile tile(coords, KRVTileTypeBase(), kStartMs, kKRVEmptyTileServerEpoch);
  CHECK(tile.coords() == coords);
  CHECK(tile.tileType() == KRVTileTypeBase());
  CHECK(tile.dataVersion() == -1);
  CHECK_FALSE(tile.mapDataCopyrights());
  CHECK_FALSE(tile.imageryCopyrights());
  CHECK(tile.copyrightYear() == -1);
  CHECK(tile.perTileEpoch() == -1);
  CHECK_FALSE(tile.isTileStoreTile());
  CHECK(tile.serverPerTileEpoch() == kKRVEmptyTileServerEpoch);
  auto state = std::dynamic_pointer_cast<KRVEmptyTileExpirationState>(tile.expirationState());
  REQUIRE(state);
  CHECK(state->validationTime() == kStartMs);
  CHECK(state->tileType() == KRVTileTypeBase());
}

TEST_CASE("Refreshing an empty tile moves its expiry, and a server epoch expires it at once") {
  platform::ManualTimeScope time(kStartSeconds, 0);
  auto clock = KRVSystemClock::create();
  KRVEmptyTile tile(std::make_shared<const KRVTileCoords>(3, 1, 1), KRVTileTypeBase(), kStartMs,
                    kKRVEmptyTileServerEpoch);
  auto state = tile.expirationState();
  // 1001 ms after validation, with 1000 passed as the limit, the tile counts as expired.
  time.advanceMillis(1001);
  CHECK(state->hasPerTileExpiredForClock(*clock, 1000));
  // Validating at the current time resets the elapsed time to 0.
  tile.refreshValidationTime(clock->currentTimeMillis());
  CHECK_FALSE(state->hasPerTileExpiredForClock(*clock, 1000));
  CHECK(tile.expirationState() == state);  // refreshed in place

  // Keeping the empty-tile epoch while moving validation 5 ms ahead leaves the tile unexpired.
  tile.refreshServerPerTileEpoch(kKRVEmptyTileServerEpoch, clock->currentTimeMillis() + 5);
  CHECK(state->validationTime() == clock->currentTimeMillis() + 5);
  CHECK_FALSE(state->hasPerTileExpiredForClock(*clock, 1000));
  // Epoch 4 differs from the empty-tile epoch, so the tile expires even though it was validated
  // just now.
  tile.refreshServerPerTileEpoch(4, clock->currentTimeMillis());
  CHECK(tile.serverPerTileEpoch() == 4);
  CHECK(state->hasPerTileExpiredForClock(*clock, 1000));
}

TEST_CASE("Expiration data keeps the diff tile's type, version and state") {
  auto state = KRVVectorTileExpirationState::stateWithValidationTimeServerPerTileEpoch(
      kStartMs, KRVTileTypeTraffic(), 2);
  // The data returns what it was given, and the state is the same object, not a copy.
  KRVTileExpirationData data(KRVTileTypeTraffic(), 77, state);
  CHECK(data.tileType() == KRVTileTypeTraffic());
  CHECK(data.dataVersion() == 77);
  CHECK(data.expirationState() == state);
}
