/*
 * Serves server resources through three tiers. The first is an in-memory LRU cache, which offline
 * images and data URLs also fill. The second is the on-disk object cache of archived resources.
 * The third is BRAID network requests, which carry the held hash so that a 304 can refresh the
 * held copy. Requests for one URL are coalesced into waiter chains that live on the serial work
 * queue. Replies are decoded on the concurrent queue and then booked back on the work queue, and
 * each waiter is answered on its own queue. The core subclass resolves relative icon paths against
 * a base URL taken from the client parameters.
 */
#include "services/server_resource_manager.h"

#include <algorithm>
#include <cctype>

#include "base/internal_report.h"
#include "base/system_clock.h"
#include "platform/foundation/application.h"
#include "platform/foundation/dispatch_queue.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/resourcerequest.pb.h"
#include "services/braid_connection_protocol.h"
#include "services/braid_protobuffer_request.h"
#include "services/braid_request_ids.h"
#include "services/core_client_parameters.h"
#include "services/layered_icon_compositor.h"
#include "tiles/object_data_cache.h"

namespace {

// These referers tell the server why a fetch happens: a refresh of a held copy, a first fetch, or
// a skip-cache request.
constexpr char kRefererRefresh[] = "serverResManRefresh";
constexpr char kRefererInitial[] = "serverResManInitial";
constexpr char kRefererSkipCache[] = "serverResManSkipCache";

bool HasPrefix(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Example: "image/png" gives kTypeImage, while "text/plain" gives kTypeError, which
// decodeServerResponse turns into an error resource.
int32_t TypeForContentType(const std::string& contentType) {
  if (HasPrefix(contentType, "image/")) return KRVServerResource::kTypeImage;
  if (contentType == "application/binary" || contentType == "application/octet-stream" ||
      contentType == "application/vnd.orvane.octet-stream-compressible")
    return KRVServerResource::kTypeData;
  if (contentType == "text/html") return KRVServerResource::kTypeHTML;
  return KRVServerResource::kTypeError;
}

}  // namespace

std::shared_ptr<KRVServerResourceManager> KRVServerResourceManager::create(
    std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
    std::shared_ptr<KRVOfflineResourceLoader> offlineResourceLoader,
    std::shared_ptr<KRVObjectDataCache> objectCache, std::shared_ptr<KRVTimingClock> timingClock,
    uint64_t capacity, uint64_t diskCapacity) {
  // A memory capacity of zero produces no manager.
  if (capacity == 0) return nullptr;
  if (objectCache) objectCache->setMaxCount(diskCapacity);
  // finishCreation runs only after the shared_ptr owns the object, because weak_from_this is empty
  // inside the constructor.
  std::shared_ptr<KRVServerResourceManager> manager(
      new KRVServerResourceManager(std::move(connection), std::move(offlineResourceLoader),
                                   std::move(objectCache), std::move(timingClock), capacity));
  manager->finishCreation();
  return manager;
}

KRVServerResourceManager::KRVServerResourceManager(
    std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
    std::shared_ptr<KRVOfflineResourceLoader> offlineResourceLoader,
    std::shared_ptr<KRVObjectDataCache> objectCache, std::shared_ptr<KRVTimingClock> timingClock,
    uint64_t capacity)
    : offlineResourceLoader_(std::move(offlineResourceLoader)),
      connection_(std::move(connection)),
      lruCache_(KRVLRUCache<std::string, KRVServerResource>::create(capacity, "ResourceMemCache")),
      objectCache_(std::move(objectCache)),
      workQueue_(
          platform::DispatchQueue::createSerial("com.orvane.Maps.ServerResourceManagerWork")),
      concurrentWorkQueue_(platform::DispatchQueue::createConcurrent(
          "com.orvane.Maps.ServerResourceManagerConcurrent")),
      timingClock_(std::move(timingClock)) {}

void KRVServerResourceManager::finishCreation() {
  std::weak_ptr<KRVServerResourceManager> weak = weak_from_this();
  // The observer holds only a weak pointer, so it does not keep the manager alive. It takes the
  // LRU mutex like every other cache access.
  memoryWarningObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      platform::kApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) {
          std::lock_guard lock(self->lruMutex_);
          self->lruCache_->removeAllUnreservedObjects();
        }
      });
}

// Unregisters the observer so that no notification reaches a destroyed manager.
KRVServerResourceManager::~KRVServerResourceManager() {
  if (memoryWarningObserver_)
    platform::NotificationCenter::defaultCenter()->removeObserver(*memoryWarningObserver_);
}

