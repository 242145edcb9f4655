// Replies and the upkeep of the caches.

#include "base/internal_report.h"
#include "base/system_clock.h"
#include "platform/foundation/notification_center.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/pertile.pb.h"
#include "proto/messages/tile.pb.h"
#include "proto/messages/tile_coordinate.pb.h"
#include "proto/pb_mutable_array.h"
#include "services/core_client_parameters.h"
#include "tileservice/braid_tile_service.h"

// Turns one batch reply into per-coordinate outcomes. A transport error, a missing message or a
// reply the proto step rejects fails every answer; otherwise request i is paired with responses[i]
// and is failed, revalidated from what is held, or given a new tile that is also queued for the
// single disk write.
void KRVBRAIDTileService::handleServerResponse(
    KRVx_PBMessagePtr response, std::optional<platform::Error> error,
    const std::vector<std::shared_ptr<KRVTileRequest>>& tileRequests, bool isExternalRequest) {
  // Inside the group until the disk write is handed over, so that whoever heard a callback and
  // then waits for the service also waits for that write.
  dispatchGroup_->enter();
  KRVTileBatchResponse batch(name(), zoomShift(), tileRequests);
  bool batchFailed = false;
  // batchFailed tells a failure of the whole reply apart from the server answering that one tile
  // is missing.
  if (error || !response || !processResponseProto(*response, batch)) {
    batch.failEverything();
    batchFailed = true;
  }
  const auto& responses = batch.responses();
  std::vector<std::shared_ptr<const KRVCacheableTileData>> toStore;
  for (size_t i = 0; i < tileRequests.size(); ++i) {
    const RequestPtr& request = tileRequests[i];
    const CoordsPtr& coords = request->tileCoords();
    const auto& answer = responses[i];
    // Checked before the answer, so a request failed by failAllInFlightRequests has its chain
    // finished as failed even when the reply carries the tile.
    if (request->forcedToFail()) {
      completeRequestsForCoords(coords, KRVTileRequestStatus::kFailed, nullptr, nullptr);
    } else if (answer == KRVTileResponse::failure()) {
      // Only a per-tile failure in a reply that was understood marks the coordinates not found;
      // after a whole-batch failure nothing is marked, so the next request asks the server again.
      if (!batchFailed && memCache_) memCache_->markKeyAsNotFound(coords);
      completeRequestsForCoords(coords, KRVTileRequestStatus::kFailed, nullptr, nullptr);
    } else if (answer == KRVTileResponse::damaged()) {
      // Not a tile the server lacks: nothing is remembered, and the next request asks again.
      completeRequestsForCoords(coords, KRVTileRequestStatus::kFailed, nullptr, nullptr);
    } else if (answer == KRVTileResponse::empty()) {
      // An empty answer keeps the tile already held and only renews its validation time.
      refreshTileValidationCompleting(request);
    } else if (const auto& tile = answer->tile()) {
      int32_t fetchType;
      {
        std::lock_guard lock(mutex_);
        // The chain's aggregate fetch type is read under mutex_, which failAllInFlightRequests
        // also holds while walking the chains.
        fetchType = request->aggregateFetchType();
      }
      // Only tiles wanted on screen enter the memory cache; a prefetch reply goes to disk alone.
      if (fetchType == kFetchTypeOnScreen) updateMemCache(tile, coords, "network tile response");
      // For an external request the chain is not completed here, but the tile is still cached in
      // memory and on disk.
      if (!isExternalRequest) {
        completeRequestsForCoords(coords, KRVTileRequestStatus::kTile, tile, nullptr);
      }
      // The stored validation time is the tile's own when it has an expiration state, else the
      // clock's current time; a tile without cacheable data is stored with empty data.
      auto state = tile->expirationState();
      toStore.push_back(KRVCacheableTileData::cacheableDataWithCoords(
          coords, state ? state->validationTime() : timingClock_->currentTimeMillis(),
          tile->perTileEpoch(), tile->perTileEpoch(), tile->dataVersion(),
          answer->cachableData().value_or(platform::Data())));
    } else {
      completeRequestsForCoords(coords, KRVTileRequestStatus::kFailed, nullptr, nullptr);
    }
  }
  // One write for the whole reply, after every caller has heard.
  if (!toStore.empty()) tileDataCache_->storeCacheableTileDatas(toStore, nullptr);
  dispatchGroup_->leave();
}

// External replies are moved onto completionQueue_ inside the dispatch group; the weak pointer
// lets a released service drop the reply instead of being kept alive by it.
void KRVBRAIDTileService::handleExternalServerResponse(
    KRVx_PBMessagePtr response, std::optional<platform::Error> error,
    const std::vector<std::shared_ptr<KRVTileRequest>>& tileRequests) {
  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  dispatchGroup_->async(completionQueue_, [weak, response, error, tileRequests] {
    if (auto self = weak.lock()) self->handleServerResponse(response, error, tileRequests, true);
  });
}

