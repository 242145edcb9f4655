/*
 * A registry that creates tile services on demand, one per tile type and one per map style, and
 * keeps them for reuse. Each service is built from settings filled here, such as the memory cache
 * size, a disk cache with per-type limits and expiry, flags and cellular access, through factory
 * callbacks in the config. Styled services are counted by style fingerprint:
 * KRVStyledVectorTileServices takes one on construction and gives it back on destruction. It
 * routes the base tile type to that styled service and every other type to the registry. Old
 * styled disk stores are removed at creation.
 */
#include "tileservice/vector_tile_services.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/device_utils.h"
#include "base/display_info.h"
#include "base/fingerprint.h"
#include "base/internal_report.h"
#include "platform/foundation/notification_center.h"
#include "tiles/tile_service.h"
#include "tiles/tile_type.h"
#include "tiles/tile_type_expirations.h"
#include "tileservice/cache_storage_descriptor.h"
#include "tileservice/persistent_tile_data_cache.h"

namespace fs = std::filesystem;

namespace {

// Data types the SDK never serves.
bool IsUnservedDataType(int32_t dataType) {
  // These data types are rejected wherever a size, a disk limit or a service is chosen, and the
  // rejection is reported.
  return dataType == 1 || dataType == 2 || dataType == 4 || dataType == 6;
}

void ReportUnserved(const KRVTileType& tileType) {
  KRV_REPORT_ERROR_INTERNAL("Shouldn't be using %s in the SDK", tileType.stringValue().c_str());
}

}  // namespace

std::shared_ptr<KRVVectorTileServices> KRVVectorTileServices::create(Config config) {
  auto registry = std::make_shared<KRVVectorTileServices>(Passkey{}, std::move(config));
  // The base service is started first. If it has a disk cache, that cache becomes firstDiskCache_,
  // which deleteTileCaches later uses for the shared store.
  registry->tileServiceForTileType(KRVTileTypeBase());
  // Stale stores are cleared before this registry opens any styled store of its own.
  registry->clearStaleStyleCaches();
  // The registry itself holds the first count for the unstyled style. A view's take and return on
  // it therefore leave it at 1 or more, and the service is never erased.
  registry->styledTileServiceForMapStyle(std::nullopt);
  return registry;
}

KRVVectorTileServices::KRVVectorTileServices(Passkey, Config config) : config_(std::move(config)) {}

uint32_t KRVVectorTileServices::memCacheSizeForTileType(
    const std::shared_ptr<KRVTileType>& tileType) {
  int32_t dataType = tileType->dataType();
  if (IsUnservedDataType(dataType)) {
    ReportUnserved(*tileType);
    return 0;
  }
  // Example: a type with data type 3 and indoor features gets 128 on the iPad idiom and 32
  // elsewhere. Other types get 32 if storable and 96 if not.
  if (dataType == 3 && tileType->includesIndoorFeatures()) return KRVIsiPadIdiom() ? 128 : 32;
  return tileType->isStorable() ? 32 : 96;
}

std::optional<KRVVectorTileServices::DiskLimits> KRVVectorTileServices::diskLimitsForTileType(
    const std::shared_ptr<KRVTileType>& tileType) {
  if (!tileType->isStorable()) return std::nullopt;
  // Tile types are compared as shared_ptr, that is by object identity, not by value.
  if (tileType == KRVTileTypeLabelsOnly()) return DiskLimits{kLabelsOnlyMaxTiles, 0};
  if (tileType == KRVTileTypeBase()) {
    // The size is worked out on the first call and reused while it is nonzero.
    if (maxTileDataCacheSizeVectorBase_ == 0) {
      uint64_t freeSpace = config_.cacheStorageDescriptor
                               ? config_.cacheStorageDescriptor->fileSystemFreeSpace()
                               : 0;
      // Example: with no descriptor the free space is 0, so a tenth is 0 and the clamp gives
      // kBaseMinBytes. std::clamp requires kBaseMinBytes to be no greater than kBaseMaxBytes.
      auto tenth = static_cast<uint64_t>(static_cast<double>(freeSpace) * 0.1);
      maxTileDataCacheSizeVectorBase_ = std::clamp(tenth, kBaseMinBytes, kBaseMaxBytes);
    }
    return DiskLimits{kBaseMaxTiles, maxTileDataCacheSizeVectorBase_};
  }
  switch (tileType->dataType()) {
    case 0:
      return DiskLimits{kImageMaxTiles, 0};
    case 3:
    case 5:
      return DiskLimits{kVectorMaxTiles, 0};
    default:
      ReportUnserved(*tileType);
      return std::nullopt;
  }
}

