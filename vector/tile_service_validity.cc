/*
 * Answers the service's data version only for the tile type it serves, and falls back to one
 * process-wide system clock when the service has none.
 */
#include "vector/tile_service_validity.h"

#include "base/system_clock.h"

uint32_t KRVTileServiceValidity::dataVersionForTileType(
    const std::shared_ptr<KRVTileType>& tileType) const {
  const auto& served = service_.serverTileType();
  // A null type on either side counts as a match.
  if (served && tileType && served != tileType) return kUnknownDataVersion;
  return static_cast<uint32_t>(service_.dataVersion());
}

TVCSClock& KRVTileServiceValidity::timingClock() const {
  if (const auto& clock = service_.timingClock()) return *clock;
  static const std::shared_ptr<KRVSystemClock> system = KRVSystemClock::create();
  return *system;
}
