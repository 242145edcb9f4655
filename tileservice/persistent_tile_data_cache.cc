/*
 * Caches tiles of one tile type in a persistent store, with an in-memory index keyed by
 * coordinates, a recency list ordered most recent first, and a set of entries whose touched dates
 * are not yet written. Every public operation queues a block through Work, which mends a damaged
 * connection before and after the block and then publishes the counts. Answers reach callers
 * through the queue's deliver. Start must succeed before loads, stores or deletions act on the
 * store, and it builds the index from the stored records. While doing so it drops damaged,
 * expired, duplicate and over-bound records. The count and size bounds are kept by Prune, which
 * evicts from the least-recent end once reservations are initialized and skips reserved tiles.
 * Expiry compares validation times against the clock minus expirationPeriodMS_, and Save writes
 * the pending touched dates.
 */
#include "tileservice/persistent_tile_data_cache.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "base/internal_report.h"
#include "base/system_clock.h"
#include "platform/foundation/application.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"
#include "platform/store/persistent_store.h"
#include "platform/store/store_connection.h"
#include "platform/store/store_error.h"
#include "tiles/tile_type.h"
#include "tiles/tile_type_expirations.h"
#include "tileservice/cache_storage_descriptor.h"

namespace {

// Marks "no minimum found" while scanning validation times; any real time compares below it.
constexpr int64_t kFarFuture = std::numeric_limits<int64_t>::max();

// Records with no size, or a size of zero or less, count as 0 bytes, so tiles without bytes never
// add to cacheSize_.
uint64_t SizeOf(const platform::CachedTileRecord& record) {
  return record.size && *record.size > 0 ? static_cast<uint64_t>(*record.size) : 0;
}

// The miss answer: not found, no data, both epochs -1 and an invalid validation time. Nothing is
// delivered when the completion is empty.
void DeliverMissing(KRVCacheWorkQueue& queue, const KRVTileDataCacheLoadCompletion& completion) {
  if (!completion) return;
  queue.deliver([completion] {
    completion(false, std::nullopt, false, -1, -1, kKRVTimingClock_InvalidTime);
  });
}

}  // namespace

// Work calls shared_from_this, so the cache must be owned by a shared_ptr, as create makes it. The
// observer holds only a weak pointer, so the notification center does not keep the cache alive. On
// a memory warning it queues FaultAll, which drops unsaved touched dates instead of writing them.
std::shared_ptr<KRVPersistentTileDataCache> KRVPersistentTileDataCache::create(
    std::shared_ptr<KRVCacheStorageDescriptor> descriptor, int32_t tileType, uint64_t maxCount,
    uint64_t maxSize, std::shared_ptr<KRVTimingClock> timingClock) {
  auto cache = std::make_shared<KRVPersistentTileDataCache>(
      std::move(descriptor), tileType, maxCount, maxSize, std::move(timingClock));
  std::weak_ptr<KRVPersistentTileDataCache> weak = cache;
  cache->memoryWarningObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(platform::kApplicationDidReceiveMemoryWarningNotification), nullptr, nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->Work([](auto& cache) { cache.FaultAll(); });
      });
  return cache;
}

KRVPersistentTileDataCache::KRVPersistentTileDataCache(
    std::shared_ptr<KRVCacheStorageDescriptor> descriptor, int32_t tileType, uint64_t maxCount,
    uint64_t maxSize, std::shared_ptr<KRVTimingClock> timingClock)
    : descriptor_(std::move(descriptor)),
      tileType_(tileType),
      maxCount_(maxCount),
      maxSize_(maxSize),
      timingClock_(std::move(timingClock)),
      queue_(kWorkQueueLabel, platform::DispatchQueue::global()) {}

// A zero token means no observer was registered.
KRVPersistentTileDataCache::~KRVPersistentTileDataCache() {
  if (memoryWarningObserver_ != 0) {
    platform::NotificationCenter::defaultCenter()->removeObserver(memoryWarningObserver_);
  }
}

