/*
 * Holds the events of failed requests until a retry moves them into the logger's queue. Each retry
 * also records the moved events, and if one of them is saved again it is dropped instead of kept.
 */
#include "services/user_event3_requeue_retrier.h"

KRVUserEvent3RequeueRetrier::KRVUserEvent3RequeueRetrier(std::weak_ptr<KRVUserEvent3Logger> logger)
    : logger_(std::move(logger)) {}

void KRVUserEvent3RequeueRetrier::saveUserEventsForRetrying(
    const KRVUserEvent3Events& events, std::function<void()> completionHandler) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& event : events) {
      if (requeued_.erase(event)) continue;  // Its one retry failed too.
      saved_.push_back(event);
    }
  }
  if (completionHandler) completionHandler();
}

void KRVUserEvent3RequeueRetrier::retryMostRecentUserEventsWithCompletionHandler(
    std::function<void()> completionHandler) {
  KRVUserEvent3Events events;
  {
    std::lock_guard lock(mutex_);
    // The swap empties saved_, and the requeued set is replaced rather than added to, so only the
    // latest batch counts as already retried.
    events.swap(saved_);
    requeued_.clear();
    requeued_.insert(events.begin(), events.end());
  }
  // Outside our lock: the logger takes its own.
  if (auto logger = logger_.lock(); logger && !events.empty()) logger->requeueEvents(events);
  // The handler runs even when nothing was saved or the logger is gone.
  if (completionHandler) completionHandler();
}

size_t KRVUserEvent3RequeueRetrier::savedEventCount() const {
  std::lock_guard lock(mutex_);
  return saved_.size();
}
