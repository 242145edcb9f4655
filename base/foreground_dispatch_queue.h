#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/dispatch_queue.h"

// A concurrent queue that runs work only while the application is active: when the application
// resigns active it lets what was queued finish and then pauses; it resumes when the
// application becomes active again. Blocks sent while paused wait, none is lost.
class KRVForegroundDispatchQueue : public std::enable_shared_from_this<KRVForegroundDispatchQueue> {
  struct Passkey {};

 public:
  // Targets the global queue of default priority. Created paused when the application is in
  // the background. Observes the application's activity notifications.
  static std::shared_ptr<KRVForegroundDispatchQueue> initWithName(const char* name);
  // The same on the global queue of the given priority.
  static std::shared_ptr<KRVForegroundDispatchQueue> initWithName(
      const char* name, platform::DispatchQueuePriority targetPriority);
  // Blocks run on the target queue, in its order (one at a time on a serial target), and only
  // while the application is active; a null target is the default global queue.
  static std::shared_ptr<KRVForegroundDispatchQueue> initWithName(
      const char* name, std::shared_ptr<platform::DispatchQueue> targetQueue);

  KRVForegroundDispatchQueue(Passkey, const char* name, platform::DispatchQueuePriority priority);
  // Stops observing and resumes a paused queue, so that pending blocks are not lost.
  ~KRVForegroundDispatchQueue();
  KRVForegroundDispatchQueue(const KRVForegroundDispatchQueue&) = delete;
  KRVForegroundDispatchQueue& operator=(const KRVForegroundDispatchQueue&) = delete;

  // Asynchronous; any thread.
  void performBlock(std::function<void()> block);
  // Waits until everything queued so far has run. Reported and ignored while paused.
  void empty();
  // Waits as empty() does, then pauses. Reported and ignored while paused.
  void emptyThenPause();
  // Reported and ignored while running.
  void resume();

  void applicationWillResignActive();
  void applicationDidBecomeActive();

  bool isSuspended() const;
  const std::string& label() const { return queue_->label(); }
  // "KRVForegroundDispatchQueue 0x… : <label> suspended: YES|NO"
  std::string description() const;

 private:
  void StartObserving();

  mutable std::mutex mutex_;
  bool suspended_ = false;
  std::shared_ptr<platform::DispatchQueue> queue_;
  // Where the blocks run; null: on queue_ itself.
  std::shared_ptr<platform::DispatchQueue> targetQueue_;
  uint64_t resignObserver_ = 0;
  uint64_t activeObserver_ = 0;
};