// Each queued block holds a shared pointer, so the cache lives until its pending work has run.
// PublishCounts runs after every block, so the published numbers always reflect the state after
// the latest work.
void KRVPersistentTileDataCache::Work(std::function<void(KRVPersistentTileDataCache&)> block) {
  queue_.perform([self = shared_from_this(), block = std::move(block)] {
    // Damage found by the previous work, or by another cache of the store, is mended before this
    // work sees the store, and damage this work finds before the next.
    self->ReconnectIfDamaged();
    KRVCacheWorkQueue::withConnection(self->connection_, [&] { block(*self); });
    self->ReconnectIfDamaged();
    self->PublishCounts();
  });
}

// The index must be cleared before Start, because BuildIndex only adds to it. Resetting
// connection_ makes Start connect again instead of returning early.
void KRVPersistentTileDataCache::ReconnectIfDamaged() {
  if (!KRVCacheWorkQueue::needsReconnect(connection_, name())) return;
  // The records of the damaged file are gone with it: the cache starts again empty.
  index_.clear();
  recency_.clear();
  dirty_.clear();
  propertyRecords_.clear();
  cacheSize_ = 0;
  nextValidationTime_ = -1;
  connection_.reset();
  Start();
}

// Returns true at once; the real outcome arrives through the completion. A second start on a live
// connection answers true without rebuilding.
bool KRVPersistentTileDataCache::startWithCompletionHandler(
    KRVTileDataCacheBoolCompletion completion) {
  Work([completion](auto& cache) {
    const bool started = cache.Start();
    if (completion) cache.queue_.deliver([completion, started] { completion(started); });
  });
  return true;
}

// Because work runs in order, the block is delivered after any start queued before it. An empty
// block throws on the caller's thread.
void KRVPersistentTileDataCache::runWhenStarted(KRVTileDataCacheCompletion block) {
  if (!block) {
    throw platform::Exception(platform::kInvalidArgumentException, "runWhenStarted needs a block");
  }
  Work([block](auto& cache) { cache.queue_.deliver(block); });
}

// Returns early on a live connection, so repeated starts never index the records twice.
bool KRVPersistentTileDataCache::Start() {
  if (connection_) return true;
  connection_ = queue_.connect(descriptor_.get());
  if (!connection_) return false;
  KRVCacheWorkQueue::withConnection(connection_, [this] { BuildIndex(); });
  return true;
}

// A record past the count or size bound is kept only if reserved. Before reservations are
// initialized every tile counts as reserved, so only expired, damaged and duplicate records go.
// Example with reservations initialized and none reserved, maxCount_ 2, and records A, B, C
// fetched most recent first: A and B are indexed and C is deleted.
void KRVPersistentTileDataCache::BuildIndex() {
  const bool expiry = expiryOn();
  // Example: now 100000 ms with a period of 60000 gives a cutoff of 40000, and a record validated
  // at 39999 is dropped.
  const int64_t cutoff = expiry ? timingClock_->currentTimeMillis() - expirationPeriodMS_ : 0;
  std::vector<int64_t> doomed;
  int64_t minimum = kFarFuture;
  bool indexedAny = false;
  // Most recently touched first, so the recency order is built in one pass.
  for (const platform::CachedTileRecord& record :
       FetchRecords().value_or(std::vector<platform::CachedTileRecord>{})) {
    KRVTileCoordsPtr coords;
    try {
      coords = std::make_shared<const KRVTileCoords>(record.zoom, record.xCoord, record.yCoord);
    } catch (const platform::Exception&) {
      // Not a tile any service could ask for: a damaged record.
      doomed.push_back(record.id);
      continue;
    }
    if (record.size && *record.size < 0) {
      doomed.push_back(record.id);
      continue;
    }
    const bool overCount = maxCount_ != 0 && index_.size() >= maxCount_;
    const bool overSize = maxSize_ != 0 && SizeOf(record) + cacheSize_ > maxSize_;
    const bool admitted = overCount || overSize ? IsReserved(coords) : true;
    const bool expired = expiry && record.validationTime < cutoff;
    // The find keeps the first, most recently touched copy of duplicated coordinates; later copies
    // are deleted.
    if (admitted && !expired && index_.find(coords) == index_.end()) {
      AddToIndex(coords, record);
      minimum = std::min(minimum, record.validationTime);
      indexedAny = true;
    } else {
      doomed.push_back(record.id);
    }
  }
  // With nothing indexed, nextValidationTime_ keeps its previous value, which is -1 after a
  // reconnect.
  if (indexedAny) nextValidationTime_ = minimum;
  DeleteRecords(doomed);
  LoadProperties();
}

