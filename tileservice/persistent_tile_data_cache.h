#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/reservations.h"
#include "platform/foundation/notification_center.h"
#include "platform/store/store_records.h"
#include "tileservice/cache_counters.h"
#include "tileservice/cache_property_map.h"
#include "tileservice/cache_work_queue.h"
#include "tileservice/tile_data_cache.h"

class KRVCacheStorageDescriptor;
class KRVTimingClock;

namespace platform {
class StoreConnection;
}

// The disk cache of one tile type on a cache store: an in-memory index of the type's records
// (metadata only; bytes are read from the store when a load hands them out), recency order by
// use, eviction of the least recently touched unreserved tiles past a count or size limit, and
// expiry of tiles whose validation time fell behind the expiry period.
//
// Everything but the property map and the diagnostics lives on the cache's serial work queue
// "com.orvane.Maps.TileDataCacheQueue". Changes of the records (touched dates included) become
// durable when the cache saves; a load puts its touched date back to the stored one, so reads
// reorder the tiles in memory but not on disk.
class KRVPersistentTileDataCache : public KRVTileDataCache,
                                   public KRVCacheCounters,
                                   public std::enable_shared_from_this<KRVPersistentTileDataCache> {
 public:
  static constexpr const char kWorkQueueLabel[] = "com.orvane.Maps.TileDataCacheQueue";

  // maxCount, maxSize: 0 = no limit. The clock may be null: tiles then never expire.
  static std::shared_ptr<KRVPersistentTileDataCache> create(
      std::shared_ptr<KRVCacheStorageDescriptor> descriptor, int32_t tileType, uint64_t maxCount,
      uint64_t maxSize, std::shared_ptr<KRVTimingClock> timingClock);
  ~KRVPersistentTileDataCache() override;

  // Opens the store and builds the index; delivers whether it started.
  bool startWithCompletionHandler(KRVTileDataCacheBoolCompletion completion) override;
  void runWhenStarted(KRVTileDataCacheCompletion block) override;
  void loadTileForTileCoords(const KRVTileCoordsPtr& coords, int32_t dataVersion,
                             KRVTileDataCacheLoadCompletion completion) override;
  void checkTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                          KRVTileDataCacheCheckPredicate predicate,
                          KRVTileDataCacheCheckCompletion completion) override;
  void storeCacheableTileDatas(
      const std::vector<std::shared_ptr<const KRVCacheableTileData>>& datas,
      KRVTileDataCacheBoolCompletion completion) override;
  void updateTileCoords(const KRVTileCoordsPtr& coords, int64_t validationTime,
                        KRVTileDataCacheBoolCompletion completion) override;
  void touchTileForTileCoords(const KRVTileCoordsPtr& coords) override;
  void setExpirationPeriodMS(int64_t periodMS) override;
  void setReservationsAreInitialized() override;
  void reserveTileCoordsSet(const KRVTileCoordsSet& coordsSet, const void* client) override;
  void cancelReservationForClient(const void* client) override;
  void deleteTileWithCoords(const KRVTileCoordsPtr& coords,
                            KRVTileDataCacheBoolCompletion completion) override;
  void deleteTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                           KRVTileDataCacheBoolCompletion completion) override;
  // Loads that run after this call (even ones queued before it) answer missing until it ran.
  void deleteTileDataCacheWithCompletionHandler(KRVTileDataCacheCompletion completion) override;
  // Deletes from the store every tile whose type is not kept; this cache's index is left alone.
  bool deleteTileDataCachesExceptTypes(const std::set<int32_t>& keptTypes,
                                       KRVTileDataCacheCompletion completion) override;
  std::optional<platform::Value> propertyForKey(const std::string& key) override;
  void setProperty(const std::optional<platform::Value>& value, const std::string& key) override;
  bool waitForQueueWithTimeout(double seconds) override;
  void setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) override;
  std::shared_ptr<platform::DispatchQueue> callbackQueue() const override;

  int32_t tileType() const { return tileType_; }
  uint64_t maxCount() const { return maxCount_; }
  uint64_t maxSize() const { return maxSize_; }
  const std::shared_ptr<KRVCacheStorageDescriptor>& cacheStorageDescriptor() const {
    return descriptor_;
  }

  // Diagnostics, read without queueing.
  std::string name() const;
  std::string description() const;
  uint64_t count() const { return indexCount_.load(); }
  uint64_t cacheSize() const { return cacheSizeSnapshot_.load(); }
  // The tiles waiting for the next save, each counted once however often it was touched.
  uint64_t unsavedCount() const { return unsavedCount_.load(); }

  KRVPersistentTileDataCache(std::shared_ptr<KRVCacheStorageDescriptor> descriptor,
                             int32_t tileType, uint64_t maxCount, uint64_t maxSize,
                             std::shared_ptr<KRVTimingClock> timingClock);

 private:
  struct Entry {
    platform::CachedTileRecord record;
    KRVTileCoordsPtr coords;
    std::list<KRVTileCoordsPtr>::iterator recency;
    bool dirty = false;  // changed in memory since the last save
  };
  using Index = std::unordered_map<KRVTileCoordsPtr, Entry, KRVTileCoordsHash, KRVTileCoordsEqual>;

  // Runs the block on the work queue, then publishes the counts the diagnostics read.
  void Work(std::function<void(KRVPersistentTileDataCache&)> block);

  // Work queue only, from here on.
  bool Start();
  // After damage to the store: forgets every record and connects to the remade store.
  void ReconnectIfDamaged();
  // Whether a tile's bytes read back whole: no error, and bytes exactly when the record has a
  // size, of that size.
  bool IsWhole(const platform::CachedTileRecord& record, const std::optional<platform::Data>& data,
               const std::optional<platform::Error>& error) const;
  // Forgets a tile whose bytes did not read back whole; a damaged row is deleted as well.
  void DropUnreadable(Index::iterator found, const std::optional<platform::Error>& error);
  void BuildIndex();
  void LoadProperties();
  void WriteProperty(const std::string& key, const std::optional<platform::Value>& value);
  // The store's records of this type; nothing without a connection or on a failure.
  std::optional<std::vector<platform::CachedTileRecord>> FetchRecords();
  Entry& AddToIndex(const KRVTileCoordsPtr& coords, const platform::CachedTileRecord& record);
  void Unindex(Index::iterator it);
  void Touch(Entry& entry);
  // Turns the entry back into a stored record: its unsaved changes are dropped.
  void Fault(Entry& entry);
  // Writes the changed records and commits; true when that worked.
  bool Save();
  void DeleteRecords(const std::vector<int64_t>& ids);
  bool IsReserved(const KRVTileCoordsPtr& coords) const;
  bool expiryOn() const;
  bool Prune();
  void RemoveExpiredTilesIfNecessary();
  // One record of a store call; false when its record could not be made or written.
  bool StoreOne(const KRVCacheableTileData& data, std::vector<KRVTileCoordsPtr>* stored,
                std::vector<KRVTileCoordsPtr>* inserted);
  void PublishCounts();
  void FaultAll();

  const std::shared_ptr<KRVCacheStorageDescriptor> descriptor_;
  const int32_t tileType_;
  const uint64_t maxCount_;
  const uint64_t maxSize_;
  const std::shared_ptr<KRVTimingClock> timingClock_;
  KRVCacheWorkQueue queue_;
  platform::NotificationObserverToken memoryWarningObserver_ = 0;

  std::shared_ptr<platform::StoreConnection> connection_;
  Index index_;
  std::list<KRVTileCoordsPtr> recency_;  // most recently touched first
  // The entries marked dirty since the last save. A set, since a load drops an entry's dirty
  // mark without a save: the next touch marks it again, and a list would take it once more per
  // touch, growing without bound in a process that only reads its cached tiles.
  std::unordered_set<KRVTileCoordsPtr, KRVTileCoordsHash, KRVTileCoordsEqual> dirty_;
  uint64_t cacheSize_ = 0;
  int64_t expirationPeriodMS_ = -1;
  int64_t nextValidationTime_ = -1;
  bool reservationsInitialized_ = false;
  KRVReservations<KRVTileCoordsPtr, KRVTileCoordsHash, KRVTileCoordsEqual> reservations_;
  std::map<std::string, int64_t> propertyRecords_;

  KRVCachePropertyMap properties_{true};

  std::atomic<int32_t> pendingDeletions_{0};
  std::atomic<uint64_t> indexCount_{0};
  std::atomic<uint64_t> cacheSizeSnapshot_{0};
  std::atomic<uint64_t> unsavedCount_{0};
};
