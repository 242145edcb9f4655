#pragma once

// Test support (included by tests only): a scratch caches directory, a serial queue, and
// SQLite's own view of a store file, read through a connection of the test's own.

#include <doctest/doctest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/store/persistent_store.h"
#include "platform/store/store_connection.h"

namespace platform::testing {

// A parent directory for stores inside a scratch root, and a serial queue for connections.
struct StoreFixture {
  ScratchRoot root;
  std::string parent = root / "Caches/test.KRVCacheStorage";
  std::shared_ptr<DispatchQueue> queue = DispatchQueue::createSerial("test.store");

  std::shared_ptr<PersistentStore> open(const std::string& name, bool* didReset = nullptr) {
    std::optional<Error> error;
    auto store = PersistentStore::open(parent, name, didReset, &error);
    if (error) MESSAGE(error->description());
    return store;
  }
};

// Runs one statement on the file with a connection of the test and answers its first column
// as text ("" when there is no row or the file cannot be read).
inline std::string QueryText(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // The store's own connections may be checkpointing as they close.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
      answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return answer;
}

inline std::string IntegrityCheck(const std::string& path) {
  return QueryText(path, "PRAGMA integrity_check");
}

}  // namespace platform::testing
