#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tileservice/tile_service_registry.h"

class KRVCacheStorageDescriptor;
class KRVOfflineTileDataCache;
class KRVPersistentTileDataCache;
class KRVStyleTableService;
class KRVTileTypeExpirations;
class KRVTimingClock;

// Posted (object: the registry) when a disk cache was wanted but there is no cache store.
inline constexpr const char kKRVVectorTileServicesCacheIsNilNotification[] =
    "kKRVVectorTileServicesCacheIsNilNotification";

// Everything a tile service of the registry is made with.
struct KRVTileServiceSettings {
  std::shared_ptr<KRVTileType> tileType;
  // Null: the service keeps no tiles on disk.
  std::shared_ptr<KRVPersistentTileDataCache> diskCache;
  // The application's cache, for the base type and the unstyled styled service only.
  std::shared_ptr<KRVOfflineTileDataCache> offlineCache;
  std::shared_ptr<KRVStyleTableService> styleTableService;
  uint32_t memCacheSize = 0;
  // 4: full copyrights; 8: the tile type does not use the device density.
  uint32_t flags = 0;
  int textSize = 0;
  // Set for the styled services of map styles (their style; nullopt for the unstyled one).
  bool styled = false;
  std::optional<std::string> mapStyle;
  bool allowsCellularAccess = true;
};

// How the registry makes its tile services and reaches into them. The tile services supply it
// (a vector map service for data type 3, spotlight for 7, image for 0; null for the others).
struct KRVTileServiceFactory {
  std::function<std::shared_ptr<KRVTileService>(const KRVTileServiceSettings&)> makeService;
  std::function<void(KRVTileService&, bool allows)> setAllowsCellularAccess;
  std::function<void(KRVTileService&)> deleteTileCaches;
};

