/*
 * Fetches panoramas and their tiles over the connection, with two persistent caches in front of
 * it: one holds whole panorama replies keyed by identifier, the other holds tile replies keyed by
 * tile key. Each request enters a table of in-flight keys. Only the first caller for a key starts
 * the work; later callers just add their listener. When the reply or failure arrives, the
 * listeners for that key are taken out of the table and told once. Panorama callbacks run on the
 * main queue and tile callbacks on a concurrent tile queue. The service is made through create,
 * which starts both caches, and it passes itself to callbacks through shared_from_this.
 */
#include "panoramas/kerbline_service.h"

#include "base/foreground_dispatch_queue.h"
#include "base/internal_report.h"
#include "base/platform_utils.h"
#include "model/coordinate_wire_messages.h"
#include "panoramas/kerbline_panorama_data.h"
#include "panoramas/kerbline_proto_util.h"
#include "panoramas/kerbline_tile_data.h"
#include "platform/foundation/device.h"
#include "platform/foundation/dispatch_queue.h"
#include "proto/messages/geometry.pb.h"
#include "proto/messages/kerbline.pb.h"
#include "proto/pb_mutable_array.h"
#include "services/analytics_timer.h"
#include "services/braid_connection.h"
#include "services/braid_protobuffer_request.h"
#include "services/braid_request_ids.h"
#include "tileservice/cache_storage_descriptor.h"
#include "tileservice/persistent_object_data_cache.h"

using ResponsePtr = std::shared_ptr<KRVx_PXHKerblineResponseProto>;

std::shared_ptr<KRVKerblineService> KRVKerblineService::create(
    std::shared_ptr<KRVBRAIDConnection> connection,
    std::shared_ptr<KRVCacheStorageDescriptor> cacheStorageDescriptor) {
  // The service is owned by a shared pointer before any callback can call shared_from_this on it.
  auto service = std::make_shared<KRVKerblineService>(Passkey{}, std::move(connection),
                                                      std::move(cacheStorageDescriptor));
  // Both caches are started before the service is handed to the caller.
  service->start();
  return service;
}

KRVKerblineService::KRVKerblineService(
    Passkey, std::shared_ptr<KRVBRAIDConnection> connection,
    std::shared_ptr<KRVCacheStorageDescriptor> cacheStorageDescriptor)
    : connection_(std::move(connection)),
      cacheStorageDescriptor_(std::move(cacheStorageDescriptor)) {
  // Tile cache work and tile reply handling run on this concurrent queue, while the panorama cache
  // uses the main queue.
  tilesDispatchQueue_ = platform::DispatchQueue::createConcurrent(kTilesQueueLabel);
  glForegroundDispatchQueue_ = KRVForegroundDispatchQueue::initWithName(kForegroundQueueLabel);
  panoramaCache_ = KRVPersistentObjectDataCache::create(
      cacheStorageDescriptor_, kPanoramaObjectType, platform::DispatchQueue::main(),
      kPanoramaCacheName);
  panoramaCache_->setMaxCount(kPanoramaCacheCapacity);
  panoramaTileCache_ = KRVPersistentObjectDataCache::create(
      cacheStorageDescriptor_, kTileObjectType, tilesDispatchQueue_, kTileCacheName);
  // The tile cache capacity depends on the device idiom: the pad constant on a tablet, the phone
  // constant otherwise.
  const bool pad =
      platform::Device::current()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
  panoramaTileCache_->setMaxCount(pad ? kIPadPanoramaTileCacheCapacity
                                      : kIPhonePanoramaTileCacheCapacity);
}

KRVKerblineService::~KRVKerblineService() = default;

void KRVKerblineService::start() {
  panoramaCache_->startWithCompletionHandler(nullptr);
  panoramaTileCache_->startWithCompletionHandler(nullptr);
}

void KRVKerblineService::setStatusObserver(StatusObserver observer) {
  std::lock_guard lock(mutex_);
  statusObserver_ = std::move(observer);
}

