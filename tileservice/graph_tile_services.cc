/*
 * Builds each service graph's tile layer, along with process-wide state that every graph shares.
 * registerWithServices installs a maker with the graph, and the maker calls create. The
 * constructor loads the cipher key and makes the caches directory with its three version-checked
 * stores. It then makes the style table service and, when a cache was provided, an adapter over
 * the application's cache. Last comes the vector tile service registry, configured from all of
 * these. The provided cache and the once-per-process offline flag live at file level, so
 * provideExternalCache must run before a graph exists for that graph to see it.
 */
#include "tileservice/graph_tile_services.h"

#include <atomic>
#include <mutex>

#include "base/file_utils.h"
#include "base/internal_report.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"
#include "proto/messages/paint_parameters.pb.h"
#include "services/braid_connection.h"
#include "services/core_client_parameters.h"
#include "services/sdk_identity.h"
#include "services/server_resource_manager.h"
#include "services/services.h"
#include "tileservice/braid_tile_service_factory.h"
#include "tileservice/cache_storage_descriptor.h"
#include "tileservice/core_client_parameters_style_source.h"
#include "tileservice/external_cache_adapter.h"
#include "tileservice/external_cache_style_table_loader.h"
#include "tileservice/persistent_object_data_cache.h"
#include "tileservice/style_table_service.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"
#include "tileservice/vector_tile_services.h"

namespace {

// Type name of the exception that provideExternalCache raises while a graph is active.
constexpr char kServicesException[] = "KRVServicesException";
// Name passed with every object cache that objectCache makes, so all of them share it.
constexpr char kServerResourceCacheName[] = "ResourceDiskCache";

// Class level, main thread: the application's cache for the graphs built from now on.
std::shared_ptr<KRVExternalCache>& ProvidedExternalCache() {
  // Function-local static, built on first call. It stays null until provideExternalCache stores a
  // cache, and each later constructor reads whatever is there at that moment.
  static std::shared_ptr<KRVExternalCache> cache;
  return cache;
}

// The application's cache hears at most once per process that it may go offline.
std::atomic<bool> offlineNoticeGiven{false};

// The application's cache as the server resources' source of images.
class ExternalCacheResourceLoader : public KRVOfflineResourceLoader {
 public:
  // offlineResourceLoader makes a new one of these on each call, and all of them share the same
  // adapter.
  explicit ExternalCacheResourceLoader(std::shared_ptr<KRVExternalCacheAdapter> adapter)
      : adapter_(std::move(adapter)) {}
  std::shared_ptr<const platform::Image> imageForStringURL(const std::string& URLString,
                                                           bool isImageLayer) override {
    return adapter_->imageForStringURL(URLString, isImageLayer);
  }

 private:
  const std::shared_ptr<KRVExternalCacheAdapter> adapter_;
};

}  // namespace

// Installs a captureless maker that forwards the graph's context to create. Calling this again
// replaces the maker with an equivalent one.
void KRVGraphTileServices::registerWithServices() {
  KRVServices::setTileLayerMaker(
      [](const KRVGraphTileLayerContext& context) -> std::shared_ptr<KRVGraphTileLayer> {
        return create(context);
      });
}

// The static cast is unchecked, so it is only correct while the maker registered above is the one
// in use. A null tileLayer() gives null.
std::shared_ptr<KRVGraphTileServices> KRVGraphTileServices::forGraph(KRVServices& graph) {
  // Every tile layer of a graph is made by the maker registered above.
  return std::static_pointer_cast<KRVGraphTileServices>(graph.tileLayer());
}

// Throws before assigning, so a rejected call leaves the earlier cache in place. The new value
// reaches only graphs built afterwards, because each constructor reads it once.
void KRVGraphTileServices::provideExternalCache(std::shared_ptr<KRVExternalCache> externalCache) {
  if (KRVServices::sharedServicesIfActive()) {
    throw platform::Exception(kServicesException,
                              KRVMapsSDKName() + " cannot enable external cache once service is "
                                                 "running");
  }
  ProvidedExternalCache() = std::move(externalCache);
}

// Passkey is private, so only members can name it. That makes create the public way in while
// make_shared still has a public constructor to call.
std::shared_ptr<KRVGraphTileServices> KRVGraphTileServices::create(
    const KRVGraphTileLayerContext& context) {
  return std::make_shared<KRVGraphTileServices>(Passkey{}, context);
}

std::shared_ptr<KRVCacheStorageDescriptor> KRVGraphTileServices::cacheStorageDescriptorForName(
    const std::string& name, const std::string& boundaryVersion,
    const std::string& cachesDirectory, const std::optional<KRVVersion>& priorCoreVersion) {
  auto descriptor = std::make_shared<KRVCacheStorageDescriptor>(name, std::nullopt,
                                                                cachesDirectory);
  const KRVVersion current = KRVVersion::versionWithString(KRVCoreSDKVersion());
  if (current.didCrossBoundaryVersion(KRVVersion::versionWithString(boundaryVersion),
                                      priorCoreVersion)) {
    descriptor->deleteStoreFiles();
  }
  return descriptor;
}

