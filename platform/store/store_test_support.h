#pragma once

// Test support (included by tests only): a scratch caches directory, a serial queue, and
// SQLite's own view of a store file, read through a connection of the test's own.

#include <doctest/doctest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/peer_process_test_support.h"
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

// Runs SQL on the file with a connection of the test's own, as a change from outside would.
inline void ExecuteSQL(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  REQUIRE(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  CHECK(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK);
  sqlite3_close_v2(db);
}

// Overwrites the root page of a table with garbage, as a bad sector or a stray write would:
// SQLite finds the table corrupt at its next read.
inline void CorruptTable(const std::string& path, const std::string& table) {
  // Everything in the write-ahead log goes into the file first, so the page is read from there.
  ExecuteSQL(path, "PRAGMA wal_checkpoint(TRUNCATE)");
  const long root =
      std::stol(QueryText(path, "SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'"));
  const long pageSize = std::stol(QueryText(path, "PRAGMA page_size"));
  FILE* file = std::fopen(path.c_str(), "r+b");
  REQUIRE(file);
  REQUIRE(std::fseek(file, (root - 1) * pageSize, SEEK_SET) == 0);
  const std::string garbage(static_cast<size_t>(pageSize), '\xA5');
  CHECK(std::fwrite(garbage.data(), 1, garbage.size(), file) == garbage.size());
  std::fclose(file);
}


}  // namespace platform::testing
