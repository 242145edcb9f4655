#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/error.h"
#include "platform/store/sqlite_database.h"

namespace platform {

// The tables of a cache store and the steps that carry a store from one model version to the
// next. The version lives in the file's PRAGMA user_version; 0 is a new, empty file. There is
// one step per version, and a new store runs through all of them, so the path every old store
// takes is the one every new store is built by.
//
// Tables (one per record kind; bytes sit in tables of their own so that listing records never
// reads them, and go with their record through ON DELETE CASCADE):
//   CachedTile       (id, type, zoom, xCoord, yCoord, touched, validationTime, perTileEpoch,
//                     serverPerTileEpoch, size), one per (type, zoom, xCoord, yCoord)
//   CachedTileBlob   (tile → CachedTile.id, data, checksum)
//   CacheProperty    (id, type, name, kind, integerValue, realValue, textValue)
//   CachedObject     (id, type, name, version, updatedDate), one per (type, name)
//   CachedObjectBlob (object → CachedObject.id, data, checksum)
// A checksum covers the record's key and the bytes (blob_checksum.h); NULL bytes have none.
// Dates are REAL seconds since 1970.
class StoreSchema {
 public:
  // The model version this build writes.
  static constexpr int64_t kCurrentVersion = 3;

  // The file's model version.
  static std::optional<int64_t> version(SQLiteDatabase& db, std::optional<Error>* error = nullptr);

  // Runs the steps from the file's version up to target, each in its own transaction that also
  // sets the version, so an interrupted migration resumes at the step that failed. A file newer
  // than target fails with kStoreErrorNewerModel.
  static std::optional<Error> migrate(SQLiteDatabase& db, int64_t target = kCurrentVersion);

  // Whether every table and column this build reads is present (a file can claim a version and
  // still lack them): kStoreErrorMissingTables when not.
  static std::optional<Error> check(SQLiteDatabase& db);
};

}  // namespace platform
