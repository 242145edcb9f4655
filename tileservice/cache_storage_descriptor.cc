/*
 * Names one store and opens its storage lazily under a mutex, so concurrent callers share one
 * result, a failure included. The reset handler is taken out under the lock and called outside it.
 * It therefore runs at most once and may call back into the descriptor. deleteStoreFiles removes
 * the store through the opened storage or, when none was opened, deletes the directory itself.
 */
#include "tileservice/cache_storage_descriptor.h"

#include <cstdio>

#include "base/file_utils.h"
#include "platform/store/persistent_store.h"

KRVCacheStorageDescriptor::KRVCacheStorageDescriptor(std::string name,
                                                     std::optional<std::string> modelName,
                                                     std::string storageDirectory,
                                                     std::function<void()> resetHandler)
    : name_(std::move(name)),
      modelName_(modelName ? std::move(*modelName) : kDefaultModelName),
      storageDirectory_(std::move(storageDirectory)),
      resetHandler_(std::move(resetHandler)) {}

std::shared_ptr<KRVCacheStorage> KRVCacheStorageDescriptor::cacheStorage() {
  bool didReset = false;
  std::shared_ptr<KRVCacheStorage> storage;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
      // Caches of one store start on their own queues at the same time; the store opens once.
      cacheStorage_ = KRVCacheStorage::open(*this, &didReset);
      // Set even when open returned null, so a failed opening is not retried.
      initialized_ = true;
    }
    storage = cacheStorage_;
  }
  // didReset is local to this call, so only the call that actually opened the store can run the
  // handler.
  if (didReset) callResetHandler();
  return storage;
}

std::optional<std::string> KRVCacheStorageDescriptor::persistentStoreDirectory() const {
  return persistentStoreDirectoryWithName(name_, storageDirectory_);
}

std::optional<std::string> KRVCacheStorageDescriptor::persistentStoreDirectoryWithName(
    const std::string& name, const std::string& parent) {
  return platform::PersistentStore::storeDirectory(parent, name);
}

uint64_t KRVCacheStorageDescriptor::fileSystemFreeSpace() const {
  // The source is copied under the lock and called outside it, so a slow source does not hold the
  // mutex. With no source set, the file system is asked.
  std::function<uint64_t(const std::string&)> source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = freeSpaceSource_;
  }
  return source ? source(storageDirectory_) : KRVFileSystemFreeSpaceInBytes(storageDirectory_);
}

void KRVCacheStorageDescriptor::setFileSystemFreeSpaceSource(
    std::function<uint64_t(const std::string&)> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  freeSpaceSource_ = std::move(source);
}

void KRVCacheStorageDescriptor::deleteStoreFiles() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // cacheStorage_ and initialized_ are left as they are. Later cacheStorage() calls return the
    // same storage, whose store is now removed.
    if (cacheStorage_) {
      cacheStorage_->deleteStoreFiles();
    } else if (std::optional<std::string> directory = persistentStoreDirectory()) {
      platform::PersistentStore::deleteStoreDirectory(*directory);
    }
  }
  callResetHandler();
}

void KRVCacheStorageDescriptor::callResetHandler() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moving out and nulling the handler makes every later call a no-op.
    handler = std::move(resetHandler_);
    resetHandler_ = nullptr;
  }
  if (handler) handler();
}

std::string KRVCacheStorageDescriptor::description() const {
  char address[32];
  // A pointer in "%p" form fits well within 32 bytes.
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<KRVCacheStorageDescriptor: " + std::string(address) + " " + name_ + ">";
}