void KRVVectorTileServices::noCacheStorage() {
  KRV_REPORT_ERROR_INTERNAL("Failed to initialize tile cache storage, can't use disk caching.");
  // The registry is the sender, so observers can filter the notification by this registry.
  platform::NotificationCenter::defaultCenter()->post(kKRVVectorTileServicesCacheIsNilNotification,
                                                      shared_from_this());
}

int64_t KRVVectorTileServices::expirationPeriodMS(
    const std::shared_ptr<KRVTileType>& tileType) const {
  auto expirations = config_.tileTypeExpirations ? config_.tileTypeExpirations() : nullptr;
  // A missing expirations function, or one that returns null, gives the no-expiry table.
  if (!expirations) expirations = KRVTileTypeExpirations::expirationsWithNoExpiry();
  return expirations->expirationPeriodMSForTileType(tileType);
}

std::shared_ptr<KRVPersistentTileDataCache>
KRVVectorTileServices::configuredTileDataCacheForTileType(
    const std::shared_ptr<KRVTileType>& tileType) {
  if (!config_.cacheStorageDescriptor) {
    // Without a storage descriptor every call reports and notifies again, and the service runs
    // without a disk cache.
    noCacheStorage();
    return nullptr;
  }
  std::optional<DiskLimits> limits = diskLimitsForTileType(tileType);
  // No limits, or a tile count of 0, means the service gets no disk cache.
  if (!limits || limits->maxCount == 0) return nullptr;
  auto cache = KRVPersistentTileDataCache::create(
      config_.cacheStorageDescriptor, static_cast<int32_t>(tileType->tileFlags()), limits->maxCount,
      limits->maxSize, config_.timingClock);
  if (!cache) return nullptr;
  cache->setExpirationPeriodMS(expirationPeriodMS(tileType));
  // Start-up runs with no completion handler, so the service is handed a cache that may still be
  // starting.
  cache->startWithCompletionHandler(nullptr);
  // The recorded types are the ones deleteTileCaches keeps when it clears the shared store.
  tileDataCacheTypes_.insert(static_cast<int32_t>(tileType->tileFlags()));
  return cache;
}

uint32_t KRVVectorTileServices::flagsForTileType(const KRVTileType& tileType) const {
  return (KRVNeedFullCopyrights() ? 4u : 0u) | (tileType.usesDeviceDensity() ? 0u : 8u);
}

std::shared_ptr<KRVTileService> KRVVectorTileServices::makeService(KRVTileServiceSettings& settings) {
  settings.flags = flagsForTileType(*settings.tileType);
  settings.styleTableService = config_.styleTableService;
  settings.allowsCellularAccess = config_.allowsCellularAccess;
  // Without a makeService callback no service can be built, and every lookup yields null.
  auto service = config_.factory.makeService ? config_.factory.makeService(settings) : nullptr;
  if (service && config_.factory.setAllowsCellularAccess) {
    // Cellular access is set on the service both through its settings and again through the
    // factory callback when one is present.
    config_.factory.setAllowsCellularAccess(*service, config_.allowsCellularAccess);
  }
  return service;
}

std::shared_ptr<KRVTileService> KRVVectorTileServices::tileServiceForTileType(
    const std::shared_ptr<KRVTileType>& tileType) {
  if (!tileType) return nullptr;
  auto found = tileServices_.find(tileType);
  if (found != tileServices_.end()) return found->second;
  // Failed starts are not stored, so each later lookup tries again, disk cache creation included.
  return startTileServiceForTileType(tileType);
}

