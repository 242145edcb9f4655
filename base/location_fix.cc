#include "base/location_fix.h"

#include <utility>

#include "base/device_utils.h"
#include "base/location_authorization.h"
#include "platform/foundation/date.h"
#include "platform/location/location_manager.h"

std::shared_ptr<KRVLocationFix> KRVLocationFix::create(
    std::shared_ptr<KRVTimingClock> clock, std::optional<std::string> notificationName) {
  auto fix = std::make_shared<KRVLocationFix>(std::move(clock));
  std::weak_ptr<KRVLocationFix> weak = fix;
  // The task holds the fix weakly: a released fix is not kept alive by its own re-check.
  fix->timer_ = fix->clock_->scheduleRepeatingTaskWithTimeInterval(
      kRecheckInterval, kRecheckTolerance, [weak] {
        if (auto strong = weak.lock()) strong->updateLocation(std::nullopt);
      });
  if (notificationName) {
    fix->observer_ = platform::NotificationCenter::defaultCenter()->addObserver(
        *notificationName, nullptr, nullptr, [weak](const platform::Notification& notification) {
          if (auto strong = weak.lock()) strong->locationUpdated(notification);
        });
  }
  return fix;
}

KRVLocationFix::KRVLocationFix(std::shared_ptr<KRVTimingClock> clock) : clock_(std::move(clock)) {}

KRVLocationFix::~KRVLocationFix() {
  if (observer_) platform::NotificationCenter::defaultCenter()->removeObserver(*observer_);
  if (timer_) clock_->cancelTask(timer_);
}

bool KRVLocationFix::hasLocationFix() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasLocationFix_;
}

void KRVLocationFix::locationUpdated(const platform::Notification& notification) {
  // The location notification carries the accepted location itself as its object.
  auto location = std::static_pointer_cast<platform::Location>(notification.object);
  updateLocation(location ? std::optional<platform::Location>(*location) : std::nullopt);
}

void KRVLocationFix::updateLocation(const std::optional<platform::Location>& location) {
  bool old = false;
  bool current = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = hasLocationFix_;
    hasLocationFix_ = false;
    if (location) {
      const platform::Date now(static_cast<double>(clock_->currentTimeMillis()) / 1000.0);
      hasLocationFix_ = location->isRecentFix(now);
    }
    current = hasLocationFix_;
  }
  if (location) {
    dispatchIfChangedLocationFix(current, old);
    return;
  }
  if (!KRVLocationAuthorization::locationServicesEnabled()) {
    dispatchIfChangedLocationFix(current, old);
    return;
  }
  // The status is read off the main thread and answered on the main queue, after this call has
  // returned and released the lock.
  std::weak_ptr<KRVLocationFix> weak = weak_from_this();
  KRVx_GetCLAuthorizationStatusWithHandler([weak, old](int64_t status) {
    auto strong = weak.lock();
    if (!strong) return;
    if (!KRVx_IsLocationServiceStatusAvailable(status)) {
      strong->dispatchIfChangedLocationFix(strong->hasLocationFix(), old);
      return;
    }
    // A manager made only to read the platform's cached location.
    platform::LocationManager manager;
    if (auto cached = manager.location()) {
      strong->updateLocation(*cached);
      return;
    }
    // No location to judge by: the flag was cleared above, and its observers hear of that.
    strong->dispatchIfChangedLocationFix(strong->hasLocationFix(), old);
  });
}

void KRVLocationFix::dispatchIfChangedLocationFix(bool newValue, bool oldValue) {
  if (newValue == oldValue) return;
  platform::NotificationCenter::defaultCenter()->post(kKRVLocationFixChanged,
                                                      std::shared_ptr<void>(shared_from_this()));
}
