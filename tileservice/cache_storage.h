#pragma once

#include <memory>
#include <string>

class KRVCacheStorageDescriptor;

namespace platform {
class PersistentStore;
}

// The opened store of a descriptor: the platform store that every cache on it shares (each
// cache takes a connection of its own on its own queue) and the store's directory.
class KRVCacheStorage {
 public:
  // Opens the descriptor's store, making its directory when missing. A store that cannot be
  // opened is wiped and made anew once; didReset (optional) says so. Null on failure.
  static std::shared_ptr<KRVCacheStorage> open(const KRVCacheStorageDescriptor& descriptor,
                                               bool* didReset = nullptr);

  // Makes the directory with its missing parents, private to the user; an existing one counts
  // as success.
  static bool createStorageDirectoryIfNeeded(const std::string& directory);

  KRVCacheStorage(const KRVCacheStorage&) = delete;
  KRVCacheStorage& operator=(const KRVCacheStorage&) = delete;

  // The shared store; null once its files were deleted, so that every cache on it answers as
  // empty from then on (nothing reopens the store within the process).
  std::shared_ptr<platform::PersistentStore> persistentStoreCoordinator() const;
  // The store's own directory.
  const std::string& cacheDirectoryURL() const { return cacheDirectory_; }
  const std::string& modelName() const { return modelName_; }

  // Deletes the store's directory; errors are ignored.
  void deleteStoreFiles();

 private:
  KRVCacheStorage(std::shared_ptr<platform::PersistentStore> store, std::string modelName);

  std::shared_ptr<platform::PersistentStore> store_;
  std::string cacheDirectory_;
  std::string modelName_;
};
