#pragma once

#include <memory>
#include <optional>
#include <string>

#include "services/graph_tile_layer.h"
#include "services/krv_version.h"

class KRVCacheStorageDescriptor;
class KRVExternalCache;
class KRVExternalCacheAdapter;
class KRVServices;
class KRVStyleTableService;
class KRVVectorTileServices;

// The service graph's tile layer: it loads the tile cipher's key, opens the cache directory
// (the main bundle identifier followed by ".KRVCacheStorage", in Caches) with its stores
// "Tiles", "Objects" and "Kerbline", and makes the style table service, the adapter of the
// application's cache and the tile service registry. Built by the graph on the main thread.
class KRVGraphTileServices : public KRVGraphTileLayer {
  struct Passkey {};

 public:
  static constexpr const char kCacheDirectorySuffix[] = ".KRVCacheStorage";
  static constexpr const char kTilesStoreName[] = "Tiles";
  static constexpr const char kObjectsStoreName[] = "Objects";
  static constexpr const char kKerblineStoreName[] = "Kerbline";
  // A store's files are deleted on the first run at or past its boundary after a run before it.
  static constexpr const char kTilesBoundaryVersion[] = "3.0.0.0";
  static constexpr const char kObjectsBoundaryVersion[] = "2.0.0.0";
  static constexpr const char kKerblineBoundaryVersion[] = "2.0.0.0";

  // Lets every graph built from now on make its tile layer here (any thread).
  static void registerWithServices();
  // The graph's tile layer (made now when the graph was built without one); null when none is
  // registered. Main thread.
  static std::shared_ptr<KRVGraphTileServices> forGraph(KRVServices& graph);
  // The application's cache, read by the graphs built afterwards. Raises "KRVServicesException"
  // while a graph lives and changes nothing then. Main thread.
  static void provideExternalCache(std::shared_ptr<KRVExternalCache> externalCache);

  static std::shared_ptr<KRVGraphTileServices> create(const KRVGraphTileLayerContext& context);
  KRVGraphTileServices(Passkey, const KRVGraphTileLayerContext& context);

  // A store descriptor in the directory, its files deleted first when the update from the prior
  // core version crossed the boundary version.
  static std::shared_ptr<KRVCacheStorageDescriptor> cacheStorageDescriptorForName(
      const std::string& name, const std::string& boundaryVersion,
      const std::string& cachesDirectory, const std::optional<KRVVersion>& priorCoreVersion);

  std::shared_ptr<KRVObjectDataCache> objectCache(int32_t objectType) override;
  std::shared_ptr<KRVOfflineResourceLoader> offlineResourceLoader() override;
  void removeObsoleteStores() override;
  void setAllowsCellularAccess(bool allows) override;
  void deleteTileCaches() override;
  void checkReadyForOffline() override;

  // Null when the cache directory could not be made.
  const std::shared_ptr<KRVCacheStorageDescriptor>& tilesStorageDescriptor() const {
    return tilesDescriptor_;
  }
  const std::shared_ptr<KRVCacheStorageDescriptor>& objectsStorageDescriptor() const {
    return objectsDescriptor_;
  }
  const std::shared_ptr<KRVCacheStorageDescriptor>& kerblineStorageDescriptor() const override {
    return kerblineDescriptor_;
  }
  const std::shared_ptr<KRVStyleTableService>& styleTableService() const {
    return styleTableService_;
  }
  // Null without an application cache.
  const std::shared_ptr<KRVExternalCacheAdapter>& externalCacheAdapter() const {
    return externalCacheAdapter_;
  }
  const std::shared_ptr<KRVVectorTileServices>& tileServiceRegistry() const { return registry_; }

 private:
  std::shared_ptr<KRVAPIClientParameters> clientParameters_;
  std::shared_ptr<KRVCacheStorageDescriptor> tilesDescriptor_;
  std::shared_ptr<KRVCacheStorageDescriptor> objectsDescriptor_;
  std::shared_ptr<KRVCacheStorageDescriptor> kerblineDescriptor_;
  std::shared_ptr<KRVStyleTableService> styleTableService_;
  std::shared_ptr<KRVExternalCacheAdapter> externalCacheAdapter_;
  std::shared_ptr<KRVVectorTileServices> registry_;
};
