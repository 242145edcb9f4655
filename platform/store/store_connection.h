#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/store/store_records.h"

namespace platform {

class DispatchQueue;
class PersistentStore;
class SQLiteDatabase;
class SQLiteStatement;

// One cache's connection to its store, confined to the cache's serial queue: every call but
// perform, performAndWait and queue raises "NSInternalInconsistencyException" unless it runs
// inside a perform block of this connection.
//
// Changes collect in a transaction that the first change opens and save() commits, so a cache
// decides when its work becomes durable, as it would with a managed object context. Other
// connections of the store see only saved changes. Every value reaches SQL as a bound
// parameter.
class StoreConnection : public std::enable_shared_from_this<StoreConnection> {
 public:
  // Deletions are committed in batches of this many (deleteTiles, deleteObjects).
  static constexpr int kDeletionBatchSize = 250;

  // Made by PersistentStore::newConnection.
  StoreConnection(std::shared_ptr<PersistentStore> store, std::shared_ptr<DispatchQueue> queue,
                  std::unique_ptr<SQLiteDatabase> database, uint64_t generation = 0);
  ~StoreConnection();
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }

  // Runs the block on the connection's queue, after everything queued before it.
  void perform(std::function<void(StoreConnection&)> block);
  // The same, waiting until the block has run.
  void performAndWait(std::function<void(StoreConnection&)> block);
  // Runs the block at once as a perform block, for a cache whose own work already runs on the
  // connection's queue. Raises "NSInternalInconsistencyException" on any other queue.
  void performOnCurrentQueue(const std::function<void(StoreConnection&)>& block);

  // Tiles of one type, most recently touched first, without their bytes.
  std::optional<std::vector<CachedTileRecord>> fetchTiles(int32_t type,
                                                          std::optional<Error>* error = nullptr);
  // Ids of the tiles of every type not in keptTypes (all tiles for an empty set).
  std::optional<std::vector<int64_t>> fetchTileIDsExceptTypes(
      const std::set<int32_t>& keptTypes, std::optional<Error>* error = nullptr);
  // Inserts the tile (its id is ignored) with an empty blob; answers its id. A tile of the same
  // type and coordinates already stored (written by another cache or process) is replaced, its
  // bytes dropped: one record per tile, whoever wrote last.
  std::optional<int64_t> insertTile(const CachedTileRecord& record,
                                    std::optional<Error>* error = nullptr);
  // Writes every field of the record with that id.
  std::optional<Error> updateTile(const CachedTileRecord& record);
  // The bytes of a tile; nullopt when it holds none (error stays empty) or on a failure:
  // kStoreErrorNoRecord when the tile is gone, kStoreErrorDamagedRecord when its bytes or key do
  // not match their checksum.
  std::optional<Data> tileData(int64_t tileID, std::optional<Error>* error = nullptr);
  // Replaces (nullopt clears) the bytes of a tile.
  std::optional<Error> setTileData(int64_t tileID, const std::optional<Data>& data);
  // Deletes the tile with its bytes.
  std::optional<Error> deleteTile(int64_t tileID);
  // Deletes the tiles, saving after every kDeletionBatchSize unsaved deletions and at the end.
  std::optional<Error> deleteTiles(const std::vector<int64_t>& tileIDs);

  // Properties of one tile type.
  std::optional<std::vector<CachePropertyRecord>> fetchProperties(
      int32_t type, std::optional<Error>* error = nullptr);
  // The value must be a Boolean, a number or a text (kStoreErrorUnsupportedValue otherwise).
  std::optional<int64_t> insertProperty(const CachePropertyRecord& record,
                                        std::optional<Error>* error = nullptr);
  std::optional<Error> updateProperty(int64_t propertyID, const Value& value);
  std::optional<Error> deleteProperty(int64_t propertyID);

  // Objects of one type, most recently updated first, without their bytes.
  std::optional<std::vector<CachedObjectRecord>> fetchObjects(
      int32_t type, std::optional<Error>* error = nullptr);
  // Inserts the object (its id is ignored) with an empty blob; answers its id. An object of the
  // same type and name already stored is replaced, as for tiles.
  std::optional<int64_t> insertObject(const CachedObjectRecord& record,
                                      std::optional<Error>* error = nullptr);
  std::optional<Error> updateObject(const CachedObjectRecord& record);
  std::optional<Data> objectData(int64_t objectID, std::optional<Error>* error = nullptr);
  std::optional<Error> setObjectData(int64_t objectID, const std::optional<Data>& data);
  std::optional<Error> deleteObject(int64_t objectID);
  std::optional<Error> deleteObjects(const std::vector<int64_t>& objectIDs);

  // Whether this connection can no longer serve: SQLite found the file damaged in one of its
  // calls, or the store was rebuilt since the connection was made. Its owner then calls
  // rebuildStore and moves to a new connection; the records it knew are gone.
  bool needsNewConnection() const;
  // Wipes and remakes the store when this connection found it damaged and no other connection
  // did so first; true when this call rebuilt it (error holds a failure of the new file).
  bool rebuildStore(std::optional<Error>* error = nullptr);

  // Whether changes wait for save().
  bool hasChanges() const;
  // Commits the changes. When the commit fails they are dropped and the error answered.
  std::optional<Error> save();
  // Drops the unsaved changes.
  void discardChanges();

  // Diagnostics: pages read past the connection's page cache, and transactions committed.
  int64_t pageCacheMisses() const;
  int64_t commitCount() const;

 private:
  class Scope;
  enum class Kind { Tile, Object };

  // The database for a call on the queue: raises off the queue; null (with kStoreErrorRemoved)
  // once the store's files are gone.
  SQLiteDatabase* database(std::optional<Error>* error);
  // The database with the change transaction open.
  SQLiteDatabase* changing(std::optional<Error>* error);
  void requireQueue() const;

  std::optional<Data> blobData(Kind kind, int64_t id, std::optional<Error>* error);
  std::optional<Error> setBlobData(Kind kind, int64_t id, const std::optional<Data>& data);
  std::optional<Error> deleteRecord(Kind kind, int64_t id);
  std::optional<Error> deleteRecords(Kind kind, const std::vector<int64_t>& ids);
  // Inserts a record with the statement sql and bind, then its empty blob, both or neither.
  std::optional<int64_t> insertWithBlob(Kind kind, const char* sql,
                                        const std::function<void(SQLiteStatement&)>& bind,
                                        std::optional<Error>* error);
  // Runs a change of one record; kStoreErrorNoRecord when no row changed.
  std::optional<Error> changeOne(const char* sql,
                                 const std::function<void(SQLiteStatement&)>& bind);

  std::shared_ptr<PersistentStore> store_;
  std::shared_ptr<DispatchQueue> queue_;
  std::unique_ptr<SQLiteDatabase> database_;
  uint64_t generation_;
  int unsavedDeletions_ = 0;
};

}  // namespace platform
