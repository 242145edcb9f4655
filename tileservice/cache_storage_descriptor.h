#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tileservice/cache_storage.h"

// Names one cache store (its name, the parent directory of its "KRVCacheStorage-<name>"
// directory) and opens it lazily, once per process, for every cache attached to it. The main
// thread makes it and may delete its files; each cache opens it from its own work queue.
class KRVCacheStorageDescriptor {
 public:
  static constexpr const char kDefaultModelName[] = "KRVCacheStorage";

  // modelName names the record model of the store; nullopt gives "KRVCacheStorage". The reset
  // handler is called at most once, after the store's files were wiped or deleted.
  KRVCacheStorageDescriptor(std::string name, std::optional<std::string> modelName,
                            std::string storageDirectory,
                            std::function<void()> resetHandler = nullptr);
  KRVCacheStorageDescriptor(const KRVCacheStorageDescriptor&) = delete;
  KRVCacheStorageDescriptor& operator=(const KRVCacheStorageDescriptor&) = delete;

  // The storage, opened on the first call; null when opening failed, now and for the life of
  // the descriptor. When the first call had to wipe the store, the reset handler runs once
  // (outside the descriptor's lock).
  std::shared_ptr<KRVCacheStorage> cacheStorage();

  // The store's directory: parent + "/KRVCacheStorage-" + name; nullopt for a name that would
  // not make one directory inside the parent.
  std::optional<std::string> persistentStoreDirectory() const;
  static std::optional<std::string> persistentStoreDirectoryWithName(const std::string& name,
                                                                     const std::string& parent);

  // Free bytes on the file system that holds the storage directory.
  uint64_t fileSystemFreeSpace() const;
  // Replaces where the free space is read (tests set a fixed answer); null restores the file
  // system's.
  void setFileSystemFreeSpaceSource(std::function<uint64_t(const std::string&)> source);

  // Deletes the store: through the storage when it is open, else its directory. Errors are
  // ignored. A descriptor never opened stays unopened, so its next cacheStorage() builds a fresh
  // store; an opened one keeps its storage, whose caches then see no store. The reset handler
  // runs afterwards, once.
  void deleteStoreFiles();

  const std::string& name() const { return name_; }
  const std::string& modelName() const { return modelName_; }
  const std::string& storageDirectory() const { return storageDirectory_; }
  // "<KRVCacheStorageDescriptor: 0x… name>"
  std::string description() const;

 private:
  void callResetHandler();

  const std::string name_;
  const std::string modelName_;
  const std::string storageDirectory_;
  mutable std::mutex mutex_;
  std::function<void()> resetHandler_;
  std::function<uint64_t(const std::string&)> freeSpaceSource_;
  bool initialized_ = false;
  std::shared_ptr<KRVCacheStorage> cacheStorage_;
};
