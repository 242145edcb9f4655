#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class KRVCacheStorageDescriptor;

namespace platform {
class DispatchGroup;
class DispatchQueue;
class StoreConnection;
}  // namespace platform

// How every disk cache runs: each operation goes to the cache's own serial work queue in call
// order, its completion to a callback queue, and both belong to one dispatch group that
// waitForQueueWithTimeout waits on.
class KRVCacheWorkQueue {
 public:
  // A serial work queue of that label (none for an empty label: caches without work of their
  // own only deliver) and the first callback queue.
  KRVCacheWorkQueue(const std::string& workQueueLabel,
                    std::shared_ptr<platform::DispatchQueue> callbackQueue);

  // Runs the block on the work queue inside the group.
  void perform(std::function<void()> block);
  // Queues the block on the callback queue inside the group (nothing for an empty block).
  void deliver(std::function<void()> block);
  // True when the group emptied within the time-out, counted in whole milliseconds.
  bool waitForQueueWithTimeout(double seconds);
  // True when no disk cache of the process had work queued or running within the time-out:
  // work of caches already let go ends too (deliveries to callback queues are not waited for).
  static bool waitForAllCachesWithTimeout(double seconds);

  // A connection to the descriptor's store for this work queue, opening the store on first use;
  // null (and reported) when there is no store.
  std::shared_ptr<platform::StoreConnection> connect(KRVCacheStorageDescriptor* descriptor) const;
  // Whether the cache must forget its records and connect anew: its connection found the store
  // damaged (SQLite reported it corrupt in any call), or another cache rebuilt the store under
  // it. The first cache to find the damage wipes and remakes the store, and reports it once.
  // Work queue only.
  static bool needsReconnect(const std::shared_ptr<platform::StoreConnection>& connection,
                             const std::string& cacheName);
  // Runs the block as a block of the connection, which serves only there; without a connection
  // it just runs. Work queue only.
  static void withConnection(const std::shared_ptr<platform::StoreConnection>& connection,
                             const std::function<void()>& block);

  std::shared_ptr<platform::DispatchQueue> callbackQueue() const;
  void setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue);
  const std::shared_ptr<platform::DispatchQueue>& workQueue() const { return workQueue_; }

 private:
  std::shared_ptr<platform::DispatchQueue> workQueue_;
  std::shared_ptr<platform::DispatchGroup> group_;
  mutable std::mutex mutex_;
  std::shared_ptr<platform::DispatchQueue> callbackQueue_;
};
