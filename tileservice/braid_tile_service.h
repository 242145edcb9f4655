#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_queue.h"
#include "proto/pb_generated_message.h"
#include "services/braid_connection.h"
#include "tiles/tile_service.h"
#include "tiles/tile_type_expirations.h"
#include "tileservice/tile_batch_response.h"
#include "tileservice/tile_data_cache.h"
#include "tileservice/tile_mem_cache.h"
#include "tileservice/tile_request.h"

class KRVBatchTileRequest;
class KRVCoreClientParameters;
class KRVx_PXHMapPerTileResponseProto;
class KRVTimingClock;

// Posted (object: the service) on the main queue once the disk cache has started.
inline constexpr char kKRVTileServiceCacheWasInitialized[] = "kKRVTileServiceCacheWasInitialized";

struct TileServiceCacheMetrics {
  uint32_t memCacheHits = 0;
  uint32_t diskCacheHits = 0;
  uint32_t networkRequests = 0;
};

// A tile service backed by the map server: answers each request from its memory cache (on the
// start queue), its disk cache or offline cache (on the completion queue), or by putting it into
// a batch that travels over the BRAID connection. At most one network request per coordinates
// is in flight; later requests join it. A batch holds up to maxRequestPerBatch() tiles that the
// subclass lets travel together, and its message is built only when the connection writes the
// body, so everything queued until then rides along. Subclasses supply the wire messages and
// the decoding.
//
// The service lock is recursive and always taken before a request's lock. Callbacks arrive on
// the start queue, the completion queue or the thread of failAllInFlightRequests.
class KRVBRAIDTileService : public KRVTileService,
                            public std::enable_shared_from_this<KRVBRAIDTileService> {
 public:
  // Service flags.
  static constexpr uint32_t kFlagDataVersionChangeDeletesCaches = 2;
  static constexpr uint32_t kFlagFullCopyrights = 4;
  static constexpr uint32_t kFlagNoDisplayScale = 8;
  // Fetch types callers use: on screen and prefetched; smaller values take precedence.
  static constexpr int32_t kFetchTypeOnScreen = 1;
  static constexpr int32_t kFetchTypePrefetch = 12;

  // Disk cache property keys.
  static constexpr char kTileDataVersionKey[] = "TileDataVersion";
  static constexpr char kLocaleKey[] = "OrvaneLocale";
  static constexpr char kServerSchemaVersionKey[] = "ServerSchemaVersion";

  ~KRVBRAIDTileService() override;
  KRVBRAIDTileService(const KRVBRAIDTileService&) = delete;
  KRVBRAIDTileService& operator=(const KRVBRAIDTileService&) = delete;

  // floor(log2(edge / 128)): 128…255 give 0, 256…511 give 1, 64 gives -1. An edge of 0 raises
  // NSInvalidArgumentException.
  static int32_t zoomShiftForTileEdgeLength(uint32_t edgeLength);

  // KRVTileService.
  void requestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                   const std::shared_ptr<KRVTileServiceTarget>& target) override;
  void cancelCallback(const KRVTileServiceTarget* target) override;

  void prefetchTile(const std::shared_ptr<const KRVTileCoords>& coords, int32_t fetchType,
                    const std::shared_ptr<KRVTileServiceTarget>& target);
  // A prefetch that revalidates a cached tile whatever its age.
  void prefetchValidatedTile(const std::shared_ptr<const KRVTileCoords>& coords, int32_t fetchType,
                             const std::shared_ptr<KRVTileServiceTarget>& target);
  // Caches only: never reaches the network.
  void requestCachedTile(const std::shared_ptr<const KRVTileCoords>& coords,
                         const std::shared_ptr<KRVTileServiceTarget>& target);
  void removeTile(const std::shared_ptr<const KRVTileCoords>& coords);

  void setDataCacheReservationsAreInitialized();
  void reserveSetInDataCache(const KRVTileCoordsSet& coordsSet, const void* client);
  void cancelDataCacheReservationForClient(const void* client);
  void reserveSetInMemCache(const KRVTileCoordsSet& coordsSet, const void* client);
  void cancelMemCacheReservationForClient(const void* client);

  // Replies and upkeep.
  void handleServerResponse(KRVx_PBMessagePtr response, std::optional<platform::Error> error,
                            const std::vector<std::shared_ptr<KRVTileRequest>>& tileRequests,
                            bool isExternalRequest);
  // For replies to requests made elsewhere: the tiles fill the caches, nobody hears status 1.
  void handleExternalServerResponse(
      KRVx_PBMessagePtr response, std::optional<platform::Error> error,
      const std::vector<std::shared_ptr<KRVTileRequest>>& tileRequests);
  // Every pending request hears status 4 at once; the requests stay registered.
  void failAllInFlightRequests();
  void deleteTileMemCaches();
  void deleteTileCaches();
  // The same without the offline cache.
  void deleteOnlineTileCaches();
  void notifyCachesInvalidated();
  // The client parameters' disk-cache schema version (vector-maps group), read at start-up and
  // whenever that group changes. Set before the first turn of the creating thread's run loop.
  void setServerSchemaVersionSource(std::function<uint32_t()> source);
  // After start-up: a changed non-zero schema version empties the caches (unless none was
  // recorded) and is recorded; 0 changes nothing.
  void verifyDiskCacheServerSchemaVersion();
  // Subclasses call it with each reply's data version; 0xFFFFFFFF is ignored.
  void updateDataVersion(int32_t dataVersion);

  // Applies the server's per-tile epochs to the held tiles and the disk cache (caller's thread).
  void processPerTileResponse(const KRVx_PXHMapPerTileResponseProto& response);
  // (coords, perTileEpoch, validationTime) → the tile is good enough.
  using CoverageCheckPredicate = KRVTileDataCacheCheckPredicate;
  // Whether every coordinate has a tile in memory, on disk or offline that passes the
  // predicate; answered on the caches' callback queue (or the start queue when memory holds all).
  void checkTileCoordsSet(const KRVTileCoordsSet& coordsSet, CoverageCheckPredicate predicate,
                          std::function<void(bool)> completion);

  void updateMemCache(const std::shared_ptr<KRVTile>& tile,
                      const std::shared_ptr<const KRVTileCoords>& coords, const char* debugSource);
  // The memory entry (the not-found marker included) unless it has expired; touching tells the
  // disk cache of the use.
  std::shared_ptr<KRVTile> tileFromMemCache(const std::shared_ptr<const KRVTileCoords>& coords,
                                            bool touchDataCache = true);

  // Null for a service made with a memory cache size of 0.
  KRVTileMemCache* memCache() const { return memCache_.get(); }
  TileServiceCacheMetrics cacheMetrics() const;
  // The chains of network-capable requests and the cache-only requests still registered.
  size_t registeredRequestCount() const;
  // Waits for the service's work, then for both caches' queues; true when all finished in time.
  bool waitForWorkQueueWithTimeout(double seconds);

  const std::shared_ptr<KRVTileDataCache>& tileDataCache() const { return tileDataCache_; }
  const std::shared_ptr<KRVOfflineTileDataCache>& offlineTileDataCache() const {
    return offlineTileDataCache_;
  }
  const std::shared_ptr<platform::DispatchQueue>& workQueue() const { return completionQueue_; }
  const std::shared_ptr<KRVBRAIDConnection>& connection() const { return connection_; }
  const std::string& name() const;
  const std::shared_ptr<KRVTileType>& serverTileType() const { return tileType_; }
  const std::shared_ptr<KRVTimingClock>& timingClock() const { return timingClock_; }
  int32_t dataVersion() const;
  uint32_t serviceFlags() const { return serviceFlags_; }
  // Null when the service was made without client parameters.
  const std::shared_ptr<KRVCoreClientParameters>& clientParameters() const {
    return clientParameters_;
  }
  // The expiry rules of the memory cache: those set, else the client parameters'; none: memory
  // tiles do not expire by type.
  std::shared_ptr<const KRVTileTypeExpirations> expirations() const;
  void setExpirations(std::shared_ptr<const KRVTileTypeExpirations> expirations);
  virtual int64_t perTileExpirationPeriodMS() const { return perTileExpirationPeriodMS_; }
  void setPerTileExpirationPeriodMS(int64_t periodMS) { perTileExpirationPeriodMS_ = periodMS; }
  bool allowsCellularAccess() const { return allowsCellularAccess_; }
  void setAllowsCellularAccess(bool allows) { allowsCellularAccess_ = allows; }
  bool hasCacheInitFinished() const;

  // Subclass duties and hooks.
  virtual int32_t braidRequestID() const = 0;
  virtual const KRVx_PBDescriptor* braidRequestResponseProtoClass() const = 0;
  virtual KRVx_PBMessagePtr requestProtoBufForTileRequests(
      const std::vector<std::shared_ptr<KRVTileRequest>>& requests, int32_t fetchType) = 0;
  // Fills the batch response; false when the reply as a whole is a failure.
  virtual bool processResponseProto(const KRVx_PBGeneratedMessage& response,
                                    KRVTileBatchResponse& batchResponse) = 0;
  // A tile from stored or received bytes; may throw.
  virtual std::shared_ptr<KRVTile> decodeTileFromTileData(
      const platform::Data& data, std::shared_ptr<const KRVx_PBGeneratedMessage> tileProto,
      bool isTileStoreData, const std::shared_ptr<const KRVTileCoords>& coords,
      int64_t validationTime) = 0;
  virtual bool canIncludeTileCoords(const KRVTileCoords& coords,
                                    const std::vector<std::shared_ptr<KRVTileRequest>>& requests);
  virtual size_t maxRequestPerBatch() const { return 8; }
  virtual int32_t zoomShift() const { return 0; }
  virtual bool shouldRequestUpdate(const std::shared_ptr<KRVTile>& tile, bool forceValidate,
                                   KRVTileRequest& outgoingRequest);
  virtual std::shared_ptr<KRVTile> emptyTileForTileCoords(
      const std::shared_ptr<const KRVTileCoords>& coords, int64_t validationTime,
      int32_t serverPerTileEpoch, int32_t dataVersion);
  // Called after the service reacted to changed client parameters (user info: the changed
  // groups' numbers as text → true).
  virtual void clientParametersUpdated(const platform::Value& /*userInfo*/) {}
  // Runs after the disk cache has started, before the start queue resumes.
  virtual void completeTileDataCacheStartup() {}

  // The decode guard: a decoding that throws is reported and yields null.
  std::shared_ptr<KRVTile> tryDecodeTileFromTileData(
      const platform::Data& data, std::shared_ptr<const KRVx_PBGeneratedMessage> tileProto,
      bool isTileStoreData, const std::shared_ptr<const KRVTileCoords>& coords,
      int64_t validationTime);

  // The batch's side: closes it and computes its fetch type when its body is written.
  void stopAddingToRequest(const KRVBatchTileRequest* batch);
  int32_t fetchTypeForTileRequests(const std::vector<std::shared_ptr<KRVTileRequest>>& requests);

 protected:
  // Missing caches are replaced by stub caches; a memory cache size of 0 keeps no memory cache.
  // start() must follow creation (the creators do it).
  KRVBRAIDTileService(std::shared_ptr<KRVBRAIDConnection> connection,
                      std::shared_ptr<KRVTimingClock> timingClock,
                      std::shared_ptr<KRVTileDataCache> tileDataCache,
                      std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache,
                      uint64_t memCacheSize, uint32_t serviceFlags,
                      std::shared_ptr<KRVTileType> tileType,
                      std::shared_ptr<KRVCoreClientParameters> clientParameters);
  // Schedules the start-up of the caches on the calling thread's run loop with zero delay.
  void start();
  // Creation for the concrete services (which befriend this class): made, then started.
  template <typename Service, typename... Args>
  static std::shared_ptr<Service> makeStarted(Args&&... args) {
    std::shared_ptr<Service> service(new Service(std::forward<Args>(args)...));
    service->start();
    return service;
  }

 private:
  using RequestPtr = std::shared_ptr<KRVTileRequest>;
  using CoordsPtr = std::shared_ptr<const KRVTileCoords>;
  struct CoordsKey {
    CoordsPtr coords;
    bool operator==(const CoordsKey& other) const {
      return KRVTileCoordsEqual()(coords, other.coords);
    }
  };
  struct CoordsKeyHash {
    size_t operator()(const CoordsKey& key) const { return KRVTileCoordsHash()(key.coords); }
  };
  using TileHandler = std::function<void(std::shared_ptr<KRVTile>)>;

  void enqueueRequest(const CoordsPtr& coords, int32_t fetchType,
                      const std::shared_ptr<KRVTileServiceTarget>& target, bool allowNetworkFetch,
                      bool forceValidate);
  void internalRequestTile(const CoordsPtr& coords, int32_t fetchType,
                           const std::weak_ptr<KRVTileServiceTarget>& target,
                           bool allowNetworkFetch, bool forceValidate);
  void continueAfterDiskStage(const RequestPtr& request, const std::shared_ptr<KRVTile>& tile,
                              bool allowNetworkFetch, bool forceValidate);
  void loadTileFromTileCacheForRequest(const RequestPtr& request, TileHandler handler);
  void loadTileFromTileCache(const std::shared_ptr<KRVOfflineTileDataCache>& cache,
                             const RequestPtr& request, TileHandler handler);
  // The tile of a cache's answer: the decoded bytes with the server epoch refreshed, or the
  // empty-tile hook for a record without bytes. Undecodable bytes are logged and deleted from
  // that cache.
  std::shared_ptr<KRVTile> tileFromCacheAnswer(
      const std::shared_ptr<KRVOfflineTileDataCache>& cache, const KRVTileRequest& request,
      bool found, const std::optional<platform::Data>& data, bool isTileStoreData,
      int32_t serverPerTileEpoch, int64_t validationTime);
  void updateMemCacheOnBehalfOf(const std::shared_ptr<KRVTile>& tile,
                                const KRVTileRequest& request);
  // Under the service lock.
  RequestPtr lookupRequestForCoords(const CoordsPtr& coords, const RequestPtr& cacheOnlyRequest,
                                    bool shouldUnregister);
  void completeRequestsForCoords(const CoordsPtr& coords, KRVTileRequestStatus status,
                                 const std::shared_ptr<KRVTile>& tile,
                                 const RequestPtr& cacheOnlyRequest);
  void callCallbacksForRequest(const RequestPtr& request, KRVTileRequestStatus status,
                               const std::shared_ptr<KRVTile>& tile);
  void queueServerRequest(const RequestPtr& request);
  void refreshTileValidationCompleting(const RequestPtr& request);
  void completeRefreshedRequest(const RequestPtr& request, const std::shared_ptr<KRVTile>& tile);
  void startupTileDataCaches();
  void internalCompleteTileDataCacheStartupWithLocale(const std::string& locale);
  void deleteCaches(bool includingOffline);
  void storeProperty(const std::string& key, const std::string& value);
  void storeProperty(const std::string& key, int64_t value);
  bool isMarker(const std::shared_ptr<KRVTile>& tile) const {
    return tile && tile == memCacheNotFoundMarker_;
  }

  void clientParametersNotification(const platform::Value& userInfo);

  const std::shared_ptr<KRVBRAIDConnection> connection_;
  const std::shared_ptr<KRVCoreClientParameters> clientParameters_;
  platform::NotificationObserverToken clientParametersObserver_ = 0;
  const std::shared_ptr<KRVTimingClock> timingClock_;
  std::shared_ptr<KRVTileDataCache> tileDataCache_;
  std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache_;
  std::shared_ptr<KRVTile> memCacheNotFoundMarker_;
  std::unique_ptr<KRVTileMemCache> memCache_;
  const uint32_t serviceFlags_;
  const std::shared_ptr<KRVTileType> tileType_;
  int64_t perTileExpirationPeriodMS_ = -1;
  bool allowsCellularAccess_ = true;

  mutable std::recursive_mutex mutex_;
  bool hasCacheInitFinished_ = false;
  int32_t dataVersion_ = -1;
  std::shared_ptr<const KRVTileTypeExpirations> expirations_;
  std::function<uint32_t()> serverSchemaVersionSource_;
  std::unordered_map<CoordsKey, RequestPtr, CoordsKeyHash> requestsInFlight_;
  std::vector<RequestPtr> cacheRequestsInFlight_;
  std::shared_ptr<std::vector<RequestPtr>> requestsForNextBatch_;
  std::shared_ptr<KRVBatchTileRequest> braidRequest_;
  TileServiceCacheMetrics cacheMetrics_;

  std::shared_ptr<platform::DispatchQueue> startQueue_;
  std::shared_ptr<platform::DispatchQueue> completionQueue_;
  std::shared_ptr<platform::DispatchGroup> dispatchGroup_;
};
