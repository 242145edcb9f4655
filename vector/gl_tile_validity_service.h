#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class KRVTileType;
class TVCSClock;

// What a drawable tile asks of the tile service that delivered it to tell whether its data went
// stale: the service's data versions, its clock and its per-tile expiry periods. The tile
// services above implement it.
class KRVGLTileValidityService {
 public:
  // The data version a service reports when it does not know one; never a mismatch.
  static constexpr uint32_t kUnknownDataVersion = 0xFFFFFFFFu;

  virtual ~KRVGLTileValidityService() = default;
  virtual uint32_t dataVersionForTileType(const std::shared_ptr<KRVTileType>& tileType) const = 0;
  virtual TVCSClock& timingClock() const = 0;
  // The one per-tile period of the service, in milliseconds.
  virtual int64_t perTileExpirationPeriodMS() const = 0;
  // A service with a period per tile type answers it here; one without answers nothing and its
  // single period applies to every type.
  virtual std::optional<int64_t> perTileExpirationPeriodMSForTileType(
      const std::shared_ptr<KRVTileType>& /*tileType*/) const {
    return std::nullopt;
  }
};
