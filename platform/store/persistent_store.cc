#include "platform/store/persistent_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

PersistentStore::~PersistentStore() = default;

std::optional<std::string> PersistentStore::storeDirectory(std::string_view parent,
                                                           std::string_view name) {
  if (name.empty()) return std::nullopt;
  return Directories::childPath(parent, std::string(kDirectoryPrefix) + std::string(name));
}

std::unique_ptr<SQLiteDatabase> PersistentStore::openDatabase(const std::string& path, bool migrate,
                                                              std::optional<Error>* error) {
  std::unique_ptr<SQLiteDatabase> db = SQLiteDatabase::open(path, error);
  if (!db) return nullptr;
  std::optional<Error> failure = db->execute(kConnectionSettings);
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
  std::optional<Error> failure;
  std::unique_ptr<SQLiteDatabase> db = openDatabase(*path, true, &failure);
  if (!db) {
    // A store that cannot be opened is a cache that cannot be used: start again from nothing,
    // once. A file that fails even then is not a question of its contents.
    if (didReset) *didReset = true;
    deleteStoreDirectory(*directory);
    Directories::makePrivateDirectory(*directory, true);
    failure.reset();
    db = openDatabase(*path, true, &failure);
    if (!db) {
      if (error) *error = std::move(failure);
      return nullptr;
    }
  }
  Directories::protectFile(*path);
  return std::shared_ptr<PersistentStore>(
      new PersistentStore(name, std::move(*directory), std::move(*path)));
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
  std::unique_ptr<SQLiteDatabase> db = openDatabase(path_, false, error);
  if (!db) return nullptr;
  return std::make_shared<StoreConnection>(shared_from_this(), std::move(queue), std::move(db));
}

void PersistentStore::deleteStoreFiles() {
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