void KRVKerblineService::observe(const std::string& key, KRVKerblineStatus status) {
  StatusObserver observer;
  {
    std::lock_guard lock(mutex_);
    // The observer is copied under the lock and called outside it, so an observer that calls
    // setStatusObserver does not deadlock on the mutex.
    observer = statusObserver_;
  }
  if (observer) observer(key, status);
}

// Messages.

std::shared_ptr<KRVx_PXHKerblineRequestProto> KRVKerblineService::tileRequestForZoom(
    int32_t zoom, int32_t xIndex, int32_t yIndex) {
  auto tiles = KRVKerblineProtoUtil::kerblineTilesBuilder();
  tiles->setZoom(zoom);
  auto indices = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  indices->addObject(KRVKerblineProtoUtil::kerblineTilesIndexProtoWithXIndex(xIndex, yIndex));
  tiles->setIndexArray(indices);
  auto message = KRVx_PXHKerblineRequestProto::message();
  message->setTiles(tiles);
  return message;
}

std::shared_ptr<KRVx_PXHKerblineRequestProto> KRVKerblineService::panoramaRequest(
    const KRVKerblinePanoramaRequest& request) {
  // Every panorama reply carries the zoom-0 tile, so the coarsest tile needs no request.
  auto message = tileRequestForZoom(0, 0, 0);
  message->setMetadata(KRVKerblineProtoUtil::kerblineMetadataBuilder());
  // An identifier and a coordinate may both be set, and each one is sent if it is present.
  if (request.panoramaID()) message->setPanoId(*request.panoramaID());
  if (request.hasValidCoordinate()) {
    message->setLatLon(KRVMapPointProtoFromCoordinate(request.coordinate()));
  }
  // Radius 0 is left out of the message entirely.
  if (request.radius() != 0) {
    message->setSearchRadiusMeters(static_cast<int32_t>(request.radius()));
  }
  if (const auto& size = request.thumbnailSize()) {
    message->setThumbnail(
        KRVKerblineProtoUtil::kerblineThumbnailProtoWithWidth(size->first, size->second));
  }
  return message;
}

// Tables.

bool KRVKerblineService::addListener(const std::string& key,
                                     std::shared_ptr<KRVKerblineServiceListener> listener,
                                     std::unordered_map<std::string, ListenerSet>& table) {
  std::lock_guard lock(mutex_);
  // try_emplace creates an empty set only on the first call for a key. The result says whether a
  // request for that key was already in flight, and the caller starts work only when this returns
  // false. A null listener still claims the key.
  auto [it, inserted] = table.try_emplace(key);
  if (listener) it->second.insert(std::move(listener));
  return !inserted;
}

KRVKerblineService::ListenerSet KRVKerblineService::takeListeners(
    const std::string& key, std::unordered_map<std::string, ListenerSet>& table) {
  std::lock_guard lock(mutex_);
  auto it = table.find(key);
  // An unknown key yields an empty set, so a second completion for the same key notifies nobody.
  if (it == table.end()) return {};
  // The entry is removed under the lock, so any request for the key after this point starts fresh
  // work instead of waiting on a finished one.
  ListenerSet listeners = std::move(it->second);
  table.erase(it);
  return listeners;
}

void KRVKerblineService::removeListener(
    const std::shared_ptr<KRVKerblineServiceListener>& listener) {
  std::lock_guard lock(mutex_);
  // Drops the listener from every in-flight key. The keys themselves stay, so the requests still
  // complete and still cache their results.
  for (auto& [key, listeners] : inFlightPanoramas_) listeners.erase(listener);
  for (auto& [key, listeners] : inFlightTiles_) listeners.erase(listener);
}

// Sending.

