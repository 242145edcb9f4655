#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/system_clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/location/location.h"

// Posted by every map's location provider with each location it accepts (a platform::Location)
// as object; the service graph's location fix listens to it.
inline constexpr const char kKRVMyLocationProviderLocation[] = "kKRVMyLocationProviderLocation";
// Posted with the fix as object whenever the recent-fix flag changes; observers re-read it.
inline constexpr const char kKRVLocationFixChanged[] = "KRVLocationFixChanged";

// Whether the device has a recent location fix (at most five minutes old), kept current from a
// location notification and from a repeating re-check on the clock. The service graph makes one
// and reports the flag to the server connection. The flag is read and written under the
// object's own lock, so any thread may read it; everything else runs on the main thread.
class KRVLocationFix : public std::enable_shared_from_this<KRVLocationFix> {
 public:
  // How often the flag is re-checked without a new location, and the clock's slack for it.
  static constexpr double kRecheckInterval = 300;
  static constexpr double kRecheckTolerance = 30;

  // Schedules the re-check on the clock; with a notification name, every notification of that
  // name carrying a platform::Location updates the flag.
  static std::shared_ptr<KRVLocationFix> create(std::shared_ptr<KRVTimingClock> clock,
                                                std::optional<std::string> notificationName);
  ~KRVLocationFix();
  KRVLocationFix(const KRVLocationFix&) = delete;
  KRVLocationFix& operator=(const KRVLocationFix&) = delete;

  bool hasLocationFix() const;
  // With a location: recent when its timestamp is at most five minutes before the clock's
  // time (a timestamp in the future counts as recent). Without one: the flag clears, and when
  // the application may use the location the platform's cached location is tried instead.
  void updateLocation(const std::optional<platform::Location>& location);
  // The notification handler: its object, when it is a location.
  void locationUpdated(const platform::Notification& notification);
  // Posts kKRVLocationFixChanged when the two flags differ.
  void dispatchIfChangedLocationFix(bool newValue, bool oldValue);

  // Private to create().
  explicit KRVLocationFix(std::shared_ptr<KRVTimingClock> clock);

 private:
  mutable std::mutex mutex_;
  bool hasLocationFix_ = false;
  std::shared_ptr<KRVTimingClock> clock_;
  KRVTimingClockTask timer_;
  std::optional<platform::NotificationObserverToken> observer_;
};
