/*
 * Wraps a concurrent platform queue so that it is suspended while the application is inactive and
 * resumed when it becomes active again. The factories make the object through a shared pointer and
 * only then register two notification observers, which call applicationWillResignActive and
 * applicationDidBecomeActive. suspended_, guarded by mutex_, mirrors whether queue_ is suspended,
 * and each suspend or resume of queue_ sets it to match. empty and emptyThenPause rely on a
 * barrier that waits for all earlier blocks; performBlock either runs a block on queue_ or passes
 * it synchronously to a target queue.
 */
#include "base/foreground_dispatch_queue.h"

#include "base/internal_report.h"
#include "base/string_printf.h"
#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"

using krvcore::utils::krvutils::KRVx_StringPrintf;

std::shared_ptr<KRVForegroundDispatchQueue> KRVForegroundDispatchQueue::initWithName(
    const char* name) {
  return initWithName(name, platform::DispatchQueuePriority::Default);
}

std::shared_ptr<KRVForegroundDispatchQueue> KRVForegroundDispatchQueue::initWithName(
    const char* name, platform::DispatchQueuePriority targetPriority) {
  // Passkey is private, so only these factories can name it, yet the constructor stays public for
  // make_shared to reach.
  auto queue = std::make_shared<KRVForegroundDispatchQueue>(Passkey{}, name, targetPriority);
  // Observing must begin after construction, because weak_from_this is empty until a shared
  // pointer owns the object.
  queue->StartObserving();
  return queue;
}

std::shared_ptr<KRVForegroundDispatchQueue> KRVForegroundDispatchQueue::initWithName(
    const char* name, std::shared_ptr<platform::DispatchQueue> targetQueue) {
  auto queue = initWithName(name);
  // The queue was made with default priority; the target is set before any caller holds the queue,
  // so performBlock always sees its final value.
  queue->targetQueue_ = std::move(targetQueue);
  return queue;
}

KRVForegroundDispatchQueue::KRVForegroundDispatchQueue(Passkey, const char* name,
                                                       platform::DispatchQueuePriority priority)
    : queue_(platform::DispatchQueue::createConcurrent(name != nullptr ? name : "", priority)) {
  // No other thread can reach the object yet, so suspended_ is set without the lock; a later
  // activation notification then resumes the queue.
  if (platform::Application::shared()->isInBackground()) {
    suspended_ = true;
    queue_->suspend();
  }
}

KRVForegroundDispatchQueue::~KRVForegroundDispatchQueue() {
  auto center = platform::NotificationCenter::defaultCenter();
  // Both observers are removed first so the centre keeps no callbacks for this object.
  center->removeObserver(resignObserver_);
  center->removeObserver(activeObserver_);
  std::lock_guard lock(mutex_);
  // Resuming a paused queue lets its pending blocks run after the object is gone; those blocks
  // capture at most the target queue, never this.
  if (suspended_) {
    suspended_ = false;
    queue_->resume();
  }
}

void KRVForegroundDispatchQueue::StartObserving() {
  auto center = platform::NotificationCenter::defaultCenter();
  // A weak pointer keeps the centre's closures from owning the queue; once the last owner has
  // gone, lock() fails and the notification is ignored.
  std::weak_ptr<KRVForegroundDispatchQueue> weak = weak_from_this();
  // Posted on the main thread; observed there synchronously.
  resignObserver_ = center->addObserver(platform::kApplicationWillResignActiveNotification, nullptr,
                                        nullptr, [weak](const platform::Notification&) {
                                          if (auto self = weak.lock()) {
                                            self->applicationWillResignActive();
                                          }
                                        });
  activeObserver_ = center->addObserver(platform::kApplicationDidBecomeActiveNotification, nullptr,
                                        nullptr, [weak](const platform::Notification&) {
                                          if (auto self = weak.lock()) {
                                            self->applicationDidBecomeActive();
                                          }
                                        });
}

void KRVForegroundDispatchQueue::performBlock(std::function<void()> block) {
  if (!targetQueue_) {
    queue_->async(std::move(block));
    return;
  }
  // The pausable queue passes each block on to the target and holds its place until the block
  // has run there, so that pausing and emptying cover the target's work too.
  queue_->async([target = targetQueue_, block = std::move(block)] { target->sync(block); });
}

void KRVForegroundDispatchQueue::empty() {
  // A barrier on a suspended queue would not run until some later resume, so the caller would
  // block; the call is refused instead.
  if (isSuspended()) {
    KRV_REPORT_ERROR_INTERNAL("Error: Attempt to empty queue while suspended %s",
                              description().c_str());
    return;
  }
  queue_->barrierSync([] {});
}

void KRVForegroundDispatchQueue::emptyThenPause() {
  if (isSuspended()) {
    KRV_REPORT_ERROR_INTERNAL("Error: Attempt to emptyThenPause queue while suspended %s",
                              description().c_str());
    return;
  }
  // Everything queued before the barrier finishes first; the caller waits.
  queue_->barrierSync([this] {
    std::lock_guard lock(mutex_);
    suspended_ = true;
    // Suspending inside the barrier keeps blocks sent after the barrier queued until resume().
    queue_->suspend();
  });
}

void KRVForegroundDispatchQueue::resume() {
  std::unique_lock lock(mutex_);
  if (!suspended_) {
    // The lock is released before reporting because description() calls isSuspended(), which locks
    // the same non-recursive mutex.
    lock.unlock();
    KRV_REPORT_ERROR_INTERNAL("Error: Tried to resume queue that wasn't suspended %s",
                              description().c_str());
    return;
  }
  suspended_ = false;
  queue_->resume();
}

void KRVForegroundDispatchQueue::applicationWillResignActive() {
  // The check skips a report when the queue is already paused, for example when it was created in
  // the background.
  if (!isSuspended()) emptyThenPause();
}

void KRVForegroundDispatchQueue::applicationDidBecomeActive() {
  if (isSuspended()) resume();
}

bool KRVForegroundDispatchQueue::isSuspended() const {
  std::lock_guard lock(mutex_);
  return suspended_;
}

std::string KRVForegroundDispatchQueue::description() const {
  return KRVx_StringPrintf("KRVForegroundDispatchQueue %p: %s suspended: %s",
                           static_cast<const void*>(this), queue_->label().c_str(),
                           isSuspended() ? "YES" : "NO");
}