void KRVServerResourceManager::startWithCompletionHandler(std::function<void()> completion) {
  hasStarted_ = true;
  if (!objectCache_) {
    // Without a disk cache, completion is still posted asynchronously on the work queue.
    if (completion) workQueue_->async(std::move(completion));
    return;
  }
  objectCache_->startWithCompletionHandler(
      [completion = std::move(completion)](const std::optional<std::vector<std::string>>&) {
        if (completion) completion();
      });
}

bool KRVServerResourceManager::hasStarted() const { return hasStarted_; }

KRVServerResourceManager::ResourcePtr KRVServerResourceManager::resourceFromMemCacheForKey(
    const std::string& key) {
  std::lock_guard lock(lruMutex_);
  return lruCache_->objectForKey(key);
}

void KRVServerResourceManager::putInMemCache(const ResourcePtr& resource, const std::string& key) {
  std::lock_guard lock(lruMutex_);
  lruCache_->setObject(resource, key);
}

bool KRVServerResourceManager::isResourceStale(const KRVServerResource& resource) const {
  return resource.isStaleWithClock(*timingClock_);
}

void KRVServerResourceManager::clearMemCache() {
  std::lock_guard lock(lruMutex_);
  lruCache_->removeAllObjects();
}

void KRVServerResourceManager::clearCachesWithCompletionHandler(std::function<void()> completion) {
  clearMemCache();
  if (objectCache_) {
    objectCache_->deleteObjectDataCacheWithCompletionHandler(std::move(completion));
  } else if (completion) {
    workQueue_->async(std::move(completion));
  }
}

bool KRVServerResourceManager::waitForCompletionWithTimeout(double seconds) {
  // Replies are decoded on the concurrent queue, booked on the work queue and may hand layer
  // answers back to the concurrent queue: drain them in that order.
  concurrentWorkQueue_->barrierSync([] {});
  workQueue_->sync([] {});
  concurrentWorkQueue_->barrierSync([] {});
  // Returns true when there is no disk cache; otherwise returns the object cache's own wait
  // result.
  return objectCache_ ? objectCache_->waitForQueueWithTimeout(seconds) : true;
}

void KRVServerResourceManager::requestResourceWithURLString(
    const std::string& URLString, std::shared_ptr<platform::DispatchQueue> callbackQueue,
    Callback callback, bool isLayer) {
  // This fast path runs on the caller's thread and checks the memory cache, then the offline
  // loader, then the data URL. A resource found in the last two is cached under its URL.
  ResourcePtr resource = resourceFromMemCacheForKey(URLString);
  if (!resource) {
    if (offlineResourceLoader_) {
      if (auto image = offlineResourceLoader_->imageForStringURL(URLString, isLayer))
        resource = KRVServerResource::offlineResourceWithURLString(URLString, std::move(image));
    }
    if (!resource) resource = KRVServerResource::resourceWithImageDataURLString(URLString);
    if (resource) putInMemCache(resource, URLString);
  }
  // A fresh hit answers without touching the work queue. A stale or missing resource goes on to
  // the queued path.
  if (resource && !isResourceStale(*resource)) {
    if (callback && callbackQueue) {
      callbackQueue->async([callback = std::move(callback), resource] { callback(resource); });
    }
    return;
  }
  workQueue_->async([self = shared_from_this(), URLString, resource,
                     waiter = Waiter{std::move(callback), std::move(callbackQueue)}] {
    // A request already in flight for this URL joins its chain. The new waiter goes right after
    // the first one, so with the chain [A, B] a new waiter C makes [A, C, B], and the callbacks
    // are queued in that order.
    auto found = self->inFlightRequests_.find(URLString);
    if (found != self->inFlightRequests_.end()) {
      auto& chain = found->second;
      chain.insert(chain.empty() ? chain.end() : chain.begin() + 1, waiter);
      return;
    }
    // The first waiter starts the work. A stale memory copy is refreshed straight from the network
    // using its hash, and a missing one tries the disk first.
    self->inFlightRequests_[URLString].push_back(waiter);
    if (resource) {
      self->requestResourceFromNetwork(URLString, resource, kRefererRefresh, false);
    } else {
      self->loadFromDiskCache(URLString);
    }
  });
}