std::shared_ptr<KRVTileService> KRVVectorTileServices::startTileServiceForTileType(
    const std::shared_ptr<KRVTileType>& tileType) {
  int32_t dataType = tileType->dataType();
  // Only data types 0, 3 and 7 get a service. Other types not in the unserved list return null
  // without a report.
  if (dataType != 0 && dataType != 3 && dataType != 7) {
    if (IsUnservedDataType(dataType)) ReportUnserved(*tileType);
    return nullptr;
  }
  KRVTileServiceSettings settings;
  settings.tileType = tileType;
  settings.textSize = krvcore::system::DisplayInfo::MapTileRequestTextSize();
  settings.memCacheSize = memCacheSizeForTileType(tileType);
  settings.diskCache = configuredTileDataCacheForTileType(tileType);
  // Only the base type is given the offline cache.
  if (tileType == KRVTileTypeBase()) settings.offlineCache = config_.offlineTileDataCache;
  auto service = makeService(settings);
  if (!service) return nullptr;
  tileServices_[tileType] = service;
  // Only the first disk cache made is remembered. Caches of later types do not replace it.
  if (settings.diskCache && !firstDiskCache_) firstDiskCache_ = settings.diskCache;
  return service;
}

uint64_t KRVVectorTileServices::cacheSpaceAvailable() const {
  return config_.cacheStorageDescriptor ? config_.cacheStorageDescriptor->fileSystemFreeSpace() : 0;
}

void KRVVectorTileServices::deleteTileCachesOfService(KRVTileService& service) {
  if (config_.factory.deleteTileCaches) config_.factory.deleteTileCaches(service);
}

void KRVVectorTileServices::deleteTileCaches() {
  // Each service's own caches are deleted through the factory first, then the shared store is
  // cleared once.
  for (auto& [type, service] : tileServices_) deleteTileCachesOfService(*service);
  // Tiles of types no service here keeps on disk leave the shared store once.
  if (firstDiskCache_)
    firstDiskCache_->deleteTileDataCachesExceptTypes(tileDataCacheTypes_, nullptr);
}

std::shared_ptr<KRVTileService> KRVVectorTileServices::styledTileServiceForMapStyle(
    const std::optional<std::string>& mapStyle) {
  // A missing style and an empty style share one fingerprint, so they share one service and one
  // count.
  uint64_t fingerprint = FingerprintForStyle(mapStyle.value_or(""));
  auto active = activeStyledTileServices_.find(fingerprint);
  if (active != activeStyledTileServices_.end()) {
    // Each further request for an active style adds one use, which a retire call must give back.
    ++activeStyledTileServiceCount_[fingerprint];
    return active->second;
  }
  auto base = KRVTileTypeBase();
  KRVTileServiceSettings settings;
  settings.tileType = base;
  settings.styled = true;
  settings.mapStyle = mapStyle;
  settings.memCacheSize = memCacheSizeForTileType(base);
  settings.textSize = krvcore::system::DisplayInfo::MapTileRequestTextSize();
  if (config_.cacheStorageDescriptor) {
    // Each style gets its own store, named after the style, in the same storage directory and
    // under the same model name.
    auto descriptor = std::make_shared<KRVCacheStorageDescriptor>(
        StyledMapStoreName(mapStyle.value_or("")), config_.cacheStorageDescriptor->modelName(),
        config_.cacheStorageDescriptor->storageDirectory());
    settings.diskCache =
        KRVPersistentTileDataCache::create(descriptor, static_cast<int32_t>(base->tileFlags()),
                                           kStyledMaxTiles, 0, config_.timingClock);
    if (settings.diskCache) {
      settings.diskCache->setExpirationPeriodMS(expirationPeriodMS(base));
      settings.diskCache->startWithCompletionHandler(nullptr);
    }
  }
  // Only the unstyled service reads from the offline cache.
  if (!mapStyle) settings.offlineCache = config_.offlineTileDataCache;
  auto service = makeService(settings);
  // A failed build records neither a service nor a count.
  if (!service) return nullptr;
  activeStyledTileServices_[fingerprint] = service;
  activeStyledTileServiceCount_[fingerprint] = 1;
  return service;
}

void KRVVectorTileServices::retireStyledTileServiceForStyle(
    const std::optional<std::string>& mapStyle) {
  uint64_t fingerprint = FingerprintForStyle(mapStyle.value_or(""));
  // Example: a count of 2 drops to 1 and the service stays. A count of 1 drops to 0 and both
  // entries are erased. An unknown fingerprint is created at 0, drops to -1 and is erased again.
  if (--activeStyledTileServiceCount_[fingerprint] < 1) {
    activeStyledTileServiceCount_.erase(fingerprint);
    // Erasing only drops the registry's reference. Holders keep the service alive until they
    // release it.
    activeStyledTileServices_.erase(fingerprint);
  }
}