// Maps each property name to its row id, so WriteProperty can update or delete by id. On a failed
// fetch, propertyRecords_ is left as it was and properties_.load receives nullopt.
void KRVPersistentTileDataCache::LoadProperties() {
  std::optional<platform::Error> error;
  auto records = connection_->fetchProperties(tileType_, &error);
  std::optional<std::map<std::string, platform::Value>> stored;
  if (records) {
    stored.emplace();
    propertyRecords_.clear();
    for (const platform::CachePropertyRecord& record : *records) {
      (*stored)[record.name] = record.value;
      propertyRecords_[record.name] = record.id;
    }
  } else {
    KRV_REPORT_ERROR_INTERNAL("Core Data fetch failed: %s %s",
                              error ? error->description().c_str() : "", "CacheProperty");
  }
  // Keys set since creation are newer than what the store held. A write queued before the store
  // was open found no store; it is made now.
  for (const auto& [key, value] : properties_.load(stored)) WriteProperty(key, value);
}

// Answered from memory without queuing, so it works before start-up and on any thread.
std::optional<platform::Value> KRVPersistentTileDataCache::propertyForKey(const std::string& key) {
  return properties_.valueForKey(key);
}

// Memory is updated at once and the store write is queued, so reads on the caller's thread see the
// new value before it is written.
void KRVPersistentTileDataCache::setProperty(const std::optional<platform::Value>& value,
                                             const std::string& key) {
  properties_.setValue(value, key);
  Work([key, value](auto& cache) { cache.WriteProperty(key, value); });
}

// Three cases: no value deletes a known row; a known key updates its row; a new key inserts a row
// and remembers its id. Without a connection nothing is written here; LoadProperties writes it at
// start-up. The Save at the end also writes any pending touched dates.
void KRVPersistentTileDataCache::WriteProperty(const std::string& key,
                                               const std::optional<platform::Value>& value) {
  if (!connection_) return;
  auto existing = propertyRecords_.find(key);
  if (!value) {
    if (existing != propertyRecords_.end()) {
      connection_->deleteProperty(existing->second);
      propertyRecords_.erase(existing);
    }
  } else if (existing != propertyRecords_.end()) {
    connection_->updateProperty(existing->second, *value);
  } else {
    std::optional<platform::Error> error;
    platform::CachePropertyRecord record{0, tileType_, key, *value};
    if (std::optional<int64_t> id = connection_->insertProperty(record, &error)) {
      propertyRecords_[key] = *id;
    } else if (error) {
      KRV_REPORT_ERROR_INTERNAL("Failed to store property %s: %s", key.c_str(),
                                error->description().c_str());
    }
  }
  Save();
}

// Answers nullopt both without a connection and on a failed fetch; callers treat that as no
// records through value_or.
std::optional<std::vector<platform::CachedTileRecord>> KRVPersistentTileDataCache::FetchRecords() {
  if (!connection_) {
    KRV_REPORT_ERROR_INTERNAL("KRVTileDataCache start not called or failed");
    return std::nullopt;
  }
  std::optional<platform::Error> error;
  auto records = connection_->fetchTiles(tileType_, &error);
  if (!records) {
    KRV_REPORT_ERROR_INTERNAL("Core Data fetch failed: %s %s",
                              error ? error->description().c_str() : "", "CachedTile");
  }
  return records;
}

// Appends at the least-recent end. This gives the right order during BuildIndex, whose records
// come most recent first, while StoreOne moves new tiles to the front with Touch. Callers add only
// coordinates not already indexed.
KRVPersistentTileDataCache::Entry& KRVPersistentTileDataCache::AddToIndex(
    const KRVTileCoordsPtr& coords, const platform::CachedTileRecord& record) {
  auto [it, inserted] = index_.emplace(coords, Entry{record, coords, recency_.end(), false});
  (void)inserted;
  recency_.push_back(coords);
  it->second.recency = std::prev(recency_.end());
  cacheSize_ += SizeOf(record);
  return it->second;
}