void KRVServerResourceManager::requestResourceSkippingCachesWithURLString(
    const std::string& URLString, std::shared_ptr<platform::DispatchQueue> callbackQueue,
    Callback callback) {
  workQueue_->async([self = shared_from_this(), URLString,
                     waiter = Waiter{std::move(callback), std::move(callbackQueue)}] {
    // Skip-cache requests coalesce in their own map, so they never join, or get answered by, a
    // normal request for the same URL.
    auto found = self->inFlightNetworkOnlyRequests_.find(URLString);
    if (found != self->inFlightNetworkOnlyRequests_.end()) {
      auto& chain = found->second;
      chain.insert(chain.empty() ? chain.end() : chain.begin() + 1, waiter);
      return;
    }
    self->inFlightNetworkOnlyRequests_[URLString].push_back(waiter);
    // No existing resource is passed, so no hash is sent and a 304 reply becomes an error
    // resource.
    self->requestResourceFromNetwork(URLString, nullptr, kRefererSkipCache, true);
  });
}

void KRVServerResourceManager::loadFromDiskCache(const std::string& URLString) {
  if (!objectCache_) {
    requestResourceFromNetwork(URLString, nullptr, kRefererInitial, false);
    return;
  }
  objectCache_->loadObjectDataWithName(URLString, [self = shared_from_this(), URLString](
                                                      const std::optional<platform::Data>& data,
                                                      int32_t,
                                                      const std::optional<platform::Date>&) {
    // Hops back to the work queue, where every other access to inFlightRequests_ happens.
    self->workQueue_->async([self, URLString, data] {
      // An archive that does not read counts as no copy.
      ResourcePtr resource = data ? KRVServerResource::resourceWithArchivedData(*data) : nullptr;
      // A fresh disk copy answers the chain. A stale one still goes to the network, with its hash
      // and the refresh referer.
      if (resource && !self->isResourceStale(*resource)) {
        self->putInMemCache(resource, URLString);
        auto chain = self->inFlightRequests_.extract(URLString);
        if (chain) invokeCallbacks(std::move(chain.mapped()), resource);
        return;
      }
      self->requestResourceFromNetwork(URLString, resource,
                                       resource ? kRefererRefresh : kRefererInitial, false);
    });
  });
}

void KRVServerResourceManager::requestResourceFromNetwork(const std::string& URLString,
                                                          ResourcePtr existing,
                                                          const std::string& referer,
                                                          bool skippedCaches) {
  auto message = KRVx_PXHResourceRequestProto::message();
  message->setUrl(networkURLStringForURLString(URLString));
  message->setReferer(referer);
  // Only a valid existing resource sends its hash; an error resource sends none.
  if (existing && existing->isValid())
    message->setHash_p(static_cast<uint64_t>(existing->serverHash()));
  auto request = KRVBRAIDProtobufferRequest::requestWithID(
      kKRVBRAIDRequestIDServerResource, message, KRVx_PXHResourceResponseProto::descriptor(),
      concurrentWorkQueue_,
      [self = shared_from_this(), URLString, existing, skippedCaches](
          KRVx_PBMessagePtr response, std::optional<platform::Error> error) {
        // The time is stamped when the reply arrives. A transport error gives an error resource
        // stamped now, which goes stale after the 300,000 ms error interval.
        const int64_t now = self->timingClock_->currentTimeMillis();
        ResourcePtr resource =
            error ? KRVServerResource::errorResourceWithURLString(URLString, now)
                  : self->decodeServerResponse(
                        static_cast<const KRVx_PXHResourceResponseProto*>(response.get()),
                        URLString, existing, now);
        // Booking returns to the work queue because the chains live there.
        self->workQueue_->async([self, URLString, resource, skippedCaches] {
          self->finishNetworkRequest(URLString, resource, skippedCaches);
        });
      });
  connection_->sendRequest(request);
}

void KRVServerResourceManager::finishNetworkRequest(const std::string& URLString,
                                                    const ResourcePtr& resource,
                                                    bool skippedCaches) {
  Chains& chains = skippedCaches ? inFlightNetworkOnlyRequests_ : inFlightRequests_;
  auto chain = chains.extract(URLString);
  // With no chain waiting, the resource is dropped without being cached.
  if (!chain) return;
  // Error resources also go into memory, so requests within five minutes get the error without a
  // fetch. Only valid resources are archived to disk.
  putInMemCache(resource, URLString);
  if (resource->isValid() && objectCache_) {
    objectCache_->storeObjectDataWithName(URLString, 0, resource->archivedData(), nullptr);
  }
  invokeCallbacks(std::move(chain.mapped()), resource);
}

