#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "services/user_event3_logger.h"

// Keeps the events of a failed request 145 and gives them back to the logger's queue once, when
// a later send went through. Events that fail again after that are dropped, so a request the
// server keeps refusing cannot grow the queue without end.
class KRVUserEvent3RequeueRetrier : public KRVUserEvent3Retrier {
 public:
  explicit KRVUserEvent3RequeueRetrier(std::weak_ptr<KRVUserEvent3Logger> logger);

  void saveUserEventsForRetrying(const KRVUserEvent3Events& events,
                                 std::function<void()> completionHandler) override;
  void retryMostRecentUserEventsWithCompletionHandler(
      std::function<void()> completionHandler) override;

  size_t savedEventCount() const;

 private:
  std::weak_ptr<KRVUserEvent3Logger> logger_;
  mutable std::mutex mutex_;
  KRVUserEvent3Events saved_;
  // Events given back once and not yet answered for, by identity. The next send takes every
  // queued event, so its outcome settles them: a failure drops them, a success forgets them.
  std::set<std::shared_ptr<KRVx_PXHUserEvent3>> requeued_;
};