// A memory hit that is a real tile is refreshed at once. Otherwise the disk copy for the request's
// data version is loaded and turned into a tile, and the request completes from that, failing when
// nothing usable is found.
void KRVBRAIDTileService::refreshTileValidationCompleting(const RequestPtr& request) {
  const CoordsPtr& coords = request->tileCoords();
  std::shared_ptr<KRVTile> held = memCache_ ? memCache_->objectForKey(coords) : nullptr;
  // A not-found mark holds no tile: look on disk like for an empty memory cache, so that the
  // chain is always finished and later requests do not join a request that never ends.
  if (held && !isMarker(held)) {
    completeRefreshedRequest(request, held);
    return;
  }
  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  // Entered before the load and left in its callback, so waiting on the work queue also waits for
  // the disk read.
  dispatchGroup_->enter();
  tileDataCache_->loadTileForTileCoords(
      coords, request->dataVersion(),
      [weak, request](bool found, const std::optional<platform::Data>& data, bool isTileStoreData,
                      int32_t, int32_t serverPerTileEpoch, int64_t validationTime) {
        auto self = weak.lock();
        if (!self) return;
        // Memory is left alone: the held tile was not there to refresh.
        self->completeRefreshedRequest(
            request,
            self->tileFromCacheAnswer(self->tileDataCache_, *request, found, data, isTileStoreData,
                                      serverPerTileEpoch, validationTime));
        self->dispatchGroup_->leave();
      });
}

void KRVBRAIDTileService::completeRefreshedRequest(const RequestPtr& request,
                                                   const std::shared_ptr<KRVTile>& tile) {
  const CoordsPtr& coords = request->tileCoords();
  if (!tile) {
    completeRequestsForCoords(coords, KRVTileRequestStatus::kFailed, nullptr, nullptr);
    return;
  }
  int64_t now = timingClock_->currentTimeMillis();
  tile->refreshValidationTime(now);
  tileDataCache_->updateTileCoords(coords, now, nullptr);
  completeRequestsForCoords(coords, KRVTileRequestStatus::kTile, tile, nullptr);
}

// Marks every cache-side and network-side request as forced to fail and collects it under mutex_,
// then runs the callbacks after the lock is released. The requests stay registered, and a later
// reply finishes their chain as failed.
void KRVBRAIDTileService::failAllInFlightRequests() {
  std::vector<RequestPtr> failed;
  {
    std::lock_guard lock(mutex_);
    auto fail = [&failed](const RequestPtr& request) {
      request->setForcedToFail(true);
      request->saveAndClearCallback();
      failed.push_back(request);
    };
    for (const auto& request : cacheRequestsInFlight_) fail(request);
    for (const auto& [key, head] : requestsInFlight_) {
      // Walks each chain from its head through nextDuplicate, so requests that joined a pending
      // one fail too.
      for (RequestPtr request = head; request; request = request->nextDuplicate()) fail(request);
    }
  }
  for (const auto& request : failed) {
    request->invokeCallback(*this, KRVTileRequestStatus::kFailed, nullptr, true);
  }
}

void KRVBRAIDTileService::deleteTileMemCaches() {
  if (memCache_) memCache_->removeAllObjects();
}

void KRVBRAIDTileService::deleteTileCaches() { deleteCaches(true); }

void KRVBRAIDTileService::deleteOnlineTileCaches() { deleteCaches(false); }

// The offline cache is deleted only after the disk cache, and only when includingOffline is set;
// the invalidation notification follows the last deletion. The data-version reset and the memory
// wipe happen at once, before either deletion finishes.
void KRVBRAIDTileService::deleteCaches(bool includingOffline) {
  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  tileDataCache_->deleteTileDataCacheWithCompletionHandler([weak, includingOffline] {
    auto self = weak.lock();
    if (!self) return;
    if (!includingOffline) {
      self->notifyCachesInvalidated();
      return;
    }
    self->offlineTileDataCache_->deleteTileDataCacheWithCompletionHandler([weak] {
      if (auto self = weak.lock()) self->notifyCachesInvalidated();
    });
  });
  {
    std::lock_guard lock(mutex_);
    dataVersion_ = -1;
  }
  deleteTileMemCaches();
}

void KRVBRAIDTileService::notifyCachesInvalidated() {
  platform::NotificationCenter::defaultCenter()->post(kKRVTileServiceCachesWereInvalidated,
                                                      shared_from_this());
}

