#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

class DispatchQueue;

struct Notification {
  std::string name;
  // The object the notification is about (may be null). Observers filter on its address.
  std::shared_ptr<void> object;
  Value userInfo;
};

using NotificationObserverToken = uint64_t;

// Delivers posted notifications to the observers whose name and object filters match. Each
// post works from a snapshot of the observers taken under the lock, so an observer may add or
// remove observers (itself included) while being called; a removed observer is never called
// again once removeObserver has returned, except for a call already running on another thread.
class NotificationCenter {
 public:
  using Block = std::function<void(const Notification&)>;

  static std::shared_ptr<NotificationCenter> defaultCenter();

  // `name` empty: every name. `object` null: any object. `queue` null: the block runs
  // synchronously on the posting thread; otherwise it is queued on that queue, except that a
  // main-queue observer posted to on the main thread runs at once, as the main queue's observers
  // expect to have run when the post returns. Answers the token to remove the observer with.
  NotificationObserverToken addObserver(std::optional<std::string> name, const void* object,
                                        std::shared_ptr<DispatchQueue> queue, Block block);
  // Unknown or already removed tokens are ignored.
  void removeObserver(NotificationObserverToken token);

  void post(const Notification& notification);
  void post(std::string name, std::shared_ptr<void> object = nullptr, Value userInfo = {});

  size_t observerCount() const;

 private:
  struct Observer;
  mutable std::mutex mutex_;
  NotificationObserverToken nextToken_ = 1;
  std::map<NotificationObserverToken, std::shared_ptr<Observer>> observers_;
};

}  // namespace platform
