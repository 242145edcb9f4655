#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "model/coordinate.h"
#include "panoramas/kerbline_panorama_request.h"
#include "panoramas/kerbline_service_listener.h"
#include "panoramas/kerbline_tile_request.h"
#include "platform/foundation/data.h"
#include "platform/foundation/error.h"

class KRVAnalyticsCounter;
class KRVAnalyticsTimer;
class KRVBRAIDConnection;
class KRVCacheStorageDescriptor;
class KRVForegroundDispatchQueue;
class KRVKerblineThumbnailData;
class KRVPersistentObjectDataCache;
class KRVx_PXHKerblineRequestProto;
class KRVx_PXHKerblineResponseProto;
namespace platform {
class DispatchQueue;
}

// How a reply ended: negative values are failures.
enum KRVKerblineStatus : int32_t {
  KRVKerblineStatusError = -3,
  KRVKerblineStatusEmpty = -2,
  KRVKerblineStatusThrottled = -1,
  KRVKerblineStatusOK = 0,
  KRVKerblineStatusFromCache = 1,
};

// The panorama data service: finds panoramas by identifier or near a coordinate and fetches
// their image tiles over BRAID request 40. Whole replies are kept in two caches of the
// "Kerbline" store; requests with one key share one server request while it is out, and every
// listener hears exactly one result. Nothing is retried and nothing is cancelled.
class KRVKerblineService : public std::enable_shared_from_this<KRVKerblineService> {
  struct Passkey {};

 public:
  static constexpr int32_t kPanoramaObjectType = 4;
  static constexpr int32_t kTileObjectType = 5;
  static constexpr const char kPanoramaCacheName[] = "KerblinePanoramaCache";
  static constexpr const char kTileCacheName[] = "KerblinePanoramaTileCache";
  static constexpr uint64_t kPanoramaCacheCapacity = 64;
  static constexpr uint64_t kIPhonePanoramaTileCacheCapacity = 126;
  static constexpr uint64_t kIPadPanoramaTileCacheCapacity = 422;
  static constexpr int32_t kCacheVersion = 1;
  static constexpr const char kTilesQueueLabel[] = "com.orvane.Maps.KerblineService.tiles";
  static constexpr const char kForegroundQueueLabel[] = "com.orvane.Maps.KerblineService.foreground";
  // The error a thumbnail handler gets when the reply carries no thumbnail.
  static constexpr const char kClassName[] = "KRVKerblineService";
  static constexpr int64_t kNoThumbnailError = 1;

  using ThumbnailHandler = std::function<void(std::shared_ptr<const KRVKerblineThumbnailData>,
                                              std::optional<platform::Error>)>;
  // (request key, status) of every result as it is delivered; for diagnostics and tests.
  using StatusObserver = std::function<void(const std::string& key, KRVKerblineStatus status)>;

  // Starts both caches.
  static std::shared_ptr<KRVKerblineService> create(
      std::shared_ptr<KRVBRAIDConnection> connection,
      std::shared_ptr<KRVCacheStorageDescriptor> cacheStorageDescriptor);
  KRVKerblineService(Passkey, std::shared_ptr<KRVBRAIDConnection> connection,
                     std::shared_ptr<KRVCacheStorageDescriptor> cacheStorageDescriptor);
  ~KRVKerblineService();
  KRVKerblineService(const KRVKerblineService&) = delete;
  KRVKerblineService& operator=(const KRVKerblineService&) = delete;

  // The graph connection the service sends through.
  const std::shared_ptr<KRVBRAIDConnection>& connection() const { return connection_; }
  // The store both caches keep their records in.
  const std::shared_ptr<KRVCacheStorageDescriptor>& cacheStorageDescriptor() const {
    return cacheStorageDescriptor_;
  }

  // Null for a null request. A null listener still sends the request.
  KRVKerblinePanoramaRequestPtr requestPanoramaForRequest(
      KRVKerblinePanoramaRequestPtr request, std::shared_ptr<KRVKerblineServiceListener> listener);
  KRVKerblineTileRequestPtr requestTileForPanoramaID(
      const std::string& panoramaID, int32_t zoomLevel, int32_t xIndex, int32_t yIndex,
      std::shared_ptr<KRVAnalyticsTimer> completionTimer,
      std::shared_ptr<KRVAnalyticsCounter> failureCounter,
      std::shared_ptr<KRVKerblineServiceListener> listener);
  KRVKerblineTileRequestPtr requestTileForRequest(
      KRVKerblineTileRequestPtr request, std::shared_ptr<KRVKerblineServiceListener> listener);
  // The handler gets (thumbnail, nullopt) or (null, error) on the main queue.
  KRVKerblinePanoramaRequestPtr requestThumbnailForCoordinate(KRVCoordinate coordinate,
                                                              int32_t width, int32_t height,
                                                              ThumbnailHandler handler);
  // Silences the listener for every request in flight; the requests go on.
  void removeListener(const std::shared_ptr<KRVKerblineServiceListener>& listener);
  // Waits for the panorama cache's work queue, then the tile cache's, each up to the time-out.
  bool waitForQueueWithTimeout(double seconds);

