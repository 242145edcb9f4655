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

// The other process of a test about two processes on one store: the test binary itself, started
// again to run only that test case, with the variables below naming a directory both use and a
// pipe each way. In the started copy, PeerProcess::directory() answers that directory and the
// test case plays the second process's part; the first process sees nullopt there.
class PeerProcess {
 public:
  static constexpr const char kDirectoryVariable[] = "KRV_STORE_PEER_DIRECTORY";
  static constexpr const char kReadVariable[] = "KRV_STORE_PEER_READ";
  static constexpr const char kWriteVariable[] = "KRV_STORE_PEER_WRITE";

  // Starts the copy for the test case (a name without commas or wildcards).
  PeerProcess(const std::string& testCase, const std::string& directory) {
    int down[2], up[2];
    REQUIRE(pipe(down) == 0);
    REQUIRE(pipe(up) == 0);
    // Everything the child needs is made before the fork: it only calls execve.
    std::vector<std::string> arguments = {ExecutablePath(), "--test-case=" + testCase};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string(kDirectoryVariable) + "=" + directory);
    environment.push_back(std::string(kReadVariable) + "=" + std::to_string(down[0]));
    environment.push_back(std::string(kWriteVariable) + "=" + std::to_string(up[1]));
    std::vector<char*> argv, envp;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = fork();
    REQUIRE(pid_ >= 0);
    if (pid_ == 0) {
      close(down[1]);
      close(up[0]);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(down[0]);
    close(up[1]);
    write_ = down[1];
    read_ = up[0];
  }
  ~PeerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(read_);
    close(write_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The directory of the test in the started copy; nullopt in the first process.
  static std::optional<std::string> directory() {
    const char* value = std::getenv(kDirectoryVariable);
    if (!value) return std::nullopt;
    return std::string(value);
  }
  // In the copy: tells the first process, and waits for its word.
  static bool tellFirst() { return WriteByte(VariableFd(kWriteVariable)); }
  static bool awaitFirst() { return ReadByte(VariableFd(kReadVariable)); }

  // In the first process: tells the copy, and waits for its word.
  bool tell() { return WriteByte(write_); }
  bool await() { return ReadByte(read_); }
  // Waits for the copy to end; true when its test case passed.
  bool succeeded() {
    int status = 0;
    const bool ended = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  static std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    REQUIRE(length > 0);
    return std::string(buffer.data(), static_cast<size_t>(length));
  }
  static int VariableFd(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : -1;
  }
  static bool WriteByte(int fd) {
    const char byte = 1;
    return write(fd, &byte, 1) == 1;
  }
  static bool ReadByte(int fd) {
    char byte = 0;
    return read(fd, &byte, 1) == 1;
  }

  pid_t pid_ = -1;
  int read_ = -1;
  int write_ = -1;
};

}  // namespace platform::testing
