#include "platform/store/store_schema.h"

#include <string>

#include "platform/store/store_error.h"

namespace platform {
namespace {

// kSteps[n] takes a store from version n to version n + 1.
constexpr const char* kSteps[] = {
    // 0 → 1: the five record kinds.
    "CREATE TABLE CachedTile ("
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
    // 1 → 2: tiles learn the epoch the server announces apart from the epoch of their bytes.
    // Until now the two were one, so a kept tile starts with its own epoch.
    "ALTER TABLE CachedTile ADD COLUMN serverPerTileEpoch INTEGER NOT NULL DEFAULT -1;"
    "UPDATE CachedTile SET serverPerTileEpoch = perTileEpoch;",
};
static_assert(std::size(kSteps) == StoreSchema::kCurrentVersion);

// What this build reads of each table.
constexpr const char* kReadChecks[] = {
    ("SELECT id, type, zoom, xCoord, yCoord, touched, validationTime, perTileEpoch,"
     " serverPerTileEpoch, size FROM CachedTile LIMIT 0"),
    "SELECT tile, data FROM CachedTileBlob LIMIT 0",
    "SELECT id, type, name, kind, integerValue, realValue, textValue FROM CacheProperty LIMIT 0",
    "SELECT id, type, name, version, updatedDate FROM CachedObject LIMIT 0",
    "SELECT object, data FROM CachedObjectBlob LIMIT 0",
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
      const std::string sql = std::string(kSteps[*current]) + "PRAGMA user_version = " +
                              std::to_string(*current + 1) + ";";
      failure = db.execute(sql.c_str());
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
    if (!db.prepare(sql, &error)) return error;
  }
  return std::nullopt;
}

}  // namespace platform