void KRVKerblineService::performRequestWithProto(std::shared_ptr<KRVx_PXHKerblineRequestProto> proto,
                                                 std::shared_ptr<platform::DispatchQueue> queue,
                                                 ResultHandler resultHandler) {
  auto request = KRVBRAIDProtobufferRequest::requestWithID(
      kKRVBRAIDRequestIDPanorama, std::move(proto), KRVx_PXHKerblineResponseProto::descriptor(),
      std::move(queue),
      [resultHandler = std::move(resultHandler)](KRVx_PBMessagePtr message,
                                                 std::optional<platform::Error> error) {
        auto response = std::static_pointer_cast<KRVx_PXHKerblineResponseProto>(message);
        // The checks run in order: a transport error, then a missing or empty reply, then
        // throttling. If none applies the status is OK.
        KRVKerblineStatus status = KRVKerblineStatusOK;
        if (error) {
          status = KRVKerblineStatusError;
        } else if (!response || KRVKerblineProtoUtil::isResponseEmpty(*response)) {
          status = KRVKerblineStatusEmpty;
        } else if (response->hasThrottled()) {
          // Whatever its value: the server sends the field only to throttle.
          status = KRVKerblineStatusThrottled;
        }
        resultHandler(status, std::move(response), std::move(error));
      });
  connection_->sendRequest(request);
}