  const std::shared_ptr<KRVForegroundDispatchQueue>& glForegroundDispatchQueue() const {
    return glForegroundDispatchQueue_;
  }
  const std::shared_ptr<platform::DispatchQueue>& tilesDispatchQueue() const {
    return tilesDispatchQueue_;
  }
  const std::shared_ptr<KRVPersistentObjectDataCache>& panoramaCache() const {
    return panoramaCache_;
  }
  const std::shared_ptr<KRVPersistentObjectDataCache>& panoramaTileCache() const {
    return panoramaTileCache_;
  }
  void setStatusObserver(StatusObserver observer);

  // The messages the service sends.
  static std::shared_ptr<KRVx_PXHKerblineRequestProto> tileRequestForZoom(int32_t zoom,
                                                                           int32_t xIndex,
                                                                           int32_t yIndex);
  static std::shared_ptr<KRVx_PXHKerblineRequestProto> panoramaRequest(
      const KRVKerblinePanoramaRequest& request);

 private:
  using ListenerSet = std::set<std::shared_ptr<KRVKerblineServiceListener>>;
  using ResultHandler = std::function<void(KRVKerblineStatus, std::shared_ptr<KRVx_PXHKerblineResponseProto>,
                                           std::optional<platform::Error>)>;

  void start();
  void sendPanoramaRequest(const KRVKerblinePanoramaRequestPtr& request);
  void performRequestWithProto(std::shared_ptr<KRVx_PXHKerblineRequestProto> proto,
                               std::shared_ptr<platform::DispatchQueue> queue,
                               ResultHandler resultHandler);
  void sendTileRequest(const KRVKerblineTileRequestPtr& request);
  // The cache's bytes as a reply, or null for a miss or bytes that do not parse.
  static std::shared_ptr<KRVx_PXHKerblineResponseProto> cachedResponse(
      const std::optional<platform::Data>& data);

  void panoramaRequestSucceeded(KRVKerblineStatus status, const KRVKerblinePanoramaRequestPtr& request,
                                const std::shared_ptr<KRVx_PXHKerblineResponseProto>& response);
  void panoramaRequestFailed(KRVKerblineStatus status, const KRVKerblinePanoramaRequestPtr& request,
                             const std::optional<platform::Error>& error);
  void tileRequestSucceeded(KRVKerblineStatus status, const KRVKerblineTileRequestPtr& request,
                            const std::shared_ptr<KRVx_PXHKerblineResponseProto>& response);
  void tileRequestFailed(KRVKerblineStatus status, const KRVKerblineTileRequestPtr& request,
                         const std::optional<platform::Error>& error);

  // Table operations, each under the service lock. Adding answers whether the key was in flight.
  bool addListener(const std::string& key, std::shared_ptr<KRVKerblineServiceListener> listener,
                   std::unordered_map<std::string, ListenerSet>& table);
  ListenerSet takeListeners(const std::string& key,
                            std::unordered_map<std::string, ListenerSet>& table);
  void observe(const std::string& key, KRVKerblineStatus status);

  const std::shared_ptr<KRVBRAIDConnection> connection_;
  const std::shared_ptr<KRVCacheStorageDescriptor> cacheStorageDescriptor_;
  std::shared_ptr<platform::DispatchQueue> tilesDispatchQueue_;
  std::shared_ptr<KRVForegroundDispatchQueue> glForegroundDispatchQueue_;
  std::shared_ptr<KRVPersistentObjectDataCache> panoramaCache_;
  std::shared_ptr<KRVPersistentObjectDataCache> panoramaTileCache_;

  std::mutex mutex_;
  std::unordered_map<std::string, ListenerSet> inFlightPanoramas_;
  std::unordered_map<std::string, ListenerSet> inFlightTiles_;
  StatusObserver statusObserver_;
};