KRVServerResourceManager::ResourcePtr KRVServerResourceManager::decodeServerResponse(
    const KRVx_PXHResourceResponseProto* response, const std::string& URLString,
    const ResourcePtr& existing, int64_t requestTime) {
  auto error = [&] {
    return KRVServerResource::errorResourceWithURLString(URLString, requestTime);
  };
  // Only the first entry of the response array is used.
  if (!response || response->responseArray_Count() == 0) return error();
  auto first = std::static_pointer_cast<KRVx_PXHResourceResponseProto_Response>(
      response->responseArray()->objectAtIndex(0));
  if (!first->hasResponseCode()) return error();
  // A 304 keeps the existing body and hash with the new request time; with no existing copy, a 304
  // is an error.
  if (first->responseCode() == 304) {
    return existing ? existing->refreshedResourceWithTime(requestTime) : error();
  }
  if (first->responseCode() != 200 || !first->hasContentType()) return error();
  const int32_t type = TypeForContentType(first->contentType());
  if (type == KRVServerResource::kTypeError) return error();
  return std::make_shared<KRVServerResource>(URLString, nullptr, first->body(), type,
                                             static_cast<int64_t>(first->hash_p()), requestTime);
}

void KRVServerResourceManager::invokeCallbacks(std::vector<Waiter> waiters,
                                               const ResourcePtr& resource) {
  for (auto& waiter : waiters) {
    if (!waiter.callback || !waiter.queue) continue;
    waiter.queue->async([callback = std::move(waiter.callback), resource] { callback(resource); });
  }
}

void KRVServerResourceManager::requestLayeredResourceWithKey(
    const std::string& key, const std::vector<std::string>& layerURLStrings,
    CompositeIconBlock compositeIconBlock, std::shared_ptr<platform::DispatchQueue> callbackQueue,
    Callback callback) {
  // The composite is cached under its own key, not under any layer URL, and a fresh copy is
  // answered like a plain hit.
  if (ResourcePtr cached = resourceFromMemCacheForKey(key); cached && !isResourceStale(*cached)) {
    if (callback && callbackQueue)
      callbackQueue->async([callback = std::move(callback), cached] { callback(cached); });
    return;
  }
  std::weak_ptr<KRVServerResourceManager> weak = weak_from_this();
  // The completion captures a weak pointer, so a pending composite does not keep the manager
  // alive. A null result reaches the callback but is not cached.
  auto compositor = KRVLayeredIconCompositor::create(
      key, layerURLStrings, concurrentWorkQueue_, std::move(compositeIconBlock),
      std::move(callbackQueue), [weak, key, callback = std::move(callback)](ResourcePtr resource) {
        if (auto self = weak.lock(); self && resource) self->putInMemCache(resource, key);
        if (callback) callback(resource);
      });
  compositor->start(*this);
}

std::shared_ptr<KRVCoreServerResourceManager> KRVCoreServerResourceManager::create(
    std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
    std::shared_ptr<KRVOfflineResourceLoader> offlineResourceLoader,
    std::shared_ptr<KRVObjectDataCache> objectCache, std::shared_ptr<KRVTimingClock> timingClock,
    uint64_t capacity, uint64_t diskCapacity,
    std::shared_ptr<KRVCoreClientParameters> clientParameters) {
  if (capacity == 0) return nullptr;
  if (objectCache) objectCache->setMaxCount(diskCapacity);
  std::shared_ptr<KRVCoreServerResourceManager> manager(
      new KRVCoreServerResourceManager(std::move(connection), std::move(offlineResourceLoader),
                                       std::move(objectCache), std::move(timingClock), capacity));
  // Set before finishCreation and before any request, because networkURLStringForURLString reads
  // it.
  manager->clientParameters_ = std::move(clientParameters);
  manager->finishCreation();
  return manager;
}

std::string KRVCoreServerResourceManager::networkURLStringForURLString(
    const std::string& URLString) {
  std::string lower = URLString.substr(0, 6);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (HasPrefix(lower, "http:") || HasPrefix(lower, "https:")) return URLString;
  std::string base;
  if (clientParameters_) {
    if (auto vectorMaps = clientParameters_->vectorMapsParams()) base = vectorMaps->iconBaseUrl();
  }
  // Without a base URL, the relative string is reported and then sent as it is.
  if (base.empty()) {
    KRV_REPORT_ERROR_INTERNAL("loading url without a base icon url being set in server params");
    return URLString;
  }
  // The join is plain concatenation: a base ending in ".../icons/" plus "a.png" gives
  // ".../icons/a.png", and no slash is added.
  return base + URLString;
}
