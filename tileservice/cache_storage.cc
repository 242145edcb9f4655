/*
 * Wraps one opened platform persistent store together with its directory and model name. Instances
 * are built only by open, through the private constructor. open resolves the descriptor's
 * directory, creates it if needed, then opens the store. Once the store reports itself removed,
 * persistentStoreCoordinator answers null for every cache that holds this object.
 */
#include "tileservice/cache_storage.h"

#include "base/internal_report.h"
#include "platform/foundation/directories.h"
#include "platform/store/persistent_store.h"
#include "tileservice/cache_storage_descriptor.h"

KRVCacheStorage::KRVCacheStorage(std::shared_ptr<platform::PersistentStore> store,
                                 std::string modelName)
    : store_(std::move(store)),
      cacheDirectory_(store_->directory()),
      modelName_(std::move(modelName)) {}

std::shared_ptr<KRVCacheStorage> KRVCacheStorage::open(const KRVCacheStorageDescriptor& descriptor,
                                                       bool* didReset) {
  // Cleared first, so that the early failures below report no reset.
  if (didReset) *didReset = false;
  const std::optional<std::string> directory = descriptor.persistentStoreDirectory();
  // A name that forms no directory fails before anything touches the disk.
  if (!directory || !createStorageDirectoryIfNeeded(*directory)) return nullptr;
  std::optional<platform::Error> error;
  std::shared_ptr<platform::PersistentStore> store = platform::PersistentStore::open(
      descriptor.storageDirectory(), descriptor.name(), didReset, &error);
  if (!store) {
    KRV_REPORT_ERROR_INTERNAL("Failed to create persistent store for %s -- %s", directory->c_str(),
                              error ? error->description().c_str() : "");
    return nullptr;
  }
  // make_shared cannot reach the private constructor.
  return std::shared_ptr<KRVCacheStorage>(
      new KRVCacheStorage(std::move(store), descriptor.modelName()));
}

bool KRVCacheStorage::createStorageDirectoryIfNeeded(const std::string& directory) {
  // makePrivateDirectory answers an error only on failure.
  if (std::optional<platform::Error> error =
          platform::Directories::makePrivateDirectory(directory, false)) {
    KRV_REPORT_ERROR_INTERNAL("KRVCacheStorage failed to create directory %s -- %s",
                              directory.c_str(), error->description().c_str());
    return false;
  }
  return true;
}

std::shared_ptr<platform::PersistentStore> KRVCacheStorage::persistentStoreCoordinator() const {
  // Nothing resets the removed state, so after deleteStoreFiles this stays null.
  return store_->isRemoved() ? nullptr : store_;
}

void KRVCacheStorage::deleteStoreFiles() { store_->deleteStoreFiles(); }