ResponsePtr KRVKerblineService::cachedResponse(const std::optional<platform::Data>& data) {
  // Missing data means a cache miss. Otherwise the stored bytes are parsed as a reply, with no
  // extension registry.
  if (!data) return nullptr;
  return KRVx_PXHKerblineResponseProto::parseFromData(
      *data, static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
}

KRVKerblinePanoramaRequestPtr KRVKerblineService::requestPanoramaForRequest(
    KRVKerblinePanoramaRequestPtr request, std::shared_ptr<KRVKerblineServiceListener> listener) {
  if (!request) return nullptr;
  // A request already in flight under the same key only gains the listener, and its completion
  // timer is not started.
  if (addListener(request->stringValue(), std::move(listener), inFlightPanoramas_)) return request;
  if (request->completionTimer()) request->completionTimer()->start();
  if (!request->panoramaID()) {
    // A search may find another panorama than last time: never answered from the cache.
    sendPanoramaRequest(request);
    return request;
  }
  auto self = shared_from_this();
  // Identified panoramas try the cache first, keyed by identifier. A hit is reported with the
  // from-cache status, which keeps it from being stored again.
  panoramaCache_->loadObjectDataWithName(
      *request->panoramaID(),
      [self, request](const std::optional<platform::Data>& data, int32_t,
                      const std::optional<platform::Date>&) {
        if (auto response = cachedResponse(data)) {
          self->panoramaRequestSucceeded(KRVKerblineStatusFromCache, request, response);
        } else {
          self->sendPanoramaRequest(request);
        }
      });
  return request;
}

void KRVKerblineService::sendPanoramaRequest(const KRVKerblinePanoramaRequestPtr& request) {
  auto self = shared_from_this();
  performRequestWithProto(
      panoramaRequest(*request), platform::DispatchQueue::main(),
      [self, request](KRVKerblineStatus status, ResponsePtr response,
                      std::optional<platform::Error> error) {
        // Negative statuses go to the failure path. All others, OK included, build a record and
        // notify the listeners.
        if (status < 0) {
          self->panoramaRequestFailed(status, request, error);
        } else {
          self->panoramaRequestSucceeded(status, request, response);
        }
      });
}

KRVKerblineTileRequestPtr KRVKerblineService::requestTileForPanoramaID(
    const std::string& panoramaID, int32_t zoomLevel, int32_t xIndex, int32_t yIndex,
    std::shared_ptr<KRVAnalyticsTimer> completionTimer,
    std::shared_ptr<KRVAnalyticsCounter> failureCounter,
    std::shared_ptr<KRVKerblineServiceListener> listener) {
  auto request = std::make_shared<const KRVKerblineTileRequest>(
      KRVKerblineTileIndex(panoramaID, zoomLevel, xIndex, yIndex), std::move(completionTimer),
      std::move(failureCounter));
  return requestTileForRequest(request, std::move(listener));
}

KRVKerblineTileRequestPtr KRVKerblineService::requestTileForRequest(
    KRVKerblineTileRequestPtr request, std::shared_ptr<KRVKerblineServiceListener> listener) {
  if (!request) return nullptr;
  // The timer starts before the in-flight check, so it also starts when this call only joins an
  // existing request.
  if (request->completionTimer()) request->completionTimer()->start();
  if (addListener(request->cacheKey(), std::move(listener), inFlightTiles_)) return request;
  auto self = shared_from_this();
  auto answer = [self, request](const std::optional<platform::Data>& data, int32_t,
                                const std::optional<platform::Date>&) {
    // The same callback serves both caches, because both store whole reply messages.
    auto response = cachedResponse(data);
    // A record kept from a reply that came without its zoom-0 tile cannot answer for that tile:
    // taken as a miss, or the tile would fail out of the cache every time and never be fetched.
    if (response && !KRVKerblineProtoUtil::tilesFromResponseProto(*response).empty()) {
      self->tileRequestSucceeded(KRVKerblineStatusFromCache, request, response);
    } else {
      self->sendTileRequest(request);
    }
  };
  // Zoom-0 tiles are looked up in the panorama cache under the panorama identifier, since that
  // cache stores whole panorama replies.
  if (request->index().zoomLevel() == 0) {
    // The panorama's own reply holds its zoom-0 tile.
    panoramaCache_->loadObjectDataWithName(request->panoramaID(), std::move(answer));
  } else {
    panoramaTileCache_->loadObjectDataWithName(request->cacheKey(), std::move(answer));
  }
  return request;
}

void KRVKerblineService::sendTileRequest(const KRVKerblineTileRequestPtr& request) {
  const auto& index = request->index();
  auto message = tileRequestForZoom(index.zoomLevel(), index.xIndex(), index.yIndex());
  // The identifier goes into the message as the only other field, so the tile message carries no
  // metadata group.
  message->setPanoId(request->panoramaID());
  auto self = shared_from_this();
  // Tile replies are handled on the tile queue, so tile listeners are called there and not on the
  // main queue.
  performRequestWithProto(std::move(message), tilesDispatchQueue_,
                          [self, request](KRVKerblineStatus status, ResponsePtr response,
                                          std::optional<platform::Error> error) {
                            if (status < 0) {
                              self->tileRequestFailed(status, request, error);
                            } else {
                              self->tileRequestSucceeded(status, request, response);
                            }
                          });
}

KRVKerblinePanoramaRequestPtr KRVKerblineService::requestThumbnailForCoordinate(
    KRVCoordinate coordinate, int32_t width, int32_t height, ThumbnailHandler handler) {
  // The adapter merges the two panorama callbacks into one handler, which gets either a thumbnail
  // or an error.
  auto adapter = std::make_shared<KRVKerblineListenerCallbackAdapter>(
      [handler](const KRVKerblinePanoramaRequestPtr&,
                const std::shared_ptr<const KRVKerblinePanoramaData>& data) {
        if (!handler) return;
        if (data && data->thumbnailData()) {
          handler(data->thumbnailData(), std::nullopt);
        } else {
          // Exactly one of the two is set, so a reply without a thumbnail is a failure.
          handler(nullptr, KRVMakeClassError(kClassName, kNoThumbnailError));
        }
      },
      [handler](const KRVKerblinePanoramaRequestPtr&, const std::optional<platform::Error>& error) {
        // A failure without an error, such as an empty or throttled reply, is reported with the
        // no-thumbnail error, so the handler always receives one of the two.
        if (handler) handler(nullptr, error ? error : KRVMakeClassError(kClassName, kNoThumbnailError));
      },
      nullptr, nullptr);
  // A request of its own (the size is part of its key): it never shares a reply with a search
  // that would carry no thumbnail.
  auto request = KRVKerblinePanoramaRequest::thumbnailRequest(coordinate, width, height);
  // There is no cache lookup here. The coordinate search always goes to the server, and a
  // duplicate already in flight only adds the adapter.
  if (!addListener(request->stringValue(), adapter, inFlightPanoramas_)) {
    sendPanoramaRequest(request);
  }
  return request;
}

// Results.

void KRVKerblineService::panoramaRequestSucceeded(KRVKerblineStatus status,
                                                  const KRVKerblinePanoramaRequestPtr& request,
                                                  const ResponsePtr& response) {
  // The record is built before the listeners are taken, and every listener gets the same shared
  // record.
  auto data = std::make_shared<const KRVKerblinePanoramaData>(*response);
  // Cache hits are not written back. A reply without an identifier cannot be keyed, so it is not
  // cached. The whole reply is stored, which also lets zoom-0 tile lookups find it later.
  if (status != KRVKerblineStatusFromCache && !data->panoramaID().empty()) {
    panoramaCache_->storeObjectDataWithName(data->panoramaID(), kCacheVersion, response->data(),
                                            nullptr);
  }
  // Listeners are taken out before they are notified, so a listener that asks for the same key
  // again starts a new request instead of joining this finished one.
  auto listeners = takeListeners(request->stringValue(), inFlightPanoramas_);
  observe(request->stringValue(), status);
  for (const auto& listener : listeners) listener->panoramaRequestSucceeded(request, data);
}

void KRVKerblineService::panoramaRequestFailed(KRVKerblineStatus status,
                                               const KRVKerblinePanoramaRequestPtr& request,
                                               const std::optional<platform::Error>& error) {
  auto listeners = takeListeners(request->stringValue(), inFlightPanoramas_);
  observe(request->stringValue(), status);
  // Only transport errors are passed on. Empty and throttled replies reach the listeners with no
  // error.
  const auto reported = status == KRVKerblineStatusError ? error : std::nullopt;
  for (const auto& listener : listeners) listener->panoramaRequestFailed(request, reported);
}

void KRVKerblineService::tileRequestSucceeded(KRVKerblineStatus status,
                                              const KRVKerblineTileRequestPtr& request,
                                              const ResponsePtr& response) {
  auto tiles = KRVKerblineProtoUtil::tilesFromResponseProto(*response);
  // A count other than one is reported. More than one tile is tolerated, and only the first is
  // handed out.
  if (tiles.size() != 1) {
    KRV_REPORT_ERROR_INTERNAL("KBN: tilecount: %zu status: %d request: %s", tiles.size(),
                              static_cast<int>(status), request->stringValue().c_str());
  }
  if (tiles.empty()) {
    // Caching or handing out a reply without its tile would leave the view waiting for that
    // tile for good: it fails as an empty reply does, and the next request asks again.
    tileRequestFailed(KRVKerblineStatusEmpty, request, std::nullopt);
    return;
  }
  // Only fresh replies are stored, under the tile's cache key.
  if (status != KRVKerblineStatusFromCache) {
    panoramaTileCache_->storeObjectDataWithName(request->cacheKey(), kCacheVersion,
                                                response->data(), nullptr);
  }
  // The status observer is told after the listeners are taken out and before any listener is
  // called, as on the panorama path.
  auto listeners = takeListeners(request->cacheKey(), inFlightTiles_);
  observe(request->cacheKey(), status);
  for (const auto& listener : listeners) listener->tileRequestSucceeded(request, tiles.front());
}

void KRVKerblineService::tileRequestFailed(KRVKerblineStatus status,
                                           const KRVKerblineTileRequestPtr& request,
                                           const std::optional<platform::Error>& error) {
  auto listeners = takeListeners(request->cacheKey(), inFlightTiles_);
  observe(request->cacheKey(), status);
  // As with panoramas, only a transport error reaches the listeners. An empty tile reply,
  // including one with no tile in it, arrives without an error.
  const auto reported = status == KRVKerblineStatusError ? error : std::nullopt;
  for (const auto& listener : listeners) listener->tileRequestFailed(request, reported);
}

bool KRVKerblineService::waitForQueueWithTimeout(double seconds) {
  // Each cache gets the full timeout in turn, so the total wait can reach twice the timeout. The
  // result is true only if both caches drained.
  const bool panoramas = panoramaCache_->waitForQueueWithTimeout(seconds);
  const bool tiles = panoramaTileCache_->waitForQueueWithTimeout(seconds);
  return panoramas && tiles;
}
