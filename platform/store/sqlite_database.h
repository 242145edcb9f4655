#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// Domain of the errors SQLite reports; codes are its extended result codes.
inline constexpr const char kSQLiteErrorDomain[] = "platform.SQLite";

// One prepared statement borrowed from its database's cache. Values only ever reach SQL through
// the bind calls; the statement is reset and its bindings cleared when this object goes, so the
// next user starts clean.
class SQLiteStatement {
 public:
  // corrupt, when given, is set once the statement finds the file damaged.
  SQLiteStatement(sqlite3* db, sqlite3_stmt* statement, bool* corrupt = nullptr)
      : db_(db), statement_(statement), corrupt_(corrupt) {}
  ~SQLiteStatement();
  SQLiteStatement(SQLiteStatement&& other) noexcept;
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(SQLiteStatement&&) = delete;

  // Parameters are numbered from 1, as in SQLite.
  void bind(int index, int64_t value);
  void bind(int index, double value);
  void bind(int index, std::string_view text);
  void bind(int index, const Data& bytes);
  void bindNull(int index);

  // Runs the statement to its next row: true when there is one. False at the end and on a
  // failure, which error() then holds.
  bool step();
  // Runs a statement that yields no rows to its end.
  std::optional<Error> run();
  const std::optional<Error>& error() const { return error_; }

  // Columns are numbered from 0.
  bool isNull(int column) const;
  int64_t int64Column(int column) const;
  double doubleColumn(int column) const;
  // Texts keep embedded zero bytes.
  std::string textColumn(int column) const;
  // nullopt for NULL; a zero-length blob is empty Data.
  std::optional<Data> blobColumn(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_;
  bool* corrupt_;
  std::optional<Error> error_;
};

// One SQLite connection. Its files never follow symbolic links, a new database file is created
// 0600 (SQLite gives its journal and shared-memory files the mode of the database file), and the
// connection refuses the features a damaged or planted file could abuse (triggers and views
// running application functions, writes to the schema table). Not thread-safe: its owner keeps
// it on one serial queue.
class SQLiteDatabase {
 public:
  // Opens the database at path, creating the file when missing. Nothing is read yet: a file
  // that is not a database shows only at the first statement.
  static std::unique_ptr<SQLiteDatabase> open(const std::string& path,
                                              std::optional<Error>* error = nullptr);
  ~SQLiteDatabase();
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  // A statement for sql, prepared on first use and kept for the life of the connection. sql is
  // text of the program; values go through the bind calls.
  std::optional<SQLiteStatement> prepare(const std::string& sql,
                                         std::optional<Error>* error = nullptr);
  // Runs program text without values (schema, pragmas, transaction control), one or more
  // statements.
  std::optional<Error> execute(const char* sql);

  // The first value of a statement without parameters, such as PRAGMA user_version.
  std::optional<int64_t> queryInt(const std::string& sql, std::optional<Error>* error = nullptr);

  int64_t lastInsertRowID() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int64_t changes() const;
  bool inTransaction() const;

  // The connection's last failure as an error, with what was being done.
  Error lastError(std::string_view what) const;

  // Whether SQLite found the file damaged (corrupt, or not a database) in any call of this
  // connection so far. Such a file stays damaged: its owner is to wipe it, not retry.
  bool sawCorruption() const { return corrupt_; }
  // Whether an error of kSQLiteErrorDomain says the file is damaged.
  static bool isCorruption(const Error& error);

  // How long connections opened from now on wait for another connection's lock before a
  // statement gives up as busy (10 seconds unless set).
  static void setBusyTimeout(int milliseconds);
  static int busyTimeout();

  // Pages this connection had to read because they were not in its own page cache.
  int64_t pageCacheMisses() const;
  // Transactions this connection has committed (SQLite's commit hook counts them).
  int64_t commitCount() const { return commits_; }

  sqlite3* handle() const { return db_; }

 private:
  explicit SQLiteDatabase(sqlite3* db);

  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  int64_t commits_ = 0;
  bool corrupt_ = false;
};

}  // namespace platform
