#include "platform/store/store_schema.h"

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/store/blob_checksum.h"
#include "platform/store/store_error.h"

namespace platform {
namespace {

// Fills the checksums of the blobs a store of an older model holds, in the migration's
// transaction: each is taken as it is, being all there is to go by.
std::optional<Error> BackfillChecksums(SQLiteDatabase& db) {
  struct Kind {
    const char* select;
    const char* update;
    bool tile;
  };
  const Kind kinds[] = {
      {"SELECT b.tile, t.type, t.zoom, t.xCoord, t.yCoord, b.data FROM CachedTileBlob b"
       " JOIN CachedTile t ON t.id = b.tile WHERE b.data IS NOT NULL",
       "UPDATE CachedTileBlob SET checksum = ?2 WHERE tile = ?1", true},
      {"SELECT b.object, o.type, o.name, b.data FROM CachedObjectBlob b"
       " JOIN CachedObject o ON o.id = b.object WHERE b.data IS NOT NULL",
       "UPDATE CachedObjectBlob SET checksum = ?2 WHERE object = ?1", false},
  };
  for (const Kind& kind : kinds) {
    std::optional<Error> error;
    std::optional<SQLiteStatement> rows = db.prepare(kind.select, &error);
    if (!rows) return error;
    std::vector<std::pair<int64_t, int64_t>> checksums;
    while (rows->step()) {
      const int dataColumn = kind.tile ? 5 : 3;
      const Data bytes = rows->blobColumn(dataColumn).value_or(Data());
      checksums.emplace_back(
          rows->int64Column(0),
          kind.tile ? TileBlobChecksum(rows->int64Column(1), rows->int64Column(2),
                                       rows->int64Column(3), rows->int64Column(4), bytes)
                    : ObjectBlobChecksum(rows->int64Column(1), rows->textColumn(2), bytes));
    }
    if (rows->error()) return rows->error();
    for (const auto& [id, checksum] : checksums) {
      // A statement takes new values only after a reset, which its wrapper does as it goes.
      std::optional<SQLiteStatement> update = db.prepare(kind.update, &error);
      if (!update) return error;
      update->bind(1, id);
      update->bind(2, checksum);
      if (std::optional<Error> failure = update->run()) return failure;
    }
  }
  return std::nullopt;
}

struct Step {
  const char* sql;
  // Work SQL cannot express, run after sql in the same transaction.
  std::optional<Error> (*then)(SQLiteDatabase&);
};

// kSteps[n] takes a store from version n to version n + 1.
const Step kSteps[] = {
    // 0 → 1: the five record kinds.
    {"CREATE TABLE CachedTile ("
     "  id INTEGER PRIMARY KEY, type INTEGER NOT NULL, zoom INTEGER NOT NULL,"
     "  xCoord INTEGER NOT NULL, yCoord INTEGER NOT NULL, touched REAL NOT NULL,"
     "  validationTime INTEGER NOT NULL, perTileEpoch INTEGER NOT NULL, size INTEGER);"
     "CREATE INDEX CachedTileByTypeTouched ON CachedTile (type, touched);"
     "CREATE TABLE CachedTileBlob ("
     "  tile INTEGER PRIMARY KEY REFERENCES CachedTile (id) ON DELETE CASCADE, data BLOB);"
     "CREATE TABLE CacheProperty ("
     "  id INTEGER PRIMARY KEY, type INTEGER NOT NULL, name TEXT NOT NULL,"
     "  kind INTEGER NOT NULL, integerValue INTEGER, realValue REAL, textValue TEXT);"
     "CREATE INDEX CachePropertyByType ON CacheProperty (type);"
     "CREATE TABLE CachedObject ("
     "  id INTEGER PRIMARY KEY, type INTEGER NOT NULL, name TEXT NOT NULL,"
     "  version INTEGER NOT NULL, updatedDate REAL NOT NULL);"
     "CREATE INDEX CachedObjectByTypeDate ON CachedObject (type, updatedDate);"
     "CREATE TABLE CachedObjectBlob ("
     "  object INTEGER PRIMARY KEY REFERENCES CachedObject (id) ON DELETE CASCADE, data BLOB);",
     nullptr},
    // 1 → 2: tiles learn the epoch the server announces apart from the epoch of their bytes.
    // Until now the two were one, so a kept tile starts with its own epoch.
    {"ALTER TABLE CachedTile ADD COLUMN serverPerTileEpoch INTEGER NOT NULL DEFAULT -1;"
     "UPDATE CachedTile SET serverPerTileEpoch = perTileEpoch;",
     nullptr},
    // 2 → 3: one record per tile key and per object name, whichever process wrote it last, so
    // two processes filling one store keep one copy; of the copies older stores hold, the most
    // recently used stays. Blobs get the checksum of their record's key and bytes.
    {"DELETE FROM CachedTile WHERE id IN (SELECT id FROM (SELECT id, row_number() OVER ("
     "  PARTITION BY type, zoom, xCoord, yCoord ORDER BY touched DESC, id DESC) AS n"
     "  FROM CachedTile) WHERE n > 1);"
     "DELETE FROM CachedObject WHERE id IN (SELECT id FROM (SELECT id, row_number() OVER ("
     "  PARTITION BY type, name ORDER BY updatedDate DESC, id DESC) AS n"
     "  FROM CachedObject) WHERE n > 1);"
     "DELETE FROM CachedTileBlob WHERE tile NOT IN (SELECT id FROM CachedTile);"
     "DELETE FROM CachedObjectBlob WHERE object NOT IN (SELECT id FROM CachedObject);"
     "CREATE UNIQUE INDEX CachedTileByKey ON CachedTile (type, zoom, xCoord, yCoord);"
     "CREATE UNIQUE INDEX CachedObjectByName ON CachedObject (type, name);"
     "ALTER TABLE CachedTileBlob ADD COLUMN checksum INTEGER;"
     "ALTER TABLE CachedObjectBlob ADD COLUMN checksum INTEGER;",
     &BackfillChecksums},
};
static_assert(std::size(kSteps) == StoreSchema::kCurrentVersion);

// What this build reads of each table.
constexpr const char* kReadChecks[] = {
    ("SELECT id, type, zoom, xCoord, yCoord, touched, validationTime, perTileEpoch,"
     " serverPerTileEpoch, size FROM CachedTile LIMIT 0"),
    "SELECT tile, data, checksum FROM CachedTileBlob LIMIT 0",
    "SELECT id, type, name, kind, integerValue, realValue, textValue FROM CacheProperty LIMIT 0",
    "SELECT id, type, name, version, updatedDate FROM CachedObject LIMIT 0",
    "SELECT object, data, checksum FROM CachedObjectBlob LIMIT 0",
};

std::optional<Error> RefusedMigration(int64_t current, int64_t target) {
  if (current <= target && target <= StoreSchema::kCurrentVersion && current >= 0) {
    return std::nullopt;
  }
  return Error::withDescription(kStoreErrorDomain, kStoreErrorNewerModel,
                                "Store model version " + std::to_string(current) +
                                    " cannot become version " + std::to_string(target));
}

}  // namespace

std::optional<int64_t> StoreSchema::version(SQLiteDatabase& db, std::optional<Error>* error) {
  return db.queryInt("PRAGMA user_version", error);
}

std::optional<Error> StoreSchema::migrate(SQLiteDatabase& db, int64_t target) {
  std::optional<Error> error;
  std::optional<int64_t> current = version(db, &error);
  if (!current) return error;
  if (std::optional<Error> refused = RefusedMigration(*current, target)) return refused;
  while (*current < target) {
    // Another connection may be making or migrating the same file at this moment (the caches of
    // two graphs start together): the version is read again under the write lock, so a step it
    // has taken meanwhile is not run a second time.
    if (std::optional<Error> failure = db.execute("BEGIN IMMEDIATE")) return failure;
    current = version(db, &error);
    if (!current) {
      db.execute("ROLLBACK");
      return error;
    }
    std::optional<Error> failure = RefusedMigration(*current, target);
    const bool stepDue = !failure && *current < target;
    if (stepDue) {
      // The version number is this program's own constant, never outside text.
      const Step& step = kSteps[*current];
      const std::string sql =
          std::string(step.sql) + "PRAGMA user_version = " + std::to_string(*current + 1) + ";";
      failure = db.execute(sql.c_str());
      if (!failure && step.then) failure = step.then(db);
    }
    if (!failure) failure = db.execute("COMMIT");
    if (failure) {
      if (db.inTransaction()) db.execute("ROLLBACK");
      return failure;
    }
    if (stepDue) ++*current;
  }
  return std::nullopt;
}

std::optional<Error> StoreSchema::check(SQLiteDatabase& db) {
  for (const char* sql : kReadChecks) {
    std::optional<Error> error;
    if (db.prepare(sql, &error)) continue;
    // A plain SQL error of a statement this build always runs means a table or column is
    // missing; busy, damaged or unreadable files answer codes of their own.
    if (error && error->domain == kSQLiteErrorDomain && error->code == SQLITE_ERROR) {
      return Error::withDescription(kStoreErrorDomain, kStoreErrorMissingTables,
                                    "Store tables are missing: " + error->description());
    }
    return error;
  }
  return std::nullopt;
}

}  // namespace platform
