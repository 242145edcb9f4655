#pragma once

#include <cstdint>

namespace platform {

// Domain of the store's own errors; failures inside SQLite come in kSQLiteErrorDomain.
inline constexpr const char kStoreErrorDomain[] = "platform.Store";

enum StoreErrorCode : int64_t {
  // The file was written by a newer model than this build knows; it cannot be migrated.
  kStoreErrorNewerModel = 1,
  // The store name would not make one file in one directory of its parent.
  kStoreErrorRefusedName = 2,
  // The store's files were deleted; its connections answer nothing from then on.
  kStoreErrorRemoved = 3,
  // A value the store cannot keep in its typed columns (only numbers, Booleans and texts).
  kStoreErrorUnsupportedValue = 4,
  // The record asked for is not in the store.
  kStoreErrorNoRecord = 5,
  // A file that claims the current model lacks tables or columns of it.
  kStoreErrorMissingTables = 6,
  // A record whose bytes do not match their checksum: damaged inside a page SQLite accepts.
  kStoreErrorDamagedRecord = 7,
  // The store was wiped and made anew after damage; this connection is of the old file.
  kStoreErrorRebuilt = 8,
};

}  // namespace platform
