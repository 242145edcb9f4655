#include "tileservice/cache_work_queue.h"

#include <cmath>

#include "base/internal_report.h"
#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/store/persistent_store.h"
#include "platform/store/store_connection.h"
#include "tileservice/cache_storage_descriptor.h"

KRVCacheWorkQueue::KRVCacheWorkQueue(const std::string& workQueueLabel,
                                     std::shared_ptr<platform::DispatchQueue> callbackQueue)
    : workQueue_(workQueueLabel.empty() ? nullptr
                                        : platform::DispatchQueue::createSerial(workQueueLabel)),
      group_(platform::DispatchGroup::create()),
      callbackQueue_(std::move(callbackQueue)) {}

namespace {

// Every disk cache's queued and running work. Never destroyed: work queues may still leave it
// while the process exits.
platform::DispatchGroup& AllCachesWork() {
  static auto* group =
      new std::shared_ptr<platform::DispatchGroup>(platform::DispatchGroup::create());
  return **group;
}

}  // namespace

void KRVCacheWorkQueue::perform(std::function<void()> block) {
  AllCachesWork().enter();
  group_->async(workQueue_, [block = std::move(block)]() mutable {
    struct Leave {
      ~Leave() { AllCachesWork().leave(); }
    } leave;
    // Declared after the guard, so the block, and the cache and store it holds, are gone before
    // the work counts as done, also when it throws: a store closes when its last cache goes.
    std::function<void()> work = std::move(block);
    work();
  });
}

bool KRVCacheWorkQueue::waitForAllCachesWithTimeout(double seconds) {
  return AllCachesWork().wait(seconds);
}

void KRVCacheWorkQueue::deliver(std::function<void()> block) {
  if (block) group_->async(callbackQueue(), std::move(block));
}

bool KRVCacheWorkQueue::waitForQueueWithTimeout(double seconds) {
  if (!std::isfinite(seconds)) return group_->wait(seconds);
  return group_->wait(std::floor(seconds * 1000.0) / 1000.0);
}

std::shared_ptr<platform::DispatchQueue> KRVCacheWorkQueue::callbackQueue() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return callbackQueue_;
}

void KRVCacheWorkQueue::setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  callbackQueue_ = std::move(queue);
}

std::shared_ptr<platform::StoreConnection> KRVCacheWorkQueue::connect(
    KRVCacheStorageDescriptor* descriptor) const {
  std::shared_ptr<KRVCacheStorage> storage = descriptor ? descriptor->cacheStorage() : nullptr;
  std::shared_ptr<platform::PersistentStore> store =
      storage ? storage->persistentStoreCoordinator() : nullptr;
  std::shared_ptr<platform::StoreConnection> connection =
      store ? store->newConnection(workQueue_) : nullptr;
  // Without a descriptor no store was meant (the graph said why); a store that failed to open
  // is worth a report.
  if (!connection && descriptor) {
    KRV_REPORT_ERROR_INTERNAL("Expected non-nil NSPersistentStoreCoordinator");
  }
  return connection;
}

void KRVCacheWorkQueue::withConnection(const std::shared_ptr<platform::StoreConnection>& connection,
                                       const std::function<void()>& block) {
  if (connection) {
    connection->performOnCurrentQueue([&block](platform::StoreConnection&) { block(); });
  } else {
    block();
  }
}

bool KRVCacheWorkQueue::needsReconnect(const std::shared_ptr<platform::StoreConnection>& connection,
                                       const std::string& cacheName) {
  bool reconnect = false;
  withConnection(connection, [&] {
    if (!connection || !connection->needsNewConnection()) return;
    reconnect = true;
    std::optional<platform::Error> error;
    if (connection->rebuildStore(&error)) {
      KRV_REPORT_ERROR_INTERNAL("The store of %s was damaged: wiped and made anew%s%s",
                                cacheName.c_str(), error ? " -- " : "",
                                error ? error->description().c_str() : "");
    }
  });
  return reconnect;
}
