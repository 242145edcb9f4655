#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "tiles/tile_type.h"

class KRVx_PXHTileTypeExpirationParametersProto;

inline constexpr int64_t kKRVTimingClock_InvalidTime = -1;

// How old a tile of each type may get before it is fetched again; server-driven and immutable.
class KRVTileTypeExpirations : public std::enable_shared_from_this<KRVTileTypeExpirations> {
 public:
  using ExpirationDict = std::map<std::shared_ptr<KRVTileType>, int64_t>;
  using TileTypeSet = std::set<std::shared_ptr<KRVTileType>>;

  explicit KRVTileTypeExpirations(const KRVx_PXHTileTypeExpirationParametersProto& proto);
  KRVTileTypeExpirations(std::optional<ExpirationDict> expirationDict,
                         std::optional<TileTypeSet> nonExpiringTileTypes,
                         int64_t defaultExpirationMS);
  static std::shared_ptr<KRVTileTypeExpirations> expirationsWithNoExpiry();

  // -1 for a type that never expires; else its own period; else the default.
  int64_t expirationPeriodMSForTileType(const std::shared_ptr<KRVTileType>& type) const;
  std::shared_ptr<const KRVTileTypeExpirations> expirationsMergingExpirations(
      const std::shared_ptr<const KRVTileTypeExpirations>& other) const;

  const std::optional<ExpirationDict>& expirationDict() const { return expirationDict_; }
  const std::optional<TileTypeSet>& nonExpiringTileTypes() const { return nonExpiringTileTypes_; }
  int64_t defaultExpirationMS() const { return defaultExpirationMS_; }

 private:
  std::optional<ExpirationDict> expirationDict_;
  std::optional<TileTypeSet> nonExpiringTileTypes_;
  int64_t defaultExpirationMS_;
};
