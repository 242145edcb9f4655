#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/krv_lru_cache.h"
#include "platform/foundation/notification_center.h"
#include "services/server_resource.h"

namespace platform {
class DispatchQueue;
class Image;
}  // namespace platform
class KRVBRAIDConnectionProtocol;
class KRVCoreClientParameters;
class KRVObjectDataCache;
class KRVTimingClock;
class KRVx_PXHResourceResponseProto;

// Where the manager finds images that the application supplies offline (the external cache).
class KRVOfflineResourceLoader {
 public:
  virtual ~KRVOfflineResourceLoader() = default;
  virtual std::shared_ptr<const platform::Image> imageForStringURL(const std::string& URLString,
                                                                   bool isImageLayer) = 0;
};

// Fetches server resources with request 39, keeps them in a memory LRU and, when it has one, in
// the object cache on disk, refreshes stale ones with the server's hash, and joins the requests
// for one URL into one fetch. Callers may ask from any thread; callbacks run on the queue each
// caller named. Without an object cache the manager works from memory only.
class KRVServerResourceManager : public std::enable_shared_from_this<KRVServerResourceManager> {
 public:
  using Callback = std::function<void(std::shared_ptr<KRVServerResource>)>;
  using ResourcePtr = std::shared_ptr<KRVServerResource>;
  using CompositeIconBlock = std::function<std::shared_ptr<const platform::Image>(
      const std::map<std::string, std::shared_ptr<const platform::Image>>& layerImages)>;

  static constexpr int32_t kObjectType = 3;

  // Null for a capacity of 0. The object cache is bounded to the disk capacity.
  static std::shared_ptr<KRVServerResourceManager> create(
      std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
      std::shared_ptr<KRVOfflineResourceLoader> offlineResourceLoader,
      std::shared_ptr<KRVObjectDataCache> objectCache, std::shared_ptr<KRVTimingClock> timingClock,
      uint64_t capacity, uint64_t diskCapacity);
  virtual ~KRVServerResourceManager();

  // Starts the object cache; the completion (may be empty) runs once it has.
  void startWithCompletionHandler(std::function<void()> completion);
  bool hasStarted() const;

  void requestResourceWithURLString(const std::string& URLString,
                                    std::shared_ptr<platform::DispatchQueue> callbackQueue,
                                    Callback callback, bool isLayer = false);
  void requestResourceSkippingCachesWithURLString(
      const std::string& URLString, std::shared_ptr<platform::DispatchQueue> callbackQueue,
      Callback callback);
  void requestLayeredResourceWithKey(const std::string& key,
                                     const std::vector<std::string>& layerURLStrings,
                                     CompositeIconBlock compositeIconBlock,
                                     std::shared_ptr<platform::DispatchQueue> callbackQueue,
                                     Callback callback);

  ResourcePtr resourceFromMemCacheForKey(const std::string& key);
  bool isResourceStale(const KRVServerResource& resource) const;
  void clearMemCache();
  void clearCachesWithCompletionHandler(std::function<void()> completion);
  // Drains the manager's own queues, then waits for the object cache's.
  bool waitForCompletionWithTimeout(double seconds);

  const std::shared_ptr<platform::DispatchQueue>& concurrentWorkQueue() const {
    return concurrentWorkQueue_;
  }

 protected:
  KRVServerResourceManager(std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                           std::shared_ptr<KRVOfflineResourceLoader> offlineResourceLoader,
                           std::shared_ptr<KRVObjectDataCache> objectCache,
                           std::shared_ptr<KRVTimingClock> timingClock, uint64_t capacity);
  void finishCreation();
  // The URL the request goes to; the caches and chains keep the requested one.
  virtual std::string networkURLStringForURLString(const std::string& URLString) {
    return URLString;
  }

 private:
  struct Waiter {
    Callback callback;
    std::shared_ptr<platform::DispatchQueue> queue;
  };
  using Chains = std::map<std::string, std::vector<Waiter>>;

  void putInMemCache(const ResourcePtr& resource, const std::string& key);
  // Work queue only.
  void loadFromDiskCache(const std::string& URLString);
  void requestResourceFromNetwork(const std::string& URLString, ResourcePtr existing,
                                  const std::string& referer, bool skippedCaches);
  void finishNetworkRequest(const std::string& URLString, const ResourcePtr& resource,
                            bool skippedCaches);
  ResourcePtr decodeServerResponse(const KRVx_PXHResourceResponseProto* response,
                                   const std::string& URLString, const ResourcePtr& existing,
                                   int64_t requestTime);
  static void invokeCallbacks(std::vector<Waiter> waiters, const ResourcePtr& resource);

  const std::shared_ptr<KRVOfflineResourceLoader> offlineResourceLoader_;
  const std::shared_ptr<KRVBRAIDConnectionProtocol> connection_;
  std::mutex lruMutex_;
  std::shared_ptr<KRVLRUCache<std::string, KRVServerResource>> lruCache_;
  const std::shared_ptr<KRVObjectDataCache> objectCache_;
  const std::shared_ptr<platform::DispatchQueue> workQueue_;
  const std::shared_ptr<platform::DispatchQueue> concurrentWorkQueue_;
  std::atomic<bool> hasStarted_{false};
  const std::shared_ptr<KRVTimingClock> timingClock_;
  Chains inFlightRequests_;
  Chains inFlightNetworkOnlyRequests_;
  std::optional<platform::NotificationObserverToken> memoryWarningObserver_;
};

// The manager the service graph makes: relative icon URLs are fetched under the icon base URL
// of the client parameters' vector-maps group.
class KRVCoreServerResourceManager : public KRVServerResourceManager {
 public:
  static std::shared_ptr<KRVCoreServerResourceManager> create(
      std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
      std::shared_ptr<KRVOfflineResourceLoader> offlineResourceLoader,
      std::shared_ptr<KRVObjectDataCache> objectCache, std::shared_ptr<KRVTimingClock> timingClock,
      uint64_t capacity, uint64_t diskCapacity,
      std::shared_ptr<KRVCoreClientParameters> clientParameters);

 protected:
  using KRVServerResourceManager::KRVServerResourceManager;
  std::string networkURLStringForURLString(const std::string& URLString) override;

 private:
  std::shared_ptr<KRVCoreClientParameters> clientParameters_;
};
