#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "services/krv_version.h"

class KRVAPIClientParameters;
class KRVBRAIDConnection;
class KRVCacheStorageDescriptor;
class KRVObjectDataCache;
class KRVOfflineResourceLoader;
class KRVTimingClock;

// What the graph hands its tile layer when it builds it.
struct KRVGraphTileLayerContext {
  std::shared_ptr<KRVBRAIDConnection> connection;
  std::shared_ptr<KRVAPIClientParameters> clientParameters;
  std::shared_ptr<KRVTimingClock> timingClock;
  // The core version the previous run recorded; none on a first run. Stores whose boundary
  // version the update crossed are wiped.
  std::optional<KRVVersion> priorCoreVersion;
  bool allowsCellularAccess = true;
};

// The tile layer of the service graph: the tile cipher's key, the cache stores ("Tiles",
// "Objects", "Kerbline"), the style table service, the adapter of the application's cache and
// the tile service registry. The tile services send through the connection, so they rank above
// the services: the graph holds them through this interface, and the tile services register the
// maker before a graph user asks for the graph.
class KRVGraphTileLayer {
 public:
  virtual ~KRVGraphTileLayer() = default;

  // The panorama store "Kerbline" of the cache directory (wiped when crossing its boundary
  // version); null without a cache directory.
  virtual const std::shared_ptr<KRVCacheStorageDescriptor>& kerblineStorageDescriptor() const = 0;
  // An object cache of the given type in the "Objects" store; null without a cache directory.
  virtual std::shared_ptr<KRVObjectDataCache> objectCache(int32_t objectType) = 0;
  // The application's cache as a source of server resource images; null without one.
  virtual std::shared_ptr<KRVOfflineResourceLoader> offlineResourceLoader() = 0;
  // Deletes the panorama store an older release kept directly in Application Support.
  virtual void removeObsoleteStores() = 0;
  virtual void setAllowsCellularAccess(bool allows) = 0;
  // Every tile cache of the registry, on disk and in memory.
  virtual void deleteTileCaches() = 0;
  // Tells the application's cache, once per process, that offline use can start once the
  // client parameters carry epoch resources.
  virtual void checkReadyForOffline() = 0;
};

using KRVGraphTileLayerMaker =
    std::function<std::shared_ptr<KRVGraphTileLayer>(const KRVGraphTileLayerContext&)>;
