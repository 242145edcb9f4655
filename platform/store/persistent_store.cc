#include "platform/store/persistent_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/foundation/directories.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_util.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_connection.h"
#include "platform/store/store_error.h"
#include "platform/store/store_schema.h"

namespace platform {
namespace {

// Per connection: cascade deletions need foreign keys; WAL lets the caches of one store read
// while another writes; NORMAL synchronisation is durable enough for a cache that can be
// rebuilt from the servers.
constexpr const char kConnectionSettings[] =
    "PRAGMA foreign_keys = ON;"
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;";

}  // namespace

PersistentStore::PersistentStore(std::string name, std::string directory, std::string path)
    : name_(std::move(name)), directory_(std::move(directory)), path_(std::move(path)) {}

PersistentStore::~PersistentStore() {
  // Every connection of this object is closed by now (each holds it): the file is as this
  // process leaves it, and its next opening need not check it.
  if (!removed_.load()) WriteCleanStamp(path_);
}

std::optional<std::string> PersistentStore::FileState(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " " +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

void PersistentStore::WriteCleanStamp(const std::string& path) {
  std::optional<std::string> state = FileState(path);
  if (!state) return;
  const std::string stamp = path + kCleanStampSuffix;
  int fd = ::open(stamp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = write(fd, state->data(), state->size()) == ssize_t(state->size());
  if (::close(fd) != 0 || !written) unlink(stamp.c_str());
}

bool PersistentStore::TakeCleanStamp(const std::string& path) {
  const std::string stamp = path + kCleanStampSuffix;
  std::string recorded;
  int fd = ::open(stamp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[128];
    const ssize_t length = read(fd, buffer, sizeof buffer);
    if (length > 0) recorded.assign(buffer, static_cast<size_t>(length));
    ::close(fd);
  }
  // In use from now on: a process that ends without closing the store leaves no stamp.
  unlink(stamp.c_str());
  std::optional<std::string> state = FileState(path);
  return state && !recorded.empty() && *state == recorded;
}

std::optional<std::string> PersistentStore::storeDirectory(std::string_view parent,
                                                           std::string_view name) {
  if (name.empty()) return std::nullopt;
  return Directories::childPath(parent, std::string(kDirectoryPrefix) + std::string(name));
}

std::optional<Error> PersistentStore::CheckIntegrity(SQLiteDatabase& db) {
  std::optional<Error> error;
  std::optional<SQLiteStatement> check = db.prepare("PRAGMA integrity_check(1)", &error);
  if (!check) return error;
  if (!check->step()) return check->error();
  const std::string answer = check->textColumn(0);
  if (answer == "ok") return std::nullopt;
  return Error::withDescription(kSQLiteErrorDomain, SQLITE_CORRUPT, "Damaged store: " + answer);
}

namespace {

// The settings of a new connection. Switching a new file to WAL takes the write lock from
// within a read, where SQLite answers busy at once instead of waiting (waiting there could
// deadlock): while another connection or process is making the same new store, the switch is
// tried again, for as long as any statement would wait for a lock.
std::optional<Error> ApplyConnectionSettings(SQLiteDatabase& db) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(SQLiteDatabase::busyTimeout());
  for (int attempt = 0;; ++attempt) {
    std::optional<Error> failure = db.execute(kConnectionSettings);
    const bool busy =
        failure && failure->domain == kSQLiteErrorDomain && (failure->code & 0xFF) == SQLITE_BUSY;
    if (!busy || std::chrono::steady_clock::now() >= deadline) return failure;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(attempt, 4), 16)));
  }
}

}  // namespace

std::unique_ptr<SQLiteDatabase> PersistentStore::openDatabase(const std::string& path, bool migrate,
                                                              std::optional<Error>* error,
                                                              bool verify) {
  std::unique_ptr<SQLiteDatabase> db = SQLiteDatabase::open(path, error);
  if (!db) return nullptr;
  std::optional<Error> failure = ApplyConnectionSettings(*db);
  // Reads every page: only for a file this build did not leave closed as it is now.
  if (!failure && verify) failure = CheckIntegrity(*db);
  if (!failure && migrate) failure = StoreSchema::migrate(*db);
  if (!failure) {
    std::optional<int64_t> version = StoreSchema::version(*db, &failure);
    if (version && *version != StoreSchema::kCurrentVersion) {
      failure = Error::withDescription(kStoreErrorDomain, kStoreErrorNewerModel,
                                       "Store model version " + std::to_string(*version) +
                                           " is not version " +
                                           std::to_string(StoreSchema::kCurrentVersion));
    }
  }
  if (!failure) failure = StoreSchema::check(*db);
  if (failure) {
    if (error) *error = std::move(failure);
    return nullptr;
  }
  return db;
}

