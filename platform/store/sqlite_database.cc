#include "platform/store/sqlite_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/foundation/directories.h"

namespace platform {
namespace {

// Two writers of one store (two caches on their own queues) wait for each other this long
// before a write gives up as busy.
constexpr int kBusyTimeoutMilliseconds = 10000;

Error MakeError(int code, std::string_view what, const char* message) {
  return Error::withDescription(kSQLiteErrorDomain, code,
                                std::string(what) + ": " + (message ? message : "unknown error"));
}

// Every connection this process opens goes through here. Holding it while a new database file
// is made and closed again keeps any other connection from opening that file in between, so
// closing our descriptor cannot release a lock of a live connection: POSIX drops every lock a
// process holds on a file when any of its descriptors of that file closes.
std::mutex& OpenMutex() {
  static std::mutex mutex;
  return mutex;
}

// Makes a missing database file ourselves so that it starts private (SQLite would create it with
// the umask's mode). An existing file is never opened here, since connections of other threads
// may hold it: it is only checked to be a regular file and made 0600 by path. A link or anything
// but a regular file at path is refused. Called under OpenMutex.
std::optional<Error> PreparePrivateFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // A file this call made: no connection of this process can hold it yet.
    bool ok = fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!ok) return MakeError(SQLITE_CANTOPEN, "Cannot make private " + path, nullptr);
    return std::nullopt;
  }
  int code = errno;
  if (code != EEXIST)
    return MakeError(SQLITE_CANTOPEN, "Cannot create " + path, std::strerror(code));
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return MakeError(SQLITE_CANTOPEN_SYMLINK, "Not a regular file: " + path, nullptr);
  }
  if (!Directories::restrictFileToOwner(path)) {
    return MakeError(SQLITE_CANTOPEN, "Cannot make private " + path, nullptr);
  }
  return std::nullopt;
}

std::atomic<int>& BusyTimeoutMilliseconds() {
  static std::atomic<int> milliseconds{kBusyTimeoutMilliseconds};
  return milliseconds;
}

bool IsCorruptionCode(int code) {
  return (code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB;
}

int CountCommit(void* counter) {
  ++*static_cast<int64_t*>(counter);
  return 0;  // let the commit go ahead
}

}  // namespace