// Removes the entry from memory only; deleting the row is the caller's job. The min keeps the
// unsigned size from wrapping below zero.
void KRVPersistentTileDataCache::Unindex(Index::iterator it) {
  recency_.erase(it->second.recency);
  cacheSize_ -= std::min(cacheSize_, SizeOf(it->second.record));
  index_.erase(it);
}

// dirty_ holds each coordinate at most once because of the flag. Moving the entry to the front of
// recency_ makes Prune evict it last.
void KRVPersistentTileDataCache::Touch(Entry& entry) {
  entry.record.touched = platform::Date::now();
  if (!entry.dirty) {
    entry.dirty = true;
    dirty_.insert(entry.coords);
  }
  recency_.splice(recency_.begin(), recency_, entry.recency);
}

// Leaves the coordinates in dirty_, but Save skips entries whose flag is clear, so the touched
// date is never written.
void KRVPersistentTileDataCache::Fault(Entry& entry) { entry.dirty = false; }

// Discards every unsaved touch; this is queued on a memory warning.
void KRVPersistentTileDataCache::FaultAll() {
  for (const KRVTileCoordsPtr& coords : dirty_) {
    if (auto found = index_.find(coords); found != index_.end()) Fault(found->second);
  }
  dirty_.clear();
}

// A truthy result from updateTile counts as a failed write, and the save error counts too. dirty_
// is cleared either way, so failed writes are not retried.
bool KRVPersistentTileDataCache::Save() {
  if (!connection_) return false;
  bool written = true;
  for (const KRVTileCoordsPtr& coords : dirty_) {
    auto found = index_.find(coords);
    if (found == index_.end() || !found->second.dirty) continue;
    if (connection_->updateTile(found->second.record)) written = false;
    found->second.dirty = false;
  }
  dirty_.clear();
  std::optional<platform::Error> error = connection_->save();
  return written && !error;
}

void KRVPersistentTileDataCache::DeleteRecords(const std::vector<int64_t>& ids) {
  // Saved in batches, so that a long deletion never holds one huge transaction.
  if (!connection_ || ids.empty()) return;
  connection_->deleteTiles(ids);
}

// Used by BuildIndex to decide whether a record past a bound may stay.
bool KRVPersistentTileDataCache::IsReserved(const KRVTileCoordsPtr& coords) const {
  // Until the tile services have said what they hold, every tile counts as reserved.
  return !reservationsInitialized_ || reservations_.isReserved(coords);
}

// A negative period turns expiry off, and so does a missing clock.
bool KRVPersistentTileDataCache::expiryOn() const {
  return timingClock_ != nullptr && expirationPeriodMS_ >= 0;
}

// Walks from the least-recent end. Reserved tiles are stepped over and stay even while a bound is
// exceeded, and the walk stops once within bounds or at the front. Example: maxCount_ 3, four
// entries, and the last one reserved: the one before it is evicted. Nothing is evicted before
// reservations are initialized. Rows are deleted but not saved; the caller saves.
bool KRVPersistentTileDataCache::Prune() {
  if (!reservationsInitialized_) return false;
  auto over = [this] {
    return (maxCount_ != 0 && index_.size() > maxCount_) ||
           (maxSize_ != 0 && cacheSize_ > maxSize_);
  };
  bool removed = false;
  auto position = recency_.end();
  // Erasing the candidate leaves position valid, because list erasure invalidates only the erased
  // node.
  while (position != recency_.begin() && over()) {
    auto candidate = std::prev(position);
    if (reservations_.isReserved(*candidate)) {
      position = candidate;
      continue;
    }
    auto found = index_.find(*candidate);
    const int64_t id = found->second.record.id;
    Unindex(found);
    countEject();
    if (connection_) connection_->deleteTile(id);
    removed = true;
  }
  return removed;
}