// Ignores -1, the value deleteCaches leaves behind, and an unchanged version, so a repeated
// version writes nothing.
void KRVBRAIDTileService::updateDataVersion(int32_t dataVersion) {
  if (dataVersion == -1) return;
  bool wipe = false;
  {
    std::lock_guard lock(mutex_);
    if (dataVersion == dataVersion_) return;
    // The wipe flag is read under the lock, but the deletion runs after the lock is released;
    // unlike deleteCaches, this path leaves the offline cache alone.
    wipe = (serviceFlags_ & kFlagDataVersionChangeDeletesCaches) != 0;
    dataVersion_ = dataVersion;
  }
  if (wipe) {
    deleteTileMemCaches();
    std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
    tileDataCache_->deleteTileDataCacheWithCompletionHandler([weak] {
      if (auto self = weak.lock()) self->notifyCachesInvalidated();
    });
  }
  storeProperty(kTileDataVersionKey, int64_t{dataVersion});
}

void KRVBRAIDTileService::setServerSchemaVersionSource(std::function<uint32_t()> source) {
  std::lock_guard lock(mutex_);
  serverSchemaVersionSource_ = std::move(source);
}

// Does nothing until cache start-up has finished. An injected source wins over the client
// parameters, and version 0 means no requirement. A recorded 0 only stores the version; for
// example, recorded 5 with required 6 deletes the caches and then stores 6.
void KRVBRAIDTileService::verifyDiskCacheServerSchemaVersion() {
  std::function<uint32_t()> source;
  {
    std::lock_guard lock(mutex_);
    if (!hasCacheInitFinished_) return;
    source = serverSchemaVersionSource_;
  }
  uint32_t version = 0;
  if (source) {
    version = source();
  } else if (clientParameters_) {
    auto vectorMaps = clientParameters_->vectorMapsParams();
    if (vectorMaps) version = static_cast<uint32_t>(vectorMaps->diskCacheServerSchemaVersion());
  }
  if (version == 0) return;
  auto stored = tileDataCache_->propertyForKey(kServerSchemaVersionKey);
  const auto recorded = static_cast<uint32_t>(stored ? stored->intValue(0) : 0);
  if (recorded == version) return;
  if (recorded != 0) deleteTileCaches();
  storeProperty(kServerSchemaVersionKey, int64_t{version});
}

void KRVBRAIDTileService::storeProperty(const std::string& key, const std::string& value) {
  tileDataCache_->setProperty(platform::Value(value), key);
}

void KRVBRAIDTileService::storeProperty(const std::string& key, int64_t value) {
  // Numbers are kept as doubles, which hold every 32-bit version exactly.
  tileDataCache_->setProperty(platform::Value(static_cast<double>(value)), key);
}

// Each matrix lists epochs row by row for a rectangle rowWidth columns wide, starting at the
// top-left tile it names. Every cell updates the epoch map and any held tile and queues a disk
// record; the notification is posted even when no matrix had epochs.
void KRVBRAIDTileService::processPerTileResponse(const KRVx_PXHMapPerTileResponseProto& response) {
  platform::Value::Dictionary newEpochs;
  std::optional<platform::Value::Array> updatedEmptyTiles;
  std::vector<std::shared_ptr<const KRVCacheableTileData>> toStore;
  if (response.pertileMatrixArray_Count() > 0) {
    for (const auto& object : response.pertileMatrixArray()->objects()) {
      const auto& matrix = static_cast<const KRVx_TVBPerTileMatrix&>(*object);
      const uint64_t count = matrix.epochArray_Count();
      if (count == 0) continue;
      const int32_t width = matrix.rowWidth();
      // A zero or negative width is reported and the matrix skipped, which also keeps the division
      // below from dividing by zero.
      if (width <= 0) {
        KRV_REPORT_ERROR_INTERNAL(
            "Pertile response has non-zero epochCount (%llu) but rowWidth of %d. Matrix: %s.",
            static_cast<unsigned long long>(count), width, matrix.description().c_str());
        continue;
      }
      const int64_t now = timingClock_->currentTimeMillis();
      auto topLeft = matrix.topLeftTile();
      const int32_t zoom = topLeft ? topLeft->zoom() : 0;
      const int32_t left = topLeft ? topLeft->x() : 0;
      const int32_t top = topLeft ? topLeft->y() : 0;
      // Epochs past the last whole row are ignored.
      const uint64_t rows = count / static_cast<uint64_t>(width);
      for (uint64_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < width; ++c) {
          auto coords =
              std::make_shared<const KRVTileCoords>(zoom, left + c, top + static_cast<int32_t>(r));
          const int32_t epoch = matrix.epochArray()->int32AtIndex(r * width + c);
          newEpochs[coords->stringValue()] = platform::Value(static_cast<double>(epoch));
          std::shared_ptr<KRVTile> held = tileFromMemCache(coords, false);
          if (epoch == -1) {
            // The server has nothing there any more.
            if (held && held->perTileEpoch() != -1) {
              if (!updatedEmptyTiles) updatedEmptyTiles.emplace();
              updatedEmptyTiles->push_back(platform::Value(coords->stringValue()));
            }
            if (auto empty = emptyTileForTileCoords(coords, now, -1, 0)) {
              updateMemCache(empty, coords, "pertile response");
            }
          } else if (held && !isMarker(held)) {
            // Not-found marks are skipped; a real held tile takes the new epoch together with the
            // current time.
            held->refreshServerPerTileEpoch(epoch, now);
          }
          toStore.push_back(KRVCacheableTileData::cacheableDataWithCoords(coords, now, epoch));
        }
      }
    }
  }
  if (!toStore.empty()) tileDataCache_->storeCacheableTileDatas(toStore, nullptr);
  platform::Value::Dictionary userInfo;
  userInfo[kKRVTileServicePerTileEpochsWereUpdated_NewEpochsMapKey] =
      platform::Value(std::move(newEpochs));
  if (updatedEmptyTiles) {
    userInfo[kKRVTileServicePerTileEpochsWereUpdated_UpdatedEmptyTilesKey] =
        platform::Value(std::move(*updatedEmptyTiles));
  }
  platform::NotificationCenter::defaultCenter()->post(kKRVTileServicePerTileEpochsWereUpdated,
                                                      shared_from_this(),
                                                      platform::Value(std::move(userInfo)));
}

