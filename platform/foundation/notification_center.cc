/*
 * Keeps observers in a token-ordered map under one mutex. A post copies the matching observers out
 * under the lock and delivers with it released, so blocks may call back into the center. Each
 * delivery checks the observer's removed flag, which removeObserver sets after erasing the entry;
 * shared pointers held by snapshots and queued blocks keep a removed observer alive until they
 * finish.
 */
#include "platform/foundation/notification_center.h"

#include <atomic>
#include <vector>

#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"

namespace platform {

struct NotificationCenter::Observer {
  std::optional<std::string> name;
  const void* object = nullptr;
  std::shared_ptr<DispatchQueue> queue;
  Block block;
  // Atomic because removeObserver sets it on one thread while posting threads and queued
  // deliveries read it.
  std::atomic<bool> removed{false};

  bool matches(const Notification& notification) const {
    // Objects are compared by address; an unset name or null object filter matches anything.
    return (!name || *name == notification.name) &&
           (!object || object == notification.object.get());
  }
};

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
  static auto* center =
      new std::shared_ptr<NotificationCenter>(std::make_shared<NotificationCenter>());
  return *center;
}

NotificationObserverToken NotificationCenter::addObserver(std::optional<std::string> name,
                                                          const void* object,
                                                          std::shared_ptr<DispatchQueue> queue,
                                                          Block block) {
  if (!block) throw Exception(kInvalidArgumentException, "a notification observer needs a block");
  // An empty name is stored as no name, which matches every notification.
  if (name && name->empty()) name.reset();
  auto observer = std::make_shared<Observer>();
  observer->name = std::move(name);
  observer->object = object;
  observer->queue = std::move(queue);
  observer->block = std::move(block);
  std::lock_guard lock(mutex_);
  // Tokens start at 1 and only grow, so 0 is never handed out.
  NotificationObserverToken token = nextToken_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void NotificationCenter::removeObserver(NotificationObserverToken token) {
  std::shared_ptr<Observer> observer;
  {
    std::lock_guard lock(mutex_);
    auto it = observers_.find(token);
    if (it == observers_.end()) return;
    observer = std::move(it->second);
    observers_.erase(it);
  }
  observer->removed = true;
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(mutex_);
  return observers_.size();
}

void NotificationCenter::post(std::string name, std::shared_ptr<void> object, Value userInfo) {
  post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<Observer>> snapshot;
  {
    std::lock_guard lock(mutex_);
    for (auto& [token, observer] : observers_) {
      // Map order is token order, so observers are called in the order they were added.
      if (observer->matches(notification)) snapshot.push_back(observer);
    }
  }
  for (auto& observer : snapshot) {
    if (observer->removed) continue;  // removed by an earlier observer of this post
    bool inline_ =
        !observer->queue || (observer->queue == DispatchQueue::main() && RunLoop::isMainThread());
    if (inline_) {
      observer->block(notification);
      continue;
    }
    // The queued delivery re-checks removal when it runs.
    observer->queue->async([observer, notification] {
      if (!observer->removed) observer->block(notification);
    });
  }
}

}  // namespace platform