int32_t KRVVectorTileServices::styledTileServiceUseCount(
    const std::optional<std::string>& mapStyle) const {
  auto found = activeStyledTileServiceCount_.find(FingerprintForStyle(mapStyle.value_or("")));
  // A style with no active service reports 0.
  return found == activeStyledTileServiceCount_.end() ? 0 : found->second;
}

void KRVVectorTileServices::setAllowsCellularAccess(bool allows) {
  // The value is stored first, so services made later get it through makeService even without the
  // callback.
  config_.allowsCellularAccess = allows;
  if (!config_.factory.setAllowsCellularAccess) return;
  for (auto& [type, service] : tileServices_)
    config_.factory.setAllowsCellularAccess(*service, allows);
  for (auto& [fingerprint, service] : activeStyledTileServices_) {
    config_.factory.setAllowsCellularAccess(*service, allows);
  }
}

void KRVVectorTileServices::clearStaleStyleCaches() {
  if (!config_.cacheStorageDescriptor) return;
  const std::string& parent = config_.cacheStorageDescriptor->storageDirectory();
  std::optional<std::string> prefix =
      KRVCacheStorageDescriptor::persistentStoreDirectoryWithName("StyledMap", parent);
  if (!prefix) return;
  // The trailing slash is trimmed so the prefix also matches the sibling directories that share
  // its name as a prefix.
  if (!prefix->empty() && prefix->back() == '/') prefix->pop_back();
  std::error_code error;
  std::vector<std::string> stores;
  // With an error_code, a directory that cannot be opened yields no entries instead of throwing.
  for (const auto& entry : fs::directory_iterator(parent, error)) {
    std::string path = entry.path().lexically_normal().string();
    if (path.starts_with(fs::path(*prefix).lexically_normal().string())) stores.push_back(path);
  }
  // Paths are collected first, so no directory is removed while the iterator is still walking the
  // parent.
  for (const std::string& store : stores) clearStaleStyleCache(store);
}

void KRVVectorTileServices::clearStaleStyleCache(const std::string& directory) {
  std::error_code error;
  std::optional<fs::file_time_type> latest;
  for (auto it = fs::recursive_directory_iterator(directory, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Only regular files count. Directories and entries whose type cannot be read are skipped.
    if (!it->is_regular_file(error)) continue;
    fs::file_time_type modified = it->last_write_time(error);
    if (error) {
      // A file whose modification time cannot be read is skipped, and the error is cleared so the
      // walk goes on.
      error.clear();
      continue;
    }
    if (!latest || modified > *latest) latest = modified;
  }
  auto cutoff = fs::file_time_type::clock::now() - std::chrono::seconds(kStaleStyleStoreSeconds);
  // A store is kept only if its newest file is no older than kStaleStyleStoreSeconds. A store with
  // no readable files has no latest time and is removed.
  if (latest && *latest >= cutoff) return;
  fs::remove_all(directory, error);
}

KRVStyledVectorTileServices::KRVStyledVectorTileServices(
    std::shared_ptr<KRVVectorTileServices> registry, std::optional<std::string> mapStyle)
    : registry_(std::move(registry)), mapStyle_(std::move(mapStyle)) {
  // The service may be null when the factory fails. The destructor still gives back a use for this
  // style.
  styledVectorMapService_ = registry_->styledTileServiceForMapStyle(mapStyle_);
}

KRVStyledVectorTileServices::~KRVStyledVectorTileServices() {
  registry_->retireStyledTileServiceForStyle(mapStyle_);
}

std::shared_ptr<KRVTileService> KRVStyledVectorTileServices::tileServiceForTileType(
    const std::shared_ptr<KRVTileType>& tileType) {
  // Only the base tile type, compared by identity, goes to the styled service. Every other type is
  // served by the registry.
  if (tileType == KRVTileTypeBase()) return styledVectorMapService_;
  return registry_->tileServiceForTileType(tileType);
}

uint64_t KRVStyledVectorTileServices::cacheSpaceAvailable() const {
  return registry_->cacheSpaceAvailable();
}

void KRVStyledVectorTileServices::deleteTileCaches() {
  // The styled service's caches go first, then the registry's.
  if (styledVectorMapService_) registry_->deleteTileCachesOfService(*styledVectorMapService_);
  registry_->deleteTileCaches();
}
