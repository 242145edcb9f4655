/*
 * Keeps an in-memory index of one object type's store records, each name mapped to its record and
 * to its node in a recency list, over a store connection that is opened lazily. The index and
 * connection are only touched inside Work blocks on the serial work queue, and each block is
 * wrapped in damage checks that can reset both. Start connects and builds the index. Loads read
 * bytes by record id, and stores insert or update records and then prune from the least recent
 * end. Results go back through the callback queue, and whole-cache deletions arrive through a
 * process-wide notification.
 */
#include "tileservice/persistent_object_data_cache.h"

#include "base/date_provider.h"
#include "base/internal_report.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/store/store_connection.h"
#include "platform/store/store_error.h"
#include "tileservice/cache_storage_descriptor.h"

std::shared_ptr<KRVPersistentObjectDataCache> KRVPersistentObjectDataCache::create(
    std::shared_ptr<KRVCacheStorageDescriptor> descriptor, int32_t objectType,
    std::shared_ptr<platform::DispatchQueue> callbackQueue, std::string cacheName) {
  // Without a callback queue no cache is made, so callers must handle a null result.
  if (!callbackQueue) return nullptr;
  auto cache = std::make_shared<KRVPersistentObjectDataCache>(
      std::move(descriptor), objectType, std::move(callbackQueue), std::move(cacheName));
  // Weak, so the notification center's observer does not keep the cache alive; once the cache is
  // gone the lock fails and the notification is ignored.
  std::weak_ptr<KRVPersistentObjectDataCache> weak = cache;
  cache->deleteCachesObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(kKRVObjectDataCacheDeleteCaches), nullptr, nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->deleteObjectDataCacheWithCompletionHandler(nullptr);
      });
  return cache;
}

void KRVPersistentObjectDataCache::deleteObjectDataCaches() {
  // Every cache registered by create receives this, including the caller's own, and each queues a
  // deletion with no completion.
  platform::NotificationCenter::defaultCenter()->post(kKRVObjectDataCacheDeleteCaches);
}

KRVPersistentObjectDataCache::KRVPersistentObjectDataCache(
    std::shared_ptr<KRVCacheStorageDescriptor> descriptor, int32_t objectType,
    std::shared_ptr<platform::DispatchQueue> callbackQueue, std::string cacheName)
    : descriptor_(std::move(descriptor)),
      objectType_(objectType),
      cacheName_(std::move(cacheName)),
      queue_(kWorkQueueLabel, std::move(callbackQueue)) {}

KRVPersistentObjectDataCache::~KRVPersistentObjectDataCache() {
  // A token of 0 means no observer was added, as for a cache built directly rather than through
  // create.
  if (deleteCachesObserver_ != 0) {
    platform::NotificationCenter::defaultCenter()->removeObserver(deleteCachesObserver_);
  }
}

void KRVPersistentObjectDataCache::Work(std::function<void(KRVPersistentObjectDataCache&)> block) {
  // Capturing shared_from_this keeps the cache alive until the block has run, so the cache must be
  // owned by a shared_ptr, as create ensures.
  queue_.perform([self = shared_from_this(), block = std::move(block)] {
    // Damage found by the previous work, or by another cache of the store, is mended before this
    // work sees the store, and damage this work finds before the next.
    self->ReconnectIfDamaged();
    KRVCacheWorkQueue::withConnection(self->connection_, [&] { block(*self); });
    self->ReconnectIfDamaged();
    // Published after each block so count() can be read from any thread; it lags behind work still
    // queued.
    self->indexCount_.store(self->index_.size());
  });
}

void KRVPersistentObjectDataCache::ReconnectIfDamaged() {
  if (!KRVCacheWorkQueue::needsReconnect(connection_, cacheName_)) return;
  // The records of the damaged file are gone with it: the cache starts again empty.
  index_.clear();
  recency_.clear();
  connection_.reset();
  // If reconnecting fails, connection_ stays null, and later work sees no store: loads answer
  // missing and stores report failure.
  Start();
}

void KRVPersistentObjectDataCache::startWithCompletionHandler(NamesCompletion completion) {
  Work([completion](auto& cache) {
    std::optional<std::vector<std::string>> names;
    // Start returns true at once when already connected, so a repeated start lists the current
    // names again. A failed connect gives no names, while an empty store gives an empty list.
    if (cache.Start()) {
      names.emplace();
      for (const auto& [name, entry] : cache.index_) names->push_back(name);
    }
    if (completion) cache.queue_.deliver([completion, names] { completion(names); });
  });
}

bool KRVPersistentObjectDataCache::Start() {
  if (connection_) return true;
  connection_ = queue_.connect(descriptor_.get());
  if (!connection_) return false;
  KRVCacheWorkQueue::withConnection(connection_, [this] { BuildIndex(); });
  return true;
}