// Does nothing without a clock or with an empty index. Callers check the period's sign through
// expiryOn, or as setExpirationPeriodMS does.
void KRVPersistentTileDataCache::RemoveExpiredTilesIfNecessary() {
  if (!timingClock_ || index_.empty()) return;
  const int64_t cutoff = timingClock_->currentTimeMillis() - expirationPeriodMS_;
  // The next validation time is a lower bound: nothing can have expired while it is not behind.
  if (nextValidationTime_ >= 0 && nextValidationTime_ > cutoff) return;
  std::vector<Index::iterator> expired;
  std::vector<int64_t> ids;
  int64_t minimum = kFarFuture;
  for (auto it = index_.begin(); it != index_.end(); ++it) {
    if (it->second.record.validationTime < cutoff) {
      expired.push_back(it);
      ids.push_back(it->second.record.id);
    } else {
      minimum = std::min(minimum, it->second.record.validationTime);
    }
  }
  DeleteRecords(ids);
  // -1 when every tile expired, so the next call scans again instead of skipping.
  nextValidationTime_ = minimum == kFarFuture ? -1 : minimum;
  for (auto it : expired) Unindex(it);
}

// The second argument is unused. While a whole-cache deletion is pending, the answer is a miss
// that is not counted.
void KRVPersistentTileDataCache::loadTileForTileCoords(const KRVTileCoordsPtr& coords, int32_t,
                                                       KRVTileDataCacheLoadCompletion completion) {
  Work([coords, completion](auto& cache) {
    if (!cache.connection_ || cache.pendingDeletions_.load() > 0 || !coords) {
      DeliverMissing(cache.queue_, completion);
      return;
    }
    if (cache.expiryOn()) cache.RemoveExpiredTilesIfNecessary();
    auto found = cache.index_.find(coords);
    if (found == cache.index_.end()) {
      cache.countMiss();
      DeliverMissing(cache.queue_, completion);
      return;
    }
    Entry& entry = found->second;
    std::optional<platform::Error> error;
    std::optional<platform::Data> data = cache.connection_->tileData(entry.record.id, &error);
    if (!cache.IsWhole(entry.record, data, error)) {
      // Bytes that did not read back whole, or not as this cache stored them, are never
      // handed out: the tile counts as missing and is fetched again.
      cache.countMiss();
      cache.DropUnreadable(found, error);
      DeliverMissing(cache.queue_, completion);
      return;
    }
    // A hit moves the tile to the front of the recency list, so Prune evicts it last.
    cache.Touch(entry);
    cache.countHit();
    // Copied because the answer runs later on the callback queue, while later work may change or
    // erase the entry.
    const platform::CachedTileRecord record = entry.record;
    if (completion) {
      cache.queue_.deliver([completion, data = std::move(data), record] {
        completion(true, data, false, record.perTileEpoch, record.serverPerTileEpoch,
                   record.validationTime);
      });
    }
    // The bytes leave memory with the answer; the touched date stays unsaved.
    cache.Fault(entry);
  });
}

// Examples: size 512 with 512 bytes read is whole, and size 512 with 500 bytes is not. No bytes
// and no size is whole, as for an empty tile, while no bytes with a size is not.
bool KRVPersistentTileDataCache::IsWhole(const platform::CachedTileRecord& record,
                                         const std::optional<platform::Data>& data,
                                         const std::optional<platform::Error>& error) const {
  if (error) return false;
  // A record without bytes (empty tile, announced epoch) has no size; one with bytes has theirs.
  if (!data) return !record.size;
  return record.size && *record.size == static_cast<int64_t>(data->size());
}

// Always leaves the index, but the row is deleted only for a damaged-record store error. For other
// errors the row stays in the store and is indexed again at the next start-up.
void KRVPersistentTileDataCache::DropUnreadable(Index::iterator found,
                                                const std::optional<platform::Error>& error) {
  const int64_t id = found->second.record.id;
  const std::string coords = found->second.coords->stringValue();
  Unindex(found);
  if (!error || error->domain != platform::kStoreErrorDomain) return;
  if (error->code == platform::kStoreErrorDamagedRecord) {
    // SQLite took the page but the row is not what was written: it goes from the store too.
    KRV_REPORT_ERROR_INTERNAL("Dropped damaged tile %s of %s: %s", coords.c_str(), name().c_str(),
                              error->description().c_str());
    connection_->deleteTile(id);
    Save();
  }
}