bool PersistentStore::provesDamage(const Error& error) {
  if (SQLiteDatabase::isCorruption(error)) return true;
  // A link or a device in place of the database file is no store of ours either.
  if (error.domain == kSQLiteErrorDomain && error.code == SQLITE_CANTOPEN_SYMLINK) return true;
  return error.domain == kStoreErrorDomain &&
         (error.code == kStoreErrorNewerModel || error.code == kStoreErrorMissingTables ||
          error.code == kStoreErrorDamagedRecord);
}

std::shared_ptr<PersistentStore> PersistentStore::open(const std::string& parentDirectory,
                                                       const std::string& name, bool* didReset,
                                                       std::optional<Error>* error) {
  if (didReset) *didReset = false;
  std::optional<std::string> directory = storeDirectory(parentDirectory, name);
  std::optional<std::string> path =
      directory ? Directories::childPath(*directory, name + "." + kFileExtension) : std::nullopt;
  if (!path) {
    if (error) {
      *error = Error::withDescription(kStoreErrorDomain, kStoreErrorRefusedName,
                                      "Refused store name \"" + name + "\"");
    }
    return nullptr;
  }
  if (std::optional<Error> failure = Directories::makePrivateDirectory(*directory, true)) {
    if (error) *error = std::move(failure);
    return nullptr;
  }
  // A file left by a process that ended without closing it, or changed since by anything but
  // this build (a restore, a disk error, a tool), may hold damaged pages that no read of this
  // run would reach: SQLite's integrity check looks at them all before anything is trusted.
  const bool leftClean = TakeCleanStamp(*path);
  std::optional<Error> failure;
  std::unique_ptr<SQLiteDatabase> db = openDatabase(*path, true, &failure, !leftClean);
  if (!db && failure && provesDamage(*failure)) {
    // SQLite itself says the file is damaged or not ours: a cache that can never be read
    // again, so start from nothing, once. Anything else (busy, locked, unreadable, no room)
    // says nothing of the contents, and wiping would destroy a store another connection or
    // process is using: that is reported and the store stays as it is.
    if (didReset) *didReset = true;
    if (!RemakeStore(*directory, *path, &failure)) {
      if (error) *error = std::move(failure);
      return nullptr;
    }
    failure.reset();
    db = openDatabase(*path, true, &failure);
  }
  if (!db) {
    if (error) *error = std::move(failure);
    return nullptr;
  }
  // The file was made 0600 before SQLite opened it and its directory 0700 above: nothing more
  // to protect, and opening the file again here would release this connection's locks.
  return std::shared_ptr<PersistentStore>(
      new PersistentStore(name, std::move(*directory), std::move(*path)));
}

bool PersistentStore::RemakeStore(const std::string& directory, const std::string& path,
                                  std::optional<Error>* error) {
  deleteStoreDirectory(directory);
  if (std::optional<Error> failure = Directories::makePrivateDirectory(directory, true)) {
    if (error) *error = std::move(failure);
    return false;
  }
  return openDatabase(path, true, error) != nullptr;
}

uint64_t PersistentStore::generation() const { return generation_.load(); }

bool PersistentStore::rebuildAfterDamage(uint64_t seenGeneration, std::optional<Error>* error) {
  std::lock_guard<std::mutex> lock(rebuildMutex_);
  if (removed_.load()) return false;
  // The connections that found the same damage all saw this generation; the first one rebuilds.
  if (seenGeneration != generation_.load()) return false;
  // Connections of other threads may still hold the damaged file: they keep their descriptors of
  // the unlinked file, whose locks are apart from the new file's, and move to the new file at
  // their next call.
  RemakeStore(directory_, path_, error);
  generation_.fetch_add(1);
  return true;
}

std::shared_ptr<StoreConnection> PersistentStore::newConnection(
    std::shared_ptr<DispatchQueue> queue, std::optional<Error>* error) {
  if (!queue || !queue->isSerial()) {
    throw Exception(kInvalidArgumentException, "A store connection needs a serial queue");
  }
  if (isRemoved()) {
    if (error) {
      *error = Error::withDescription(kStoreErrorDomain, kStoreErrorRemoved,
                                      "The store " + name_ + " was deleted");
    }
    return nullptr;
  }
  // Read before the file is opened: a rebuild in between leaves the connection a generation
  // behind, so it moves to the new file at its first call.
  const uint64_t generation = generation_.load();
  std::unique_ptr<SQLiteDatabase> db = openDatabase(path_, false, error);
  if (!db) return nullptr;
  return std::make_shared<StoreConnection>(shared_from_this(), std::move(queue), std::move(db),
                                           generation);
}

void PersistentStore::deleteStoreFiles() {
  std::lock_guard<std::mutex> lock(rebuildMutex_);
  removed_.store(true);
  deleteStoreDirectory(directory_);
}

bool PersistentStore::deleteStoreDirectory(const std::string& directory) {
  struct stat info;
  if (lstat(directory.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return FileUtil::removeFile(directory);
  bool emptied = Directories::deleteDirectoryContents(directory);
  return (rmdir(directory.c_str()) == 0 || errno == ENOENT) && emptied;
}

}  // namespace platform