// The registry of the service graph: one tile service per tile type, started on first use, each
// with its memory cache and its disk cache in the shared "Tiles" store, and the styled services
// of map styles, each with a "StyledMap<fingerprint>" store of its own, shared by style and
// counted by use. It sizes the caches, scaling the base map's disk cache with the free space,
// and removes the stores of styled maps unused for thirty days. Callers use it from one thread
// at a time.
class KRVVectorTileServices : public KRVTileServiceRegistry,
                              public std::enable_shared_from_this<KRVVectorTileServices> {
  struct Passkey {};

 public:
  static constexpr uint64_t kBaseMaxTiles = 81'800;
  static constexpr uint64_t kBaseMinBytes = uint64_t{40} << 20;
  static constexpr uint64_t kBaseMaxBytes = uint64_t{1} << 30;
  static constexpr uint64_t kLabelsOnlyMaxTiles = 256;
  static constexpr uint64_t kImageMaxTiles = 2'048;
  static constexpr uint64_t kVectorMaxTiles = 4'096;
  static constexpr uint64_t kStyledMaxTiles = 4'096;
  static constexpr int64_t kStaleStyleStoreSeconds = 2'592'000;

  struct Config {
    // Null when there is no cache directory: no disk caches then.
    std::shared_ptr<KRVCacheStorageDescriptor> cacheStorageDescriptor;
    std::shared_ptr<KRVStyleTableService> styleTableService;
    std::shared_ptr<KRVTimingClock> timingClock;
    std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache;
    // The client parameters' tile type expirations (null: tiles do not expire).
    std::function<std::shared_ptr<const KRVTileTypeExpirations>()> tileTypeExpirations;
    bool allowsCellularAccess = true;
    KRVTileServiceFactory factory;
  };
  struct DiskLimits {
    uint64_t maxCount = 0;
    uint64_t maxSize = 0;  // 0: no limit
  };

  // Starts the base type's service, removes stale style stores and obtains the unstyled styled
  // service, which stays for the registry's life.
  static std::shared_ptr<KRVVectorTileServices> create(Config config);
  explicit KRVVectorTileServices(Passkey, Config config);

  std::shared_ptr<KRVTileService> tileServiceForTileType(
      const std::shared_ptr<KRVTileType>& tileType) override;
  uint64_t cacheSpaceAvailable() const override;
  std::shared_ptr<KRVTimingClock> timingClock() const override { return config_.timingClock; }
  // Every started service's caches, and once the shared store's tiles of types no service here
  // keeps on disk. Styled services are left alone.
  void deleteTileCaches() override;

  // The caches of one service through the factory (the styled view deletes its own service's).
  void deleteTileCachesOfService(KRVTileService& service);

  std::shared_ptr<KRVTileService> styledTileServiceForMapStyle(
      const std::optional<std::string>& mapStyle);
  void retireStyledTileServiceForStyle(const std::optional<std::string>& mapStyle);
  // Users of a style's styled service; 0 when none is active.
  int32_t styledTileServiceUseCount(const std::optional<std::string>& mapStyle) const;

  bool allowsCellularAccess() const { return config_.allowsCellularAccess; }
  void setAllowsCellularAccess(bool allows);

  static uint32_t memCacheSizeForTileType(const std::shared_ptr<KRVTileType>& tileType);
  // nullopt: the type keeps no tiles on disk. The base type's byte limit is computed from the
  // free space on first use and kept.
  std::optional<DiskLimits> diskLimitsForTileType(const std::shared_ptr<KRVTileType>& tileType);
  // A started disk cache for the type, or null (with a report and a notification when there is
  // no store).
  std::shared_ptr<KRVPersistentTileDataCache> configuredTileDataCacheForTileType(
      const std::shared_ptr<KRVTileType>& tileType);

  void clearStaleStyleCaches();
  // Removes the store directory when none of its files changed within thirty days.
  static void clearStaleStyleCache(const std::string& directory);

 private:
  std::shared_ptr<KRVTileService> startTileServiceForTileType(
      const std::shared_ptr<KRVTileType>& tileType);
  uint32_t flagsForTileType(const KRVTileType& tileType) const;
  // Completes the settings with what every service shares and has the factory make the service.
  std::shared_ptr<KRVTileService> makeService(KRVTileServiceSettings& settings);
  int64_t expirationPeriodMS(const std::shared_ptr<KRVTileType>& tileType) const;
  void noCacheStorage();

  Config config_;
  std::map<std::shared_ptr<KRVTileType>, std::shared_ptr<KRVTileService>> tileServices_;
  std::shared_ptr<KRVPersistentTileDataCache> firstDiskCache_;
  std::set<int32_t> tileDataCacheTypes_;
  uint64_t maxTileDataCacheSizeVectorBase_ = 0;
  std::map<uint64_t, std::shared_ptr<KRVTileService>> activeStyledTileServices_;
  std::map<uint64_t, int32_t> activeStyledTileServiceCount_;
};

// The registry as a map view with a map style sees it: the styled service of its style for the
// base tile type, the registry's services for the others. Releasing it retires its style.
class KRVStyledVectorTileServices : public KRVTileServiceRegistry {
 public:
  KRVStyledVectorTileServices(std::shared_ptr<KRVVectorTileServices> registry,
                              std::optional<std::string> mapStyle);
  ~KRVStyledVectorTileServices() override;
  KRVStyledVectorTileServices(const KRVStyledVectorTileServices&) = delete;
  KRVStyledVectorTileServices& operator=(const KRVStyledVectorTileServices&) = delete;

  std::shared_ptr<KRVTileService> tileServiceForTileType(
      const std::shared_ptr<KRVTileType>& tileType) override;
  uint64_t cacheSpaceAvailable() const override;
  std::shared_ptr<KRVTimingClock> timingClock() const override { return registry_->timingClock(); }
  // The styled service's caches, then the registry's.
  void deleteTileCaches() override;

 private:
  const std::shared_ptr<KRVVectorTileServices> registry_;
  const std::optional<std::string> mapStyle_;
  std::shared_ptr<KRVTileService> styledVectorMapService_;
};