// Runs on startQueue_ and checks memory first, where any held tile failing the predicate ends the
// check with false. Tiles not in memory are then checked on disk, and any still missing in the
// offline cache; the result is true only when the last set checked comes back empty or absent.
void KRVBRAIDTileService::checkTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                                             CoverageCheckPredicate predicate,
                                             std::function<void(bool)> completion) {
  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  dispatchGroup_->async(startQueue_, [weak, coordsSet, predicate, completion] {
    auto self = weak.lock();
    if (!self) return;
    KRVTileCoordsSet missing;
    for (const auto& coords : coordsSet) {
      std::shared_ptr<KRVTile> held = self->tileFromMemCache(coords, false);
      if (!held) {
        missing.insert(coords);
        continue;
      }
      auto state = held->expirationState();
      if (!predicate(coords, held->perTileEpoch(), state ? state->validationTime() : 0)) {
        completion(false);
        return;
      }
    }
    if (missing.empty()) {
      completion(true);
      return;
    }
    self->tileDataCache_->checkTileCoordsSet(
        missing, predicate,
        [weak, predicate, completion](bool ok,
                                      const std::optional<KRVTileCoordsSet>& stillMissing) {
          auto self = weak.lock();
          // A failed disk check, nothing left missing or a released service ends the check on the
          // disk result alone; an absent still-missing set counts as fully covered.
          if (!ok || !stillMissing || !self) {
            completion(ok && (!stillMissing || stillMissing->empty()));
            return;
          }
          self->offlineTileDataCache_->checkTileCoordsSet(
              *stillMissing, predicate,
              [completion](bool offlineOk, const std::optional<KRVTileCoordsSet>& offlineMissing) {
                completion(offlineOk && (!offlineMissing || offlineMissing->empty()));
              });
        });
  });
}

void KRVBRAIDTileService::clientParametersNotification(const platform::Value& userInfo) {
  // Keys are group numbers written as strings. A group counts as changed only when its key is
  // present and true, and a userInfo that is not a dictionary changes nothing.
  const auto* groups = userInfo.asDictionary();
  auto changed = [groups](const char* group) {
    if (!groups) return false;
    auto found = groups->find(group);
    return found != groups->end() && found->second.boolValue();
  };
  // Group 8: the vector-maps parameters carry the disk-cache schema version.
  if (changed("8")) {
    std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
    // The schema check is queued inside the dispatch group, so waiting on the work queue waits for
    // it; the expiry update below runs at once.
    dispatchGroup_->async(completionQueue_, [weak] {
      if (auto self = weak.lock()) self->verifyDiskCacheServerSchemaVersion();
    });
  }
  // Group 28: the tile type expirations.
  if (changed("28")) {
    if (auto rules = expirations()) {
      tileDataCache_->setExpirationPeriodMS(rules->expirationPeriodMSForTileType(tileType_));
    }
  }
  clientParametersUpdated(userInfo);
}