SQLiteStatement::~SQLiteStatement() {
  if (!statement_) return;
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : db_(other.db_),
      statement_(other.statement_),
      corrupt_(other.corrupt_),
      error_(std::move(other.error_)) {
  other.statement_ = nullptr;
}

void SQLiteStatement::bind(int index, int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
}

void SQLiteStatement::bind(int index, double value) {
  sqlite3_bind_double(statement_, index, value);
}

void SQLiteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT: SQLite copies the text, so the caller's string may go at once. The pointer
  // of an empty view may be null, which would bind NULL instead of the empty text.
  sqlite3_bind_text64(statement_, index, text.empty() ? "" : text.data(), text.size(),
                      SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SQLiteStatement::bind(int index, const Data& bytes) {
  // Data::bytes() is never null, so empty bytes bind as a zero-length blob, not as NULL.
  sqlite3_bind_blob64(statement_, index, bytes.bytes(), bytes.size(), SQLITE_TRANSIENT);
}

void SQLiteStatement::bindNull(int index) { sqlite3_bind_null(statement_, index); }

bool SQLiteStatement::step() {
  int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result != SQLITE_DONE) {
    if (corrupt_ && IsCorruptionCode(result)) *corrupt_ = true;
    error_ =
        MakeError(result, std::string("SQLite statement failed (") + sqlite3_sql(statement_) + ")",
                  sqlite3_errmsg(db_));
  }
  return false;
}

std::optional<Error> SQLiteStatement::run() {
  while (step()) {
  }
  return error_;
}

bool SQLiteStatement::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t SQLiteStatement::int64Column(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double SQLiteStatement::doubleColumn(int column) const {
  return sqlite3_column_double(statement_, column);
}

std::string SQLiteStatement::textColumn(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  int length = sqlite3_column_bytes(statement_, column);
  if (!text || length <= 0) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

std::optional<Data> SQLiteStatement::blobColumn(int column) const {
  if (isNull(column)) return std::nullopt;
  const void* bytes = sqlite3_column_blob(statement_, column);
  int length = sqlite3_column_bytes(statement_, column);
  if (!bytes || length <= 0) return Data();
  return Data(bytes, static_cast<size_t>(length));
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::open(const std::string& path,
                                                     std::optional<Error>* error) {
  sqlite3* db = nullptr;
  int result = SQLITE_OK;
  {
    std::lock_guard<std::mutex> lock(OpenMutex());
    if (std::optional<Error> failure = PreparePrivateFile(path)) {
      if (error) *error = std::move(failure);
      return nullptr;
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE;
    result = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  }
  if (result != SQLITE_OK) {
    if (error) *error = MakeError(result, "Cannot open " + path, db ? sqlite3_errmsg(db) : nullptr);
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, BusyTimeoutMilliseconds().load());
  // A cache file is data, never code: no schema-defined functions in triggers or views, and no
  // way for SQL to corrupt the file on purpose.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(db));
}

SQLiteDatabase::SQLiteDatabase(sqlite3* db) : db_(db) {
  sqlite3_commit_hook(db_, &CountCommit, &commits_);
}

SQLiteDatabase::~SQLiteDatabase() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  // An open transaction is rolled back: unsaved changes are dropped, as the owner expects.
  sqlite3_close_v2(db_);
}

std::optional<SQLiteStatement> SQLiteDatabase::prepare(const std::string& sql,
                                                       std::optional<Error>* error) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) return SQLiteStatement(db_, found->second, &corrupt_);
  sqlite3_stmt* statement = nullptr;
  int result =
      sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (result != SQLITE_OK || !statement) {
    if (IsCorruptionCode(result)) corrupt_ = true;
    if (error) *error = lastError("Cannot prepare \"" + sql + "\"");
    sqlite3_finalize(statement);
    return std::nullopt;
  }
  statements_.emplace(sql, statement);
  return SQLiteStatement(db_, statement, &corrupt_);
}

std::optional<Error> SQLiteDatabase::execute(const char* sql) {
  char* message = nullptr;
  int result = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (result == SQLITE_OK) return std::nullopt;
  if (IsCorruptionCode(result)) corrupt_ = true;
  Error failure = MakeError(result, std::string("Cannot run \"") + sql + "\"", message);
  sqlite3_free(message);
  return failure;
}

std::optional<int64_t> SQLiteDatabase::queryInt(const std::string& sql,
                                                std::optional<Error>* error) {
  std::optional<SQLiteStatement> statement = prepare(sql, error);
  if (!statement) return std::nullopt;
  if (statement->step()) return statement->int64Column(0);
  if (error) {
    *error = statement->error() ? *statement->error()
                                : MakeError(SQLITE_ERROR, "No value from \"" + sql + "\"", nullptr);
  }
  return std::nullopt;
}

bool SQLiteDatabase::isCorruption(const Error& error) {
  return error.domain == kSQLiteErrorDomain && IsCorruptionCode(static_cast<int>(error.code));
}

void SQLiteDatabase::setBusyTimeout(int milliseconds) { BusyTimeoutMilliseconds() = milliseconds; }

int SQLiteDatabase::busyTimeout() { return BusyTimeoutMilliseconds().load(); }

int64_t SQLiteDatabase::lastInsertRowID() const { return sqlite3_last_insert_rowid(db_); }

int64_t SQLiteDatabase::changes() const { return sqlite3_changes64(db_); }

bool SQLiteDatabase::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

Error SQLiteDatabase::lastError(std::string_view what) const {
  return MakeError(sqlite3_extended_errcode(db_), what, sqlite3_errmsg(db_));
}

int64_t SQLiteDatabase::pageCacheMisses() const {
  int current = 0;
  int highwater = 0;
  sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_MISS, &current, &highwater, 0);
  return current;
}

}  // namespace platform
