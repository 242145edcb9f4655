/*
 * Implements a store connection that confines each database call to the thread running one of its
 * perform blocks, and turns tile and object reads, writes and deletions into SQL against the
 * tables TableOf describes. perform, performAndWait and performOnCurrentQueue push an ActiveFrame
 * through Scope. Every other entry point starts with requireQueue, either directly or through
 * database(). database() answers null once the store is removed or rebuilt. changing() adds an
 * open write transaction, which save() commits and discardChanges() rolls back. Each blob is
 * stored with a checksum computed over the record's key and its bytes.
 */
#include "platform/store/store_connection.h"

#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"
#include "platform/store/blob_checksum.h"
#include "platform/store/persistent_store.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_error.h"

namespace platform {
// Named rather than anonymous: StoreConnection::Scope, a class with linkage, holds one.
namespace store_connection_internal {
// The connections whose perform blocks the calling thread is running, innermost first.
struct ActiveFrame {
  const StoreConnection* connection;
  // Links to the frame of the enclosing perform block on this thread, or null at the outermost;
  // frames live on the stack inside Scope, so the chain never outlives the blocks it describes.
  const ActiveFrame* outer;
};
}  // namespace store_connection_internal
using store_connection_internal::ActiveFrame;

namespace {

// Top of the calling thread's chain of frames; being thread_local, a perform block running on one
// thread never vouches for a call made on another.
thread_local const ActiveFrame* t_active = nullptr;

// The SQL that differs between tiles and objects for blob handling; every statement binds the
// record id as ?1.
struct BlobTable {
  // The record's key columns (from 0) and its blob's data and checksum after them.
  const char* select;
  // The record's key columns alone.
  const char* selectKey;
  // Writes ?2 as data and ?3 as checksum into the record's blob row, creating the row or
  // overwriting an existing one.
  const char* upsert;
  // Sets the record's blob row to no data and no checksum, so a record replaced on insert loses
  // its old bytes.
  const char* insertEmpty;
  const char* deleteRecord;
  // Number of key columns, which is also the index of the data column in select, with the checksum
  // one after: tiles have data at 4 and checksum at 5, objects data at 2 and checksum at 3.
  int keyColumns;
};

// The function-local statics are built once on the first call, and the reference answered stays
// valid for the program's life.
const BlobTable& TableOf(bool tile) {
  static const BlobTable kTile = {
      "SELECT t.type, t.zoom, t.xCoord, t.yCoord, b.data, b.checksum FROM CachedTile t"
      " JOIN CachedTileBlob b ON b.tile = t.id WHERE t.id = ?1",
      "SELECT type, zoom, xCoord, yCoord FROM CachedTile WHERE id = ?1",
      "INSERT INTO CachedTileBlob (tile, data, checksum) VALUES (?1, ?2, ?3)"
      " ON CONFLICT (tile) DO UPDATE SET data = excluded.data, checksum = excluded.checksum",
      "INSERT INTO CachedTileBlob (tile, data, checksum) VALUES (?1, NULL, NULL)"
      " ON CONFLICT (tile) DO UPDATE SET data = NULL, checksum = NULL",
      "DELETE FROM CachedTile WHERE id = ?1",
      4,
  };
  static const BlobTable kObject = {
      "SELECT o.type, o.name, b.data, b.checksum FROM CachedObject o"
      " JOIN CachedObjectBlob b ON b.object = o.id WHERE o.id = ?1",
      "SELECT type, name FROM CachedObject WHERE id = ?1",
      "INSERT INTO CachedObjectBlob (object, data, checksum) VALUES (?1, ?2, ?3)"
      " ON CONFLICT (object) DO UPDATE SET data = excluded.data, checksum = excluded.checksum",
      "INSERT INTO CachedObjectBlob (object, data, checksum) VALUES (?1, NULL, NULL)"
      " ON CONFLICT (object) DO UPDATE SET data = NULL, checksum = NULL",
      "DELETE FROM CachedObject WHERE id = ?1",
      2,
  };
  return tile ? kTile : kObject;
}

// The checksum of bytes under the key a row of BlobTable::select or selectKey holds.
int64_t ChecksumOf(bool tile, const SQLiteStatement& row, const Data& bytes) {
  // Tile key columns are type, zoom, x and y in that order in both select and selectKey, so the
  // checksum covers where the bytes belong as well as the bytes.
  if (tile) {
    return TileBlobChecksum(row.int64Column(0), row.int64Column(1), row.int64Column(2),
                            row.int64Column(3), bytes);
  }
  // An object's key is its type and then its name.
  return ObjectBlobChecksum(row.int64Column(0), row.textColumn(1), bytes);
}

Error NoRecord() {
  return Error::withDescription(kStoreErrorDomain, kStoreErrorNoRecord, "No such record");
}

// Writes only when the caller passed somewhere to put the error and there is one, so a null out
// pointer drops the failure and a nullopt never clears an earlier error.
void SetError(std::optional<Error>* out, std::optional<Error> error) {
  if (out && error) *out = std::move(error);
}

}  // namespace

class StoreConnection::Scope {
 public:
  // Pushes this frame onto the thread's chain; the destructor pops it even when the block throws,
  // restoring whatever frame was active before.
  explicit Scope(const StoreConnection* connection) : frame_{connection, t_active} {
    t_active = &frame_;
  }
  ~Scope() { t_active = frame_.outer; }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  ActiveFrame frame_;
};

StoreConnection::StoreConnection(std::shared_ptr<PersistentStore> store,
                                 std::shared_ptr<DispatchQueue> queue,
                                 std::unique_ptr<SQLiteDatabase> database, uint64_t generation)
    : store_(std::move(store)),
      queue_(std::move(queue)),
      database_(std::move(database)),
      generation_(generation) {}

StoreConnection::~StoreConnection() = default;

void StoreConnection::perform(std::function<void(StoreConnection&)> block) {
  // Uses shared_from_this, so the connection must already be owned by a shared_ptr; the capture
  // keeps it alive until the queued block has run, even if its owner lets go.
  queue_->async([self = shared_from_this(), block = std::move(block)] {
    Scope scope(self.get());
    block(*self);
  });
}

void StoreConnection::performAndWait(std::function<void(StoreConnection&)> block) {
  // Capturing this and the block by reference is enough here, since sync returns only after the
  // block has run.
  queue_->sync([this, &block] {
    Scope scope(this);
    block(*this);
  });
}

void StoreConnection::performOnCurrentQueue(const std::function<void(StoreConnection&)>& block) {
  // Compares queue labels, so any queue carrying the same label as this connection's is accepted.
  if (DispatchQueue::currentLabel() != queue_->label()) {
    throw Exception(kInternalInconsistencyException,
                    "A store connection was used outside its queue (" + queue_->label() + ")");
  }
  Scope scope(this);
  block(*this);
}

void StoreConnection::requireQueue() const {
  // Searches the whole chain rather than the innermost frame, so the connection stays usable
  // inside a nested perform block of another connection on the same thread.
  for (const ActiveFrame* frame = t_active; frame; frame = frame->outer) {
    if (frame->connection == this) return;
  }
  throw Exception(kInternalInconsistencyException,
                  "A store connection was used outside its queue (" + queue_->label() + ")");
}

SQLiteDatabase* StoreConnection::database(std::optional<Error>* error) {
  requireQueue();
  // Removal drops the database for good: database_ is never set again, so every later call also
  // fails with kStoreErrorRemoved.
  if (store_->isRemoved()) database_.reset();
  if (!database_) {
    SetError(error, Error::withDescription(kStoreErrorDomain, kStoreErrorRemoved,
                                           "The store " + store_->name() + " was deleted"));
    return nullptr;
  }
  // Unlike on removal, the database is kept here, so needsNewConnection can still report the
  // mismatch.
  if (generation_ != store_->generation()) {
    // The file this connection has open was wiped: nothing it does there lasts.
    SetError(error, Error::withDescription(kStoreErrorDomain, kStoreErrorRebuilt,
                                           "The store " + store_->name() + " was rebuilt"));
    return nullptr;
  }
  return database_.get();
}

bool StoreConnection::needsNewConnection() const {
  requireQueue();
  return database_ && !store_->isRemoved() &&
         (database_->sawCorruption() || generation_ != store_->generation());
}

bool StoreConnection::rebuildStore(std::optional<Error>* error) {
  requireQueue();
  // Only a connection whose own database saw corruption goes on to rebuild; any other answers
  // false without touching error.
  if (!database_ || !database_->sawCorruption()) return false;
  // The damaged file's transaction goes, and the connection with it: nothing is read from or
  // written to that file again.
  database_.reset();
  return store_->rebuildAfterDamage(generation_, error);
}

SQLiteDatabase* StoreConnection::changing(std::optional<Error>* error) {
  SQLiteDatabase* db = database(error);
  // When a transaction is already open the call joins it, so every change until save or
  // discardChanges lands in one transaction.
  if (!db || db->inTransaction()) return db;
  // IMMEDIATE takes the write lock now: a deferred transaction that read first could find
  // another connection's commit in its way at its first write, where waiting no longer helps.
  if (std::optional<Error> failure = db->execute("BEGIN IMMEDIATE")) {
    SetError(error, std::move(failure));
    return nullptr;
  }
  return db;
}

bool StoreConnection::hasChanges() const {
  requireQueue();
  return database_ && database_->inTransaction();
}

std::optional<Error> StoreConnection::save() {
  std::optional<Error> error;
  SQLiteDatabase* db = database(&error);
  if (!db) return error;
  // The deletion count restarts whether or not the commit succeeds.
  unsavedDeletions_ = 0;
  if (!db->inTransaction()) return std::nullopt;
  if (std::optional<Error> failure = db->execute("COMMIT")) {
    // A failed COMMIT can leave the transaction open; rolling back ends it, so the changes are
    // dropped and the next change opens a fresh transaction.
    if (db->inTransaction()) db->execute("ROLLBACK");
    return failure;
  }
  return std::nullopt;
}

void StoreConnection::discardChanges() {
  requireQueue();
  unsavedDeletions_ = 0;
  // Rolls back only an open transaction; without a database, as after removal, this just resets
  // the count.
  if (database_ && database_->inTransaction()) database_->execute("ROLLBACK");
}

int64_t StoreConnection::pageCacheMisses() const {
  requireQueue();
  return database_ ? database_->pageCacheMisses() : 0;
}

int64_t StoreConnection::commitCount() const {
  requireQueue();
  return database_ ? database_->commitCount() : 0;
}

std::optional<Data> StoreConnection::blobData(Kind kind, int64_t id, std::optional<Error>* error) {
  SQLiteDatabase* db = database(error);
  if (!db) return std::nullopt;
  const bool tile = kind == Kind::Tile;
  const BlobTable& table = TableOf(tile);
  // A failed prepare has already written its error through the out pointer.
  std::optional<SQLiteStatement> statement = db->prepare(table.select, error);
  if (!statement) return std::nullopt;
  statement->bind(1, id);
  // No row means either a step error or no record with this id joined to a blob row; the step's
  // own error is reported when there is one.
  if (!statement->step()) {
    SetError(error, statement->error() ? statement->error() : NoRecord());
    return std::nullopt;
  }
  // A NULL data column answers nullopt with no error: the record exists but holds no bytes, as
  // after an insert or after clearing.
  std::optional<Data> bytes = statement->blobColumn(table.keyColumns);
  if (!bytes) return std::nullopt;
  const int checksumColumn = table.keyColumns + 1;
  // A missing checksum, or one that differs from a fresh computation over the row's key and bytes,
  // marks the record damaged; a tile whose bytes were written at zoom 5 but whose row now says
  // zoom 6 also fails here.
  if (statement->isNull(checksumColumn) ||
      statement->int64Column(checksumColumn) != ChecksumOf(tile, *statement, *bytes)) {
    SetError(error, Error::withDescription(
                        kStoreErrorDomain, kStoreErrorDamagedRecord,
                        "Record " + std::to_string(id) + " does not match its checksum"));
    return std::nullopt;
  }
  return bytes;
}

std::optional<Error> StoreConnection::setBlobData(Kind kind, int64_t id,
                                                  const std::optional<Data>& data) {
  std::optional<Error> error;
  SQLiteDatabase* db = changing(&error);
  if (!db) return error;
  const bool tile = kind == Kind::Tile;
  std::optional<int64_t> checksum;
  // Only stored bytes need a checksum, and the checksum needs the record's key, so the key is read
  // first; a missing record answers kStoreErrorNoRecord before anything is written.
  if (data) {
    std::optional<SQLiteStatement> key = db->prepare(TableOf(tile).selectKey, &error);
    if (!key) return error;
    key->bind(1, id);
    if (!key->step()) return key->error() ? key->error() : NoRecord();
    checksum = ChecksumOf(tile, *key, *data);
  }
  // The same upsert serves for clearing: nullopt data binds NULL to both data and checksum.
  std::optional<SQLiteStatement> statement = db->prepare(TableOf(tile).upsert, &error);
  if (!statement) return error;
  statement->bind(1, id);
  if (data) {
    statement->bind(2, *data);
    statement->bind(3, *checksum);
  } else {
    statement->bindNull(2);
    statement->bindNull(3);
  }
  return statement->run();
}

std::optional<int64_t> StoreConnection::insertWithBlob(
    Kind kind, const char* sql, const std::function<void(SQLiteStatement&)>& bind,
    std::optional<Error>* error) {
  SQLiteDatabase* db = changing(error);
  if (!db) return std::nullopt;
  // The savepoint makes the record and its blob one step: a failure leaves neither behind.
  if (std::optional<Error> failure = db->execute("SAVEPOINT insert_record")) {
    SetError(error, std::move(failure));
    return std::nullopt;
  }
  std::optional<Error> failure;
  int64_t id = 0;
  if (std::optional<SQLiteStatement> insert = db->prepare(sql, &failure)) {
    bind(*insert);
    // The statement answers the id of the row it inserted or replaced.
    if (insert->step()) id = insert->int64Column(0);
    failure = insert->run();
    // An id still 0 after the statement ran means no row came back, which is reported as a missing
    // record.
    if (!failure && id == 0) failure = NoRecord();
  }
  if (!failure) {
    // For a record replaced on conflict, this resets its existing blob to empty, so stale bytes
    // never outlive the replacement.
    if (std::optional<SQLiteStatement> blob =
            db->prepare(TableOf(kind == Kind::Tile).insertEmpty, &failure)) {
      blob->bind(1, id);
      failure = blob->run();
    }
  }
  if (failure) {
    // Rolling back to the savepoint and then releasing it leaves the outer transaction open with
    // its earlier changes intact.
    db->execute("ROLLBACK TO insert_record; RELEASE insert_record");
    SetError(error, std::move(failure));
    return std::nullopt;
  }
  db->execute("RELEASE insert_record");
  return id;
}

std::optional<Error> StoreConnection::changeOne(const char* sql,
                                                const std::function<void(SQLiteStatement&)>& bind) {
  std::optional<Error> error;
  SQLiteDatabase* db = changing(&error);
  if (!db) return error;
  std::optional<SQLiteStatement> statement = db->prepare(sql, &error);
  if (!statement) return error;
  bind(*statement);
  if (std::optional<Error> failure = statement->run()) return failure;
  // changes() counts the rows the last statement touched, so an id that matches nothing, such as
  // an already deleted record, reads as kStoreErrorNoRecord.
  if (db->changes() == 0) return NoRecord();
  return std::nullopt;
}

std::optional<Error> StoreConnection::deleteRecord(Kind kind, int64_t id) {
  std::optional<Error> error =
      changeOne(TableOf(kind == Kind::Tile).deleteRecord,
                [id](SQLiteStatement& statement) { statement.bind(1, id); });
  // Only a deletion that removed a row counts toward the next batch save.
  if (!error) ++unsavedDeletions_;
  return error;
}

std::optional<Error> StoreConnection::deleteRecords(Kind kind, const std::vector<int64_t>& ids) {
  for (int64_t id : ids) {
    std::optional<Error> error = deleteRecord(kind, id);
    // A record that is already gone is skipped; any other error stops the loop, with earlier
    // batches already saved.
    if (error && !(error->domain == kStoreErrorDomain && error->code == kStoreErrorNoRecord)) {
      return error;
    }
    // With 600 ids all present, commits happen after the 250th and 500th deletions, and the
    // closing save commits the last 100; a batch save also commits any change made before this
    // call.
    if (unsavedDeletions_ >= kDeletionBatchSize) {
      if (std::optional<Error> failure = save()) return failure;
    }
  }
  // Saves only when something is pending, so a list whose ids are all missing commits nothing.
  return hasChanges() ? save() : std::nullopt;
}

std::optional<Data> StoreConnection::tileData(int64_t tileID, std::optional<Error>* error) {
  return blobData(Kind::Tile, tileID, error);
}

std::optional<Error> StoreConnection::setTileData(int64_t tileID, const std::optional<Data>& data) {
  return setBlobData(Kind::Tile, tileID, data);
}

std::optional<Error> StoreConnection::deleteTile(int64_t tileID) {
  return deleteRecord(Kind::Tile, tileID);
}

std::optional<Error> StoreConnection::deleteTiles(const std::vector<int64_t>& tileIDs) {
  return deleteRecords(Kind::Tile, tileIDs);
}

std::optional<Data> StoreConnection::objectData(int64_t objectID, std::optional<Error>* error) {
  return blobData(Kind::Object, objectID, error);
}

std::optional<Error> StoreConnection::setObjectData(int64_t objectID,
                                                    const std::optional<Data>& data) {
  return setBlobData(Kind::Object, objectID, data);
}

std::optional<Error> StoreConnection::deleteObject(int64_t objectID) {
  return deleteRecord(Kind::Object, objectID);
}

std::optional<Error> StoreConnection::deleteObjects(const std::vector<int64_t>& objectIDs) {
  return deleteRecords(Kind::Object, objectIDs);
}

}  // namespace platform
