#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/store/store_records.h"
#include "tiles/object_data_cache.h"
#include "tileservice/cache_counters.h"
#include "tileservice/cache_work_queue.h"

class KRVCacheStorageDescriptor;
class KRVDateProvider;

namespace platform {
class StoreConnection;
}

// Posted (without an object) to make every object data cache of the process delete all its
// objects.
inline constexpr const char kKRVObjectDataCacheDeleteCaches[] = "kKRVObjectDataCacheDeleteCaches";

// The object data cache on a cache store: an index of one object type's records in
// least-recently-used order (metadata only; bytes are read when a load hands them out), bounded
// by maxCount. Objects are named by their producers (often by server URLs); a name is only ever
// a bound value of the store, never part of a path or of SQL.
//
// Types in use: 3 server resources, 7 epoch resources and 8 style tables of the style table
// service (all in "Objects"). Everything runs on the serial work queue
// "com.orvane.Maps.ObjectDataCacheQueue".
class KRVPersistentObjectDataCache
    : public KRVObjectDataCache,
      public KRVCacheCounters,
      public std::enable_shared_from_this<KRVPersistentObjectDataCache> {
 public:
  static constexpr const char kWorkQueueLabel[] = "com.orvane.Maps.ObjectDataCacheQueue";

  // Null without a callback queue.
  static std::shared_ptr<KRVPersistentObjectDataCache> create(
      std::shared_ptr<KRVCacheStorageDescriptor> descriptor, int32_t objectType,
      std::shared_ptr<platform::DispatchQueue> callbackQueue, std::string cacheName);
  // Every object data cache of the process deletes all its objects.
  static void deleteObjectDataCaches();
  ~KRVPersistentObjectDataCache() override;

  void startWithCompletionHandler(NamesCompletion completion) override;
  // Answers missing while a whole-cache deletion is pending, even when queued before it.
  void loadObjectDataWithName(const std::string& name, LoadCompletion completion) override;
  void storeObjectNamesAndData(const std::map<std::string, platform::Data>& objects,
                               int32_t version, BoolCompletion completion) override;
  void deleteObjectDataWithNames(const std::vector<std::string>& names,
                                 BoolCompletion completion) override;
  void findObjectDataPassingTest(
      FindTest test, std::function<void(const std::vector<std::string>&)> completion) override;
  // Asked for before start-up, the deletion runs when the cache starts.
  void deleteObjectDataCacheWithCompletionHandler(std::function<void()> completion) override;
  void setMaxCount(uint64_t maxCount) override { maxCount_.store(maxCount); }
  uint64_t maxCount() const override { return maxCount_.load(); }
  bool waitForQueueWithTimeout(double seconds) override;
  std::shared_ptr<platform::DispatchQueue> callbackQueue() const override;
  // The source of updatedDate; the system's until replaced.
  void setDateProvider(std::shared_ptr<KRVDateProvider> dateProvider);

  int32_t objectType() const { return objectType_; }
  const std::string& cacheName() const { return cacheName_; }

  // Diagnostics, read without queueing.
  uint64_t count() const { return indexCount_.load(); }

  KRVPersistentObjectDataCache(std::shared_ptr<KRVCacheStorageDescriptor> descriptor,
                               int32_t objectType,
                               std::shared_ptr<platform::DispatchQueue> callbackQueue,
                               std::string cacheName);

 private:
  struct Entry {
    platform::CachedObjectRecord record;
    std::list<std::string>::iterator recency;
  };

  void Work(std::function<void(KRVPersistentObjectDataCache&)> block);
  // Work queue only, from here on.
  bool Start();
  // After damage to the store: forgets every record and connects to the remade store.
  void ReconnectIfDamaged();
  void BuildIndex();
  void DeleteAll();
  // The store's records of this type, most recently updated first; nothing on a failure.
  std::optional<std::vector<platform::CachedObjectRecord>> FetchRecords();
  void MakeMostRecent(Entry& entry);
  void Unindex(std::unordered_map<std::string, Entry>::iterator it);
  void Prune();
  std::shared_ptr<KRVDateProvider> dateProvider();

  const std::shared_ptr<KRVCacheStorageDescriptor> descriptor_;
  const int32_t objectType_;
  const std::string cacheName_;
  KRVCacheWorkQueue queue_;
  platform::NotificationObserverToken deleteCachesObserver_ = 0;
  std::atomic<uint64_t> maxCount_{0};
  std::mutex dateProviderMutex_;
  std::shared_ptr<KRVDateProvider> dateProvider_;

  std::shared_ptr<platform::StoreConnection> connection_;
  std::unordered_map<std::string, Entry> index_;
  std::list<std::string> recency_;  // most recently used first
  // A whole-cache deletion arrived before the store was open; start-up runs it.
  bool deletionBeforeStart_ = false;

  std::atomic<int32_t> pendingDeletions_{0};
  std::atomic<uint64_t> indexCount_{0};
};