void KRVPersistentObjectDataCache::BuildIndex() {
  // The deferred deletion is consumed here, so the store is emptied instead of indexed, and only
  // once.
  if (deletionBeforeStart_) {
    deletionBeforeStart_ = false;
    DeleteAll();
    return;
  }
  auto records = FetchRecords();
  if (!records) return;
  // A bound of 0 means unbounded.
  const uint64_t bound = maxCount_.load();
  std::vector<int64_t> doomed;
  // Most recently updated first: the order of the last stores, not of the last loads.
  for (const platform::CachedObjectRecord& record : *records) {
    // Records come most recently updated first, so with a bound of 2 and records A, B, C, A and B
    // are indexed and C's row is deleted. A later record repeating an indexed name is also
    // deleted, and so is any record without a name.
    const bool room = bound == 0 || index_.size() < bound;
    if (room && !record.name.empty() && index_.find(record.name) == index_.end()) {
      recency_.push_back(record.name);
      index_.emplace(record.name, Entry{record, std::prev(recency_.end())});
    } else {
      doomed.push_back(record.id);
    }
  }
  // Saved at once: an open change would keep the other caches of the store from writing.
  if (!doomed.empty()) connection_->deleteObjects(doomed);
}

std::optional<std::vector<platform::CachedObjectRecord>>
KRVPersistentObjectDataCache::FetchRecords() {
  std::optional<platform::Error> error;
  auto records = connection_->fetchObjects(objectType_, &error);
  if (!records) {
    // Callers get no records and leave the index as it is.
    KRV_REPORT_ERROR_INTERNAL("Core Data fetch failed: %s %s",
                              error ? error->description().c_str() : "", "CachedObject");
  }
  return records;
}

void KRVPersistentObjectDataCache::DeleteAll() {
  // The index is emptied even when the fetch below fails, in which case the rows stay in the
  // store.
  index_.clear();
  recency_.clear();
  auto records = FetchRecords();
  if (!records) return;
  std::vector<int64_t> ids;
  for (const auto& record : *records) ids.push_back(record.id);
  connection_->deleteObjects(ids);
}

void KRVPersistentObjectDataCache::MakeMostRecent(Entry& entry) {
  // splice moves the node without invalidating any list iterator, so the iterators held by other
  // entries stay valid.
  recency_.splice(recency_.begin(), recency_, entry.recency);
}

void KRVPersistentObjectDataCache::Unindex(std::unordered_map<std::string, Entry>::iterator it) {
  recency_.erase(it->second.recency);
  index_.erase(it);
}

void KRVPersistentObjectDataCache::Prune() {
  const uint64_t bound = maxCount_.load();
  if (bound == 0) return;
  // Evicts from the back, the least recent end. The row deletions are not saved here;
  // storeObjectNamesAndData saves after its loop. With a bound of 1, storing B while A is held
  // puts B first and evicts A.
  while (index_.size() > bound) {
    auto oldest = index_.find(recency_.back());
    const int64_t id = oldest->second.record.id;
    Unindex(oldest);
    countEject();
    connection_->deleteObject(id);
  }
}

void KRVPersistentObjectDataCache::loadObjectDataWithName(const std::string& name,
                                                          LoadCompletion completion) {
  Work([name, completion](auto& cache) {
    std::optional<platform::Data> data;
    int32_t version = 0;
    std::optional<platform::Date> updated;
    // With no connection, or a deletion pending, the answer is no data, version 0 and no date, and
    // no counter changes.
    if (cache.connection_ && cache.pendingDeletions_.load() == 0) {
      auto found = cache.index_.find(name);
      std::optional<platform::Error> error;
      if (found != cache.index_.end()) {
        data = cache.connection_->objectData(found->second.record.id, &error);
      }
      // Any read error removes the name from the index and counts a miss. Only the damaged-record
      // error also deletes the row and saves at once.
      if (found != cache.index_.end() && error) {
        // Bytes that did not read back as stored are never handed out; a damaged row goes.
        const int64_t id = found->second.record.id;
        cache.Unindex(found);
        cache.countMiss();
        if (error->domain == platform::kStoreErrorDomain &&
            error->code == platform::kStoreErrorDamagedRecord) {
          KRV_REPORT_ERROR_INTERNAL("Dropped damaged object %s of %s: %s", name.c_str(),
                                    cache.cacheName_.c_str(), error->description().c_str());
          cache.connection_->deleteObject(id);
          cache.connection_->save();
        }
      } else if (found != cache.index_.end()) {
        version = found->second.record.version;
        updated = found->second.record.updatedDate;
        // A hit moves the name to the front, so loads as well as stores protect it from pruning.
        cache.MakeMostRecent(found->second);
        cache.countHit();
      } else {
        cache.countMiss();
      }
    }
    if (completion) {
      cache.queue_.deliver([completion, data = std::move(data), version, updated] {
        completion(data, version, updated);
      });
    }
  });
}