// Succeeds with the set of unindexed coordinates, or nullopt if all are indexed. The first indexed
// tile failing the predicate answers false with no set and ends the check, and missing tiles never
// reach the predicate.
void KRVPersistentTileDataCache::checkTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                                                    KRVTileDataCacheCheckPredicate predicate,
                                                    KRVTileDataCacheCheckCompletion completion) {
  Work([coordsSet, predicate, completion](auto& cache) {
    std::optional<KRVTileCoordsSet> missing;
    for (const KRVTileCoordsPtr& coords : coordsSet) {
      auto found = cache.index_.find(coords);
      if (found == cache.index_.end()) {
        if (!missing) missing.emplace();
        missing->insert(coords);
        continue;
      }
      const platform::CachedTileRecord& record = found->second.record;
      if (predicate && !predicate(coords, record.perTileEpoch, record.validationTime)) {
        if (completion) cache.queue_.deliver([completion] { completion(false, std::nullopt); });
        return;
      }
    }
    if (completion) cache.queue_.deliver([completion, missing] { completion(true, missing); });
  });
}

// Entries that are null or have no coordinates are skipped. The first failing StoreOne saves what
// was already handled and answers false.
void KRVPersistentTileDataCache::storeCacheableTileDatas(
    const std::vector<std::shared_ptr<const KRVCacheableTileData>>& datas,
    KRVTileDataCacheBoolCompletion completion) {
  Work([datas, completion](auto& cache) {
    auto deliver = [&cache, &completion](bool saved) {
      if (completion) cache.queue_.deliver([completion, saved] { completion(saved); });
    };
    if (!cache.connection_) return deliver(false);
    std::vector<KRVTileCoordsPtr> stored;
    std::vector<KRVTileCoordsPtr> inserted;
    int64_t minimum = kFarFuture;
    for (const auto& data : datas) {
      if (!data || !data->tileCoords()) continue;
      minimum = std::min(minimum, data->validationTime());
      if (!cache.StoreOne(*data, &stored, &inserted)) {
        // What was handled before is kept; an open change would keep the other caches of the
        // store from writing.
        cache.Save();
        return deliver(false);
      }
    }
    // Lowers the expiry bound to the earliest new validation time so the next scan is not skipped.
    // Example: a bound of 50000 and a new minimum of 30000 give 30000.
    if (minimum != kFarFuture &&
        (cache.nextValidationTime_ < 0 || cache.nextValidationTime_ > minimum)) {
      cache.nextValidationTime_ = minimum;
    }
    // If the save fails, the newly inserted coordinates leave the index, while existing entries
    // keep their changed fields in memory.
    const bool saved = cache.Save();
    if (!saved) {
      // The store dropped the new records; the index must not answer for them.
      for (const KRVTileCoordsPtr& coords : inserted) {
        if (auto found = cache.index_.find(coords); found != cache.index_.end()) {
          cache.Unindex(found);
        }
      }
    }
    for (const KRVTileCoordsPtr& coords : stored) {
      if (auto found = cache.index_.find(coords); found != cache.index_.end()) {
        cache.Fault(found->second);
      }
    }
    deliver(saved);
  });
}

