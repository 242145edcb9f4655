#pragma once

#include <cstdint>
#include <memory>

#include "tiles/tile_service.h"
#include "vector/gl_tile_validity_service.h"

// A tile service as a drawable tile's validity tests see it. A service serves one tile type, so
// it knows the data version of that type only; a service without a clock reads the system's.
class KRVTileServiceValidity : public KRVGLTileValidityService {
 public:
  explicit KRVTileServiceValidity(const KRVTileService& service) : service_(service) {}

  uint32_t dataVersionForTileType(const std::shared_ptr<KRVTileType>& tileType) const override;
  TVCSClock& timingClock() const override;
  int64_t perTileExpirationPeriodMS() const override {
    return service_.perTileExpirationPeriodMS();
  }

 private:
  const KRVTileService& service_;
};