// Order matters here. The stores must exist before the style table service takes
// objectsDescriptor_. The adapter must exist before the style loader and the registry config. The
// registry comes last because its config reads all of them.
KRVGraphTileServices::KRVGraphTileServices(Passkey, const KRVGraphTileLayerContext& context)
    : clientParameters_(context.clientParameters) {
  // 24. The tile cipher's key.
  krvcore::cachestorage::KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
  // 25. The cache directory; without it (a read-only or missing data folder) the caches work
  // from memory and every map draws from the network. Said once, so that a host can tell why
  // nothing is kept.
  const std::string directoryName =
      platform::Bundle::mainBundle()->bundleIdentifier().value_or("") + kCacheDirectorySuffix;
  // Filled in by KRVCreateDirectoryInDirectory when it fails, and used only for the log text.
  std::optional<platform::Error> directoryError;
  std::optional<std::string> cachesDirectory = KRVCreateDirectoryInDirectory(
      platform::Directories::Kind::Caches, directoryName.c_str(), &directoryError);
  // On failure all three descriptors stay null, which objectCache, the style table service and the
  // registry config then receive as no disk store.
  if (!cachesDirectory) {
    KRVCLog(
        "The cache directory %s cannot be made%s%s: maps are drawn from the network and no tile "
        "or style is kept on disk",
        directoryName.c_str(), directoryError ? " -- " : "",
        directoryError ? directoryError->description().c_str() : "");
  }
  // 26. The stores.
  if (cachesDirectory) {
    // Every store is checked against the same prior version, each with its own boundary.
    const auto& prior = context.priorCoreVersion;
    tilesDescriptor_ = cacheStorageDescriptorForName(kTilesStoreName, kTilesBoundaryVersion,
                                                     *cachesDirectory, prior);
    objectsDescriptor_ = cacheStorageDescriptorForName(kObjectsStoreName, kObjectsBoundaryVersion,
                                                       *cachesDirectory, prior);
    kerblineDescriptor_ = cacheStorageDescriptorForName(
        kKerblineStoreName, kKerblineBoundaryVersion, *cachesDirectory, prior);
  }
  // 27. The style table service of the map styles the graph loads.
  styleTableService_ = KRVStyleTableService::create(
      context.connection,
      std::make_shared<KRVCoreClientParametersStyleSource>(context.clientParameters),
      objectsDescriptor_, KRVStyleTableService::defaultMapStyles());
  // 28. The application's cache, read only.
  if (ProvidedExternalCache()) {
    // One adapter is shared by the style table loader, the registry's offline tile data cache and
    // every loader that offlineResourceLoader makes.
    externalCacheAdapter_ = std::make_shared<KRVExternalCacheAdapter>(ProvidedExternalCache());
    // KRVStyleTableService::create may return null. In that case the application's cache still
    // feeds tiles and images, but not style tables.
    if (styleTableService_) {
      styleTableService_->setResourceLoader(
          std::make_shared<KRVExternalCacheStyleTableLoader>(externalCacheAdapter_));
    }
  }
  // 29. The tile service registry.
  KRVVectorTileServices::Config config;
  // Null when the caches directory could not be made.
  config.cacheStorageDescriptor = tilesDescriptor_;
  config.styleTableService = styleTableService_;
  config.timingClock = context.timingClock;
  config.offlineTileDataCache = externalCacheAdapter_;
  // Captures the parameters pointer by value and asks it on each call, so the registry gets the
  // expirations current at call time. With no parameters it yields null.
  config.tileTypeExpirations = [parameters = context.clientParameters] {
    return parameters ? parameters->tileTypeExpirations() : nullptr;
  };
  config.allowsCellularAccess = context.allowsCellularAccess;
  config.factory = KRVBRAIDTileServiceFactory(context.connection, context.timingClock,
                                              context.clientParameters);
  registry_ = KRVVectorTileServices::create(std::move(config));
  // The graph asked before the application's cache existed in it.
  checkReadyForOffline();
}

// Makes a new persistent cache for the given object type on each call, all over the Objects store.
// Returns null when there is no caches directory.
std::shared_ptr<KRVObjectDataCache> KRVGraphTileServices::objectCache(int32_t objectType) {
  if (!objectsDescriptor_) return nullptr;
  return KRVPersistentObjectDataCache::create(objectsDescriptor_, objectType,
                                              platform::DispatchQueue::global(),
                                              kServerResourceCacheName);
}

// Null when no application cache was provided, so callers must handle its absence.
std::shared_ptr<KRVOfflineResourceLoader> KRVGraphTileServices::offlineResourceLoader() {
  if (!externalCacheAdapter_) return nullptr;
  return std::make_shared<ExternalCacheResourceLoader>(externalCacheAdapter_);
}

// Uses a throwaway descriptor in Application Support, not kerblineDescriptor_, which lives in the
// caches directory. Does nothing when that support directory cannot be found.
void KRVGraphTileServices::removeObsoleteStores() {
  // 33. Older releases kept their panorama store directly in Application Support.
  std::optional<std::string> support = KRVDirectoryURL(platform::Directories::Kind::ApplicationSupport);
  if (!support) return;
  KRVCacheStorageDescriptor(kKerblineStoreName, std::nullopt, *support).deleteStoreFiles();
}

void KRVGraphTileServices::setAllowsCellularAccess(bool allows) {
  // Forwarded to the registry, which applies it to the tile services it holds.
  registry_->setAllowsCellularAccess(allows);
}

void KRVGraphTileServices::deleteTileCaches() { registry_->deleteTileCaches(); }

// The flag is swapped only after both checks pass, so a graph whose parameters lack epoch
// resources does not use up the process's single notice. The first passing call gets false from
// exchange and notifies; every later call returns early.
void KRVGraphTileServices::checkReadyForOffline() {
  if (!externalCacheAdapter_ || !clientParameters_) return;
  auto paint = clientParameters_->paintParameters();
  if (!paint || !paint->hasEpochResources()) return;
  if (offlineNoticeGiven.exchange(true)) return;
  externalCacheAdapter_->externalCache()->canNowGoOffline();
}
