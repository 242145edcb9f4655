#pragma once

#include <memory>
#include <optional>

#include "base/location_fix.h"
#include "platform/foundation/notification_center.h"
#include "platform/location/location_manager.h"


class KRVMyLocationProvider;

// Hears the accepted locations of a provider, each with the latest heading (-1 when none).
class KRVMyLocationProviderDelegate {
 public:
  virtual ~KRVMyLocationProviderDelegate() = default;
  virtual void locationProviderDidUpdateLocation(KRVMyLocationProvider& provider,
                                                 const platform::Location& location,
                                                 double deviceHeading) = 0;
};

// The location and heading source of one map view: wraps a location manager, drops invalid
// and repeated updates, and announces each accepted location to its delegate and, through
// kKRVMyLocationProviderLocation, to the whole process. Main thread only.
class KRVMyLocationProvider : public platform::LocationManagerDelegate,
                              public std::enable_shared_from_this<KRVMyLocationProvider> {
 public:
  // A null manager means a new one on the default location source.
  static std::shared_ptr<KRVMyLocationProvider> create(
      std::shared_ptr<platform::LocationManager> manager = nullptr);
  ~KRVMyLocationProvider() override;

  bool isEnabled() const { return locationUpdatesEnabled_; }
  // On: asks for permission while in use, starts location and heading updates and announces
  // the stored location again. Off: stops them; the stored location and heading stay.
  void setEnabled(bool enabled);
  const std::optional<platform::Location>& lastLocation() const { return location_; }
  double lastDeviceHeading() const { return deviceHeading_; }
  std::shared_ptr<KRVMyLocationProviderDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KRVMyLocationProviderDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::shared_ptr<platform::LocationManager>& locationManager() const {
    return locationManager_;
  }

  void locationManagerDidUpdateLocations(platform::LocationManager& manager,
                                         const std::vector<platform::Location>& locations) override;
  void locationManagerDidUpdateHeading(platform::LocationManager& manager,
                                       const platform::Heading& heading) override;
  // Failures are ignored: the last good location stays on show.
  void locationManagerDidFailWithError(platform::LocationManager&,
                                       const platform::Error&) override {}

  // Private to create().
  explicit KRVMyLocationProvider(std::shared_ptr<platform::LocationManager> manager);

 private:
  void didChangeOrientation();
  // Tells the delegate and the process about the stored location, when it is valid.
  void updateLocation();

  std::optional<platform::Location> location_;
  double deviceHeading_ = -1;
  bool seenFirstDeviceHeading_ = false;
  std::shared_ptr<platform::LocationManager> locationManager_;
  bool locationUpdatesEnabled_ = false;
  std::weak_ptr<KRVMyLocationProviderDelegate> delegate_;
  std::optional<platform::NotificationObserverToken> orientationObserver_;
};
