#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"

namespace platform {

class DispatchQueue;
class SQLiteDatabase;
class StoreConnection;

// One cache store: the SQLite file "<name>.sqlite" in a directory of its own,
// "KRVCacheStorage-<name>", inside a parent directory. SQLite's companion files (-wal, -shm) lie
// beside the database, so removing the directory removes the whole store. Directories are 0700
// and every file of the store 0600.
//
// All caches of a store share this object; each takes a connection of its own and uses it only
// on its own serial queue.
class PersistentStore : public std::enable_shared_from_this<PersistentStore> {
 public:
  static constexpr const char kDirectoryPrefix[] = "KRVCacheStorage-";
  static constexpr const char kFileExtension[] = "sqlite";

  // parent + "/KRVCacheStorage-" + name; nullopt when the name would not make one directory and
  // one file inside parent (empty, "/", "..", a zero byte).
  static std::optional<std::string> storeDirectory(std::string_view parent, std::string_view name);

  // Opens the store of that name inside parentDirectory: makes its directory when missing,
  // creates an empty store in a new file and migrates one of an older model. A store that SQLite
  // proves damaged or foreign (see provesDamage) is wiped with its whole directory and made
  // anew, once; didReset then says so. Any other failure (busy or locked by another
  // connection or process, an I/O or permission error, a file that cannot be opened) leaves the
  // store as it is and answers null with the error, as do a directory that cannot be made and a
  // fresh store that fails too.
  static std::shared_ptr<PersistentStore> open(const std::string& parentDirectory,
                                               const std::string& name, bool* didReset = nullptr,
                                               std::optional<Error>* error = nullptr);

  ~PersistentStore();
  PersistentStore(const PersistentStore&) = delete;
  PersistentStore& operator=(const PersistentStore&) = delete;

  const std::string& name() const { return name_; }
  // The store's own directory.
  const std::string& directory() const { return directory_; }
  // The database file.
  const std::string& path() const { return path_; }

  // A connection of its own for one cache, bound to that cache's serial queue: it may be used
  // only inside its perform blocks. Null with the error when the store was removed or the file
  // cannot be opened.
  std::shared_ptr<StoreConnection> newConnection(std::shared_ptr<DispatchQueue> queue,
                                                 std::optional<Error>* error = nullptr);

  // Whether an error of opening or using a store shows its file damaged or not a store of
  // this build: SQLite finds it corrupt or not a database, its model is newer than this build,
  // tables of its model are missing, a record fails its checksum, or something other than a
  // regular file stands in its place.
  static bool provesDamage(const Error& error);

  // Bumped each time the store was wiped and made anew after damage; a connection made in an
  // earlier generation is of the old file.
  uint64_t generation() const;
  // Wipes the store and makes it anew after a connection of seenGeneration found it damaged.
  // True for the first caller of that generation, which rebuilt it (error holds a failure to
  // make the new file); false when another caller already did, or the store was deleted.
  bool rebuildAfterDamage(uint64_t seenGeneration, std::optional<Error>* error = nullptr);

  // Deletes the store's directory (errors ignored). Connections answer kStoreErrorRemoved from
  // then on; this object never reopens the store.
  void deleteStoreFiles();
  bool isRemoved() const { return removed_.load(); }

  // Removes a store directory with everything in it; true when nothing is left. Links are
  // removed, never followed: a link in place of the directory, or inside it, goes, and what it
  // points to stays.
  static bool deleteStoreDirectory(const std::string& directory);

 private:
  PersistentStore(std::string name, std::string directory, std::string path);

  // A connection to the file at path with the store's settings, its model brought to the
  // current version (migrate) or required to be it, and its tables present.
  // verify runs SQLite's integrity check first: every page, and every index against its table.
  static std::unique_ptr<SQLiteDatabase> openDatabase(const std::string& path, bool migrate,
                                                      std::optional<Error>* error,
                                                      bool verify = false);
  // Answers SQLITE_CORRUPT when PRAGMA integrity_check finds the file damaged.
  static std::optional<Error> CheckIntegrity(SQLiteDatabase& db);

  // The clean stamp beside the database file records the file's identity, size and time as
  // this process left it when the last connection closed; opening removes it.
  static constexpr const char kCleanStampSuffix[] = "-clean";
  static std::optional<std::string> FileState(const std::string& path);
  static void WriteCleanStamp(const std::string& path);
  // Whether the file is as a clean close left it; removes the stamp.
  static bool TakeCleanStamp(const std::string& path);

  // Deletes the directory and makes it again with a fresh store file.
  static bool RemakeStore(const std::string& directory, const std::string& path,
                          std::optional<Error>* error);

  std::string name_;
  std::string directory_;
  std::string path_;
  std::atomic<bool> removed_{false};
  std::atomic<uint64_t> generation_{0};
  std::mutex rebuildMutex_;
};

}  // namespace platform