// New coordinates get a row first, so the record has an id before its bytes are set. With bytes,
// the old size is swapped for the new one: for example, cacheSize_ 1000 with an old size of 400
// and new bytes of 600 gives 1200. An epoch-only update on a known tile keeps its bytes and
// perTileEpoch. Afterwards the tile is touched, expiry and the bounds are applied, and eviction
// rows are saved by the caller.
bool KRVPersistentTileDataCache::StoreOne(const KRVCacheableTileData& data,
                                          std::vector<KRVTileCoordsPtr>* stored,
                                          std::vector<KRVTileCoordsPtr>* inserted) {
  const KRVTileCoordsPtr& coords = data.tileCoords();
  auto found = index_.find(coords);
  const bool existed = found != index_.end();
  Entry* entry = existed ? &found->second : nullptr;
  if (!existed) {
    platform::CachedTileRecord record;
    record.type = tileType_;
    record.zoom = coords->zoom();
    record.xCoord = coords->x();
    record.yCoord = coords->y();
    record.touched = platform::Date::now();
    record.validationTime = data.validationTime();
    record.serverPerTileEpoch = data.serverPerTileEpoch();
    std::optional<platform::Error> error;
    std::optional<int64_t> id = connection_->insertTile(record, &error);
    if (!id) {
      KRV_REPORT_ERROR_INTERNAL("Failed to insert tile %s: %s", coords->stringValue().c_str(),
                                error ? error->description().c_str() : "");
      return false;
    }
    record.id = *id;
    entry = &AddToIndex(coords, record);
    inserted->push_back(coords);
  }
  platform::CachedTileRecord& record = entry->record;
  record.serverPerTileEpoch = data.serverPerTileEpoch();
  record.validationTime = data.validationTime();
  std::optional<platform::Error> failure;
  if (!data.serverPerTileEpochOnly()) {
    cacheSize_ -= std::min(cacheSize_, SizeOf(record));
    record.size = static_cast<int64_t>(data.data().size());
    cacheSize_ += data.data().size();
    record.perTileEpoch = data.perTileEpoch();
    failure = connection_->setTileData(record.id, data.data());
  } else if (data.serverPerTileEpoch() == -1) {
    // The server says the tile is empty: its bytes go.
    cacheSize_ -= std::min(cacheSize_, SizeOf(record));
    record.size.reset();
    record.perTileEpoch = -1;
    failure = connection_->setTileData(record.id, std::nullopt);
  } else if (!existed) {
    // Only an announced epoch: a record without bytes.
    record.size.reset();
    record.perTileEpoch = -1;
  }
  if (failure) {
    KRV_REPORT_ERROR_INTERNAL("Failed to store tile %s: %s", coords->stringValue().c_str(),
                              failure->description().c_str());
    return false;
  }
  stored->push_back(coords);
  Touch(*entry);
  if (expiryOn()) RemoveExpiredTilesIfNecessary();
  Prune();
  return true;
}

void KRVPersistentTileDataCache::updateTileCoords(const KRVTileCoordsPtr& coords,
                                                  int64_t validationTime,
                                                  KRVTileDataCacheBoolCompletion completion) {
  // A negative time is reported and clamped to 0 on the caller's thread.
  if (validationTime < 0) {
    KRV_REPORT_ERROR_INTERNAL("Bad validationTime: %" PRId64, validationTime);
    validationTime = 0;
  }
  Work([coords, validationTime, completion](auto& cache) {
    bool updated = false;
    if (cache.connection_) {
      auto found = cache.index_.find(coords);
      const bool known = found != cache.index_.end();
      if (known) {
        cache.Touch(found->second);
        found->second.record.validationTime = validationTime;
      }
      // Save runs even for unknown coordinates, but only a known tile with a successful save
      // answers true.
      updated = cache.Save() && known;
    }
    if (completion) cache.queue_.deliver([completion, updated] { completion(updated); });
  });
}

// Only in memory; the date is written by the next Save.
void KRVPersistentTileDataCache::touchTileForTileCoords(const KRVTileCoordsPtr& coords) {
  Work([coords](auto& cache) {
    if (auto found = cache.index_.find(coords); found != cache.index_.end()) {
      cache.Touch(found->second);
    }
  });
}

// A new non-negative period resets the expiry bound to -1, because a bound computed under the old
// period could skip a needed scan; the scan follows at once. A negative period only turns expiry
// off.
void KRVPersistentTileDataCache::setExpirationPeriodMS(int64_t periodMS) {
  Work([periodMS](auto& cache) {
    if (periodMS == cache.expirationPeriodMS_) return;
    cache.expirationPeriodMS_ = periodMS;
    if (periodMS >= 0) {
      cache.nextValidationTime_ = -1;
      cache.RemoveExpiredTilesIfNecessary();
    }
  });
}

// Runs once. The first time, it prunes whatever built up past the bounds and saves only if
// something was removed.
void KRVPersistentTileDataCache::setReservationsAreInitialized() {
  Work([](auto& cache) {
    if (cache.reservationsInitialized_) return;
    cache.reservationsInitialized_ = true;
    if (cache.connection_ && cache.Prune()) cache.Save();
  });
}

// The client pointer serves only as a key for the reservation.
void KRVPersistentTileDataCache::reserveTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                                                      const void* client) {
  Work([coordsSet, client](auto& cache) { cache.reservations_.reserveSet(coordsSet, client); });
}

void KRVPersistentTileDataCache::cancelReservationForClient(const void* client) {
  Work([client](auto& cache) { cache.reservations_.cancelReservationForClient(client); });
}

