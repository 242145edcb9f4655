/*
 * Implements the expiry checks of the state hierarchy: the type-wide check and the per-server and
 * empty-tile per-tile checks share periodElapsed, the clock age since validation measured against
 * a period, while the per-tile-epoch form compares epochs only. The factories give each vector
 * subclass 0 for the epoch it is not built from.
 */
#include "tiles/tile_expiration_state.h"

#include "base/internal_report.h"
#include "base/system_clock.h"
#include "tiles/tile_type_expirations.h"

bool KRVTileExpirationState::periodElapsed(TVCSClock& clock, int64_t periodMS) const {
  if (periodMS < 0) return false;
  // Both terms are bounded in practice, but a server period near the int64 limit must not wrap
  // into "long expired": compare without forming the sum.
  const int64_t now = clock.currentTimeMillis();
  // A clock at or before the validation time never counts as elapsed; validated at 1000 with
  // period 5000, a clock at 6000 is not expired and one at 6001 is.
  return now > validationTime_ && now - validationTime_ > periodMS;
}

bool KRVTileExpirationState::hasExpiredForClock(TVCSClock& clock,
                                                const KRVTileTypeExpirations& expirations) const {
  // The period is looked up in the table by this state's own tile type.
  return periodElapsed(clock, expirations.expirationPeriodMSForTileType(tileType_));
}

std::shared_ptr<KRVVectorTileExpirationState>
KRVVectorTileExpirationState::stateWithValidationTimePerTileEpoch(
    int64_t validationTime, std::shared_ptr<KRVTileType> tileType, int32_t perTileEpoch) {
  // The server epoch starts at 0, so a tile built with any other epoch reads as expired per tile
  // until setServerPerTileEpoch matches it.
  return std::make_shared<KRVPerTileExpirationState>(validationTime, std::move(tileType),
                                                     perTileEpoch, 0);
}

std::shared_ptr<KRVVectorTileExpirationState>
KRVVectorTileExpirationState::stateWithValidationTimeServerPerTileEpoch(
    int64_t validationTime, std::shared_ptr<KRVTileType> tileType, int32_t serverPerTileEpoch) {
  return std::make_shared<KRVPerServerTileExpirationState>(validationTime, std::move(tileType), 0,
                                                           serverPerTileEpoch);
}

bool KRVVectorTileExpirationState::hasPerTileExpiredForClock(TVCSClock&, int64_t) const {
  KRV_REPORT_ERROR_INTERNAL("%s not implemented",
                            "hasPerTileExpiredForClock:perTileExpirationPeriodMS:");
  return false;
}

bool KRVPerTileExpirationState::hasPerTileExpiredForClock(TVCSClock&, int64_t) const {
  return perTileEpoch() != serverPerTileEpoch();
}

bool KRVPerServerTileExpirationState::hasPerTileExpiredForClock(TVCSClock& clock,
                                                                int64_t periodMS) const {
  return periodElapsed(clock, periodMS);
}

bool KRVEmptyTileExpirationState::hasPerTileExpiredForClock(TVCSClock& clock,
                                                            int64_t periodMS) const {
  if (serverPerTileEpoch() != kKRVEmptyTileServerEpoch) return true;
  return periodElapsed(clock, periodMS);
}