void KRVPersistentObjectDataCache::storeObjectNamesAndData(
    const std::map<std::string, platform::Data>& objects, int32_t version,
    BoolCompletion completion) {
  if (objects.empty()) {
    // Answered without queueing, so this completion can be delivered before work queued earlier
    // has finished.
    if (completion) queue_.deliver([completion] { completion(true); });
    return;
  }
  Work([objects, version, completion](auto& cache) {
    bool success = cache.connection_ != nullptr;
    if (success) {
      const platform::Date now = cache.dateProvider()->currentDate();
      for (const auto& [name, bytes] : objects) {
        auto found = cache.index_.find(name);
        if (found == cache.index_.end()) {
          // The id of 0 is replaced by the one the store assigns. A failed insert skips this name,
          // fails the call, and lets the other names continue.
          platform::CachedObjectRecord record{0, cache.objectType_, name, version, now};
          std::optional<int64_t> id = cache.connection_->insertObject(record);
          if (!id) {
            success = false;
            continue;
          }
          record.id = *id;
          cache.recency_.push_front(name);
          found = cache.index_.emplace(name, Entry{record, cache.recency_.begin()}).first;
        }
        platform::CachedObjectRecord& record = found->second.record;
        record.version = version;
        record.updatedDate = now;
        // A truthy result means failure. Because of the short-circuit, when the update fails the
        // bytes are not written.
        if (cache.connection_->updateObject(record) ||
            cache.connection_->setObjectData(record.id, bytes)) {
          success = false;
        }
        cache.MakeMostRecent(found->second);
        // The name just stored is at the front, and the bound is at least 1 whenever pruning runs,
        // so it is never the one evicted.
        cache.Prune();
      }
      // The result of save is read the same way: truthy means failure.
      if (cache.connection_->save()) success = false;
    }
    if (completion) cache.queue_.deliver([completion, success] { completion(success); });
  });
}

void KRVPersistentObjectDataCache::deleteObjectDataWithNames(const std::vector<std::string>& names,
                                                             BoolCompletion completion) {
  Work([names, completion](auto& cache) {
    bool saved = false;
    if (cache.connection_) {
      for (const std::string& name : names) {
        auto found = cache.index_.find(name);
        if (found == cache.index_.end()) continue;
        const int64_t id = found->second.record.id;
        cache.Unindex(found);
        cache.connection_->deleteObject(id);
      }
      // An empty list succeeds without saving; otherwise the result follows save, and without a
      // connection it is false.
      saved = names.empty() || !cache.connection_->save();
    }
    if (completion) cache.queue_.deliver([completion, saved] { completion(saved); });
  });
}

void KRVPersistentObjectDataCache::findObjectDataPassingTest(
    FindTest test, std::function<void(const std::vector<std::string>&)> completion) {
  Work([test, completion](auto& cache) {
    std::vector<std::string> names;
    const size_t count = cache.recency_.size();
    size_t position = 0;
    // Walks from most to least recent, so position 0 is the most recently used name and count is
    // the total. A null test matches nothing.
    for (const std::string& name : cache.recency_) {
      // at() relies on every name in the recency list being in the index, which Unindex and the
      // insertions keep in step.
      const platform::CachedObjectRecord& record = cache.index_.at(name).record;
      if (test &&
          test(name, record.updatedDate, static_cast<uint32_t>(record.version), position, count)) {
        names.push_back(name);
      }
      ++position;
    }
    if (completion) cache.queue_.deliver([completion, names] { completion(names); });
  });
}

void KRVPersistentObjectDataCache::deleteObjectDataCacheWithCompletionHandler(
    std::function<void()> completion) {
  // Counted on the caller's thread, so loads queued earlier but run later already see it.
  ++pendingDeletions_;
  Work([completion](auto& cache) {
    // Decremented when this deletion's own work runs, so loads queued after it, which run after
    // it, are answered normally.
    --cache.pendingDeletions_;
    if (cache.connection_) {
      cache.DeleteAll();
    } else {
      // Deferred to BuildIndex, which runs on the next Start, including a reconnect after damage.
      cache.deletionBeforeStart_ = true;
    }
    cache.queue_.deliver(completion);
  });
}

bool KRVPersistentObjectDataCache::waitForQueueWithTimeout(double seconds) {
  return queue_.waitForQueueWithTimeout(seconds);
}

std::shared_ptr<platform::DispatchQueue> KRVPersistentObjectDataCache::callbackQueue() const {
  return queue_.callbackQueue();
}

void KRVPersistentObjectDataCache::setDateProvider(std::shared_ptr<KRVDateProvider> dateProvider) {
  std::lock_guard<std::mutex> lock(dateProviderMutex_);
  dateProvider_ = std::move(dateProvider);
}

std::shared_ptr<KRVDateProvider> KRVPersistentObjectDataCache::dateProvider() {
  std::lock_guard<std::mutex> lock(dateProviderMutex_);
  // Without a provider set, the system's is fetched on each call; the lock guards against
  // setDateProvider running on another thread while work reads the provider.
  if (!dateProvider_) return KRVSystemDateProvider::systemDateProvider();
  return dateProvider_;
}