void KRVPersistentTileDataCache::deleteTileWithCoords(const KRVTileCoordsPtr& coords,
                                                      KRVTileDataCacheBoolCompletion completion) {
  deleteTileCoordsSet(KRVTileCoordsSet{coords}, std::move(completion));
}

// Answers true without saving when none of the coordinates were indexed, and false without a
// connection.
void KRVPersistentTileDataCache::deleteTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                                                     KRVTileDataCacheBoolCompletion completion) {
  Work([coordsSet, completion](auto& cache) {
    bool saved = false;
    if (cache.connection_) {
      bool deleted = false;
      for (const KRVTileCoordsPtr& coords : coordsSet) {
        auto found = cache.index_.find(coords);
        if (found == cache.index_.end()) continue;
        const int64_t id = found->second.record.id;
        cache.Unindex(found);
        cache.connection_->deleteTile(id);
        deleted = true;
      }
      saved = deleted ? cache.Save() : true;
    }
    if (completion) cache.queue_.deliver([completion, saved] { completion(saved); });
  });
}

// The in-memory index is emptied before the rows are deleted; propertyRecords_ is left as it is.
// The completion is delivered even without a connection.
void KRVPersistentTileDataCache::deleteTileDataCacheWithCompletionHandler(
    KRVTileDataCacheCompletion completion) {
  // Counted on the caller's thread, so loads queued earlier but run later already see it.
  ++pendingDeletions_;
  Work([completion](auto& cache) {
    --cache.pendingDeletions_;
    cache.index_.clear();
    cache.recency_.clear();
    cache.dirty_.clear();
    cache.cacheSize_ = 0;
    cache.nextValidationTime_ = -1;
    if (cache.connection_) {
      std::vector<int64_t> ids;
      for (const auto& record :
           cache.FetchRecords().value_or(std::vector<platform::CachedTileRecord>{})) {
        ids.push_back(record.id);
      }
      cache.DeleteRecords(ids);
    }
    cache.queue_.deliver(completion);
  });
}

// With an empty set the completion is delivered at once, without queued work. Otherwise only store
// rows are deleted; no index is changed.
bool KRVPersistentTileDataCache::deleteTileDataCachesExceptTypes(
    const std::set<int32_t>& keptTypes, KRVTileDataCacheCompletion completion) {
  if (keptTypes.empty()) {
    queue_.deliver(std::move(completion));
    return true;
  }
  Work([keptTypes, completion](auto& cache) {
    if (!cache.connection_) {
      KRV_REPORT_ERROR_INTERNAL("KRVTileDataCache start not called or failed");
    } else {
      std::optional<platform::Error> error;
      if (auto ids = cache.connection_->fetchTileIDsExceptTypes(keptTypes, &error)) {
        cache.DeleteRecords(*ids);
      } else {
        KRV_REPORT_ERROR_INTERNAL("Core Data fetch failed: %s %s",
                                  error ? error->description().c_str() : "", "CachedTile");
      }
    }
    cache.queue_.deliver(completion);
  });
  return true;
}

bool KRVPersistentTileDataCache::waitForQueueWithTimeout(double seconds) {
  return queue_.waitForQueueWithTimeout(seconds);
}

void KRVPersistentTileDataCache::setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) {
  queue_.setCallbackQueue(std::move(queue));
}

std::shared_ptr<platform::DispatchQueue> KRVPersistentTileDataCache::callbackQueue() const {
  return queue_.callbackQueue();
}

// Copies the counts into atomics so other threads can read them without queuing work.
void KRVPersistentTileDataCache::PublishCounts() {
  indexCount_.store(index_.size());
  cacheSizeSnapshot_.store(cacheSize_);
  unsavedCount_.store(dirty_.size());
}

// Unknown tile types are named by their number in parentheses, for example "(42)".
std::string KRVPersistentTileDataCache::name() const {
  if (auto type = KRVTileType::tileTypeByTileFlags(static_cast<uint32_t>(tileType_))) {
    return type->stringValue();
  }
  return "(" + std::to_string(tileType_) + ")";
}

std::string KRVPersistentTileDataCache::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "KRVTileDataCache " + std::string(address) + ": " + name() + " " +
         std::to_string(count()) + " tiles";
}
