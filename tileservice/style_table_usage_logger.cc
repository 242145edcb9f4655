/*
 * Logs the style table service's usage events through a user-event logger and tracks whether tile
 * fetching is blocked. attach keeps a weak reference to the service, subscribes to its state and
 * epoch notifications and evaluates the state once. Each notification re-runs
 * updateTileFetchingState, which logs only when the blocked flag changes.
 */
#include "tileservice/style_table_usage_logger.h"

#include "platform/foundation/dispatch_queue.h"
#include "services/user_event3_logger.h"
#include "tileservice/style_table_service.h"

KRVStyleTableUsageLogger::KRVStyleTableUsageLogger(std::shared_ptr<KRVUserEvent3Logger> logger)
    : logger_(std::move(logger)) {}

KRVStyleTableUsageLogger::~KRVStyleTableUsageLogger() {
  auto center = platform::NotificationCenter::defaultCenter();
  for (auto token : observers_) center->removeObserver(token);
}

void KRVStyleTableUsageLogger::attach(const std::shared_ptr<KRVStyleTableService>& owner) {
  owner_ = owner;
  auto center = platform::NotificationCenter::defaultCenter();
  for (const char* name :
       {kKRVStyleTableServiceStateChange, kKRVStyleTableServiceActiveEpochUpdate}) {
    // The owner holds this logger, so the logger outlives its observers.
    observers_.push_back(
        center->addObserver(name, owner.get(), nullptr,
                            [this](const platform::Notification&) { updateTileFetchingState(); }));
  }
  // tileFetchingBlocked_ starts false, so this first check logs blocked for a service without an
  // active epoch and logs nothing for one that has an epoch.
  updateTileFetchingState();
}

// The queued lambda holds its own copy of the logger pointer, so the call still has a logger if
// this object is destroyed first.
void KRVStyleTableUsageLogger::logAutomatedVEType(int32_t veType) {
  // The user-event logger is the main thread's; the service logs from its callback queues.
  platform::DispatchQueue::main()->async(
      [logger = logger_, veType] { logger->addUserInteraction(kAutomatedInteraction, veType); });
}

void KRVStyleTableUsageLogger::updateTileFetchingState() {
  auto owner = owner_.lock();
  if (!owner || !owner->enabled()) return;
  bool blocked = !owner->hasActiveEpoch();
  {
    // The comparison and the store happen under one lock, so two notifications on different
    // threads log a given change once.
    std::lock_guard lock(mutex_);
    if (blocked == tileFetchingBlocked_) return;
    tileFetchingBlocked_ = blocked;
  }
  logAutomatedVEType(blocked ? kTileFetchingBlocked : kTileFetchingUnblocked);
}
