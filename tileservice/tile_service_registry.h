#pragma once

#include <cstdint>
#include <memory>

class KRVTileService;
class KRVTileType;
class KRVTimingClock;

// Where map views get their tile services: the registry of the service graph, or the styled view
// of it that a map view with a map style wraps around it.
class KRVTileServiceRegistry {
 public:
  virtual ~KRVTileServiceRegistry() = default;
  // Null for tile types that have no service.
  virtual std::shared_ptr<KRVTileService> tileServiceForTileType(
      const std::shared_ptr<KRVTileType>& tileType) = 0;
  // The system has no personalised tile services: always null.
  virtual std::shared_ptr<KRVTileService> personalizedTileServiceForTileType(
      const std::shared_ptr<KRVTileType>&) {
    return nullptr;
  }
  // The clock of the registry's services, lent to the services made beside them (those of
  // application tile layers); null when the registry keeps none.
  virtual std::shared_ptr<KRVTimingClock> timingClock() const { return nullptr; }
  // Free bytes on the file system of the tile caches.
  virtual uint64_t cacheSpaceAvailable() const = 0;
  virtual void deleteTileCaches() = 0;
};
