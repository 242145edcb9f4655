#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/location/location.h"
#include "platform/location/location_source.h"

namespace platform {

class LocationManager;

// Whether the application may use the location, with the values the platform reports.
enum LocationAuthorizationStatus : int64_t {
  kLocationAuthorizationStatusNotDetermined = 0,
  kLocationAuthorizationStatusRestricted = 1,
  kLocationAuthorizationStatusDenied = 2,
  kLocationAuthorizationStatusAuthorizedAlways = 3,
  kLocationAuthorizationStatusAuthorizedWhenInUse = 4,
};

// The kind of permission an application asks the user for.
enum class LocationAuthorizationRequest { kWhenInUse, kAlways };

// What the application does while it wants locations; it shapes how the hardware saves power.
enum class ActivityType : int64_t {
  kOther = 1,
  kAutomotiveNavigation = 2,
  kFitness = 3,
  kOtherNavigation = 4,
};

inline constexpr double kLocationDistanceFilterNone = -1;
inline constexpr double kHeadingFilterNone = -1;

inline constexpr const char kLocationErrorDomain[] = "LocationErrorDomain";
enum LocationErrorCode : int64_t {
  kLocationErrorLocationUnknown = 0,
  // The application may not use the location (refused, restricted or services off).
  kLocationErrorDenied = 1,
};

// Held weakly by its manager; everything arrives on the main thread.
class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // Oldest first; never empty.
  virtual void locationManagerDidUpdateLocations(LocationManager& /*manager*/,
                                                 const std::vector<Location>& /*locations*/) {}
  virtual void locationManagerDidUpdateHeading(LocationManager& /*manager*/,
                                               const Heading& /*heading*/) {}
  virtual void locationManagerDidFailWithError(LocationManager& /*manager*/,
                                               const Error& /*error*/) {}
  virtual void locationManagerDidChangeAuthorizationStatus(LocationManager& /*manager*/,
                                                           LocationAuthorizationStatus /*status*/) {
  }
};

// Hands the locations and headings of a location source to its delegate. Location updates flow
// only while started and while the application may use the location (always or when in use,
// with location services on); starting them without that permission fails with
// kLocationErrorDenied, and they begin by themselves once permission is granted. Headings need
// no permission. The distance and heading filters drop updates too close to the last one
// delivered. Authorisation is process-wide: every manager tells its delegate when the status
// changes. Main thread only, except the authorisation state, which any thread may read and set.
class LocationManager {
 public:
  // A null source means LocationSource::defaultSource() at the time of creation.
  explicit LocationManager(std::shared_ptr<LocationSource> source = nullptr);
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  const std::shared_ptr<LocationSource>& source() const { return source_; }
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Metres; the kLocationAccuracy… values. Kept for the source's benefit, as a hint.
  double desiredAccuracy() const { return desiredAccuracy_; }
  void setDesiredAccuracy(double accuracy) { desiredAccuracy_ = accuracy; }
  // Metres a fix must lie from the last one delivered; kLocationDistanceFilterNone (any
  // negative value) delivers every fix.
  double distanceFilter() const { return distanceFilter_; }
  void setDistanceFilter(double meters) { distanceFilter_ = meters < 0 ? -1 : meters; }
  // Degrees a heading must turn from the last one delivered; kHeadingFilterNone delivers all.
  // The first reading that carries a true heading after one without is always delivered.
  double headingFilter() const { return headingFilter_; }
  void setHeadingFilter(double degrees) { headingFilter_ = degrees < 0 ? -1 : degrees; }
  ActivityType activityType() const { return activityType_; }
  void setActivityType(ActivityType type) { activityType_ = type; }
  // The interface orientation headings are measured against, the platform's value as given.
  int64_t headingOrientation() const { return headingOrientation_; }
  void setHeadingOrientation(int64_t orientation) { headingOrientation_ = orientation; }

  void startUpdatingLocation();
  void stopUpdatingLocation();
  void startUpdatingHeading();
  void stopUpdatingHeading();
  // Started and allowed: fixes are flowing from the source.
  bool isReceivingLocations() const { return attachedLocation_; }

  // The latest fix and reading the source delivered to anyone, kept after updates stop.
  std::optional<Location> location() const { return source_->lastLocation(); }
  std::optional<Heading> heading() const { return source_->lastHeading(); }
  bool headingAvailable() const { return source_->isHeadingAvailable(); }

  // Asks the user, through the host's request handler, when the status is not yet determined;
  // otherwise nothing happens.
  void requestWhenInUseAuthorization();
  void requestAlwaysAuthorization();

  // Process-wide authorisation state. Location services start on and the status undetermined.
  static bool locationServicesEnabled();
  static LocationAuthorizationStatus authorizationStatus();
  // Whether the status lets the application use the location (services must be on as well).
  static bool isAuthorized(LocationAuthorizationStatus status);

  // The host's side (or a test's): the user's answers and settings. Changes reach every
  // manager's delegate on the main queue. Any thread.
  static void setLocationServicesEnabled(bool enabled);
  static void setAuthorizationStatus(LocationAuthorizationStatus status);
  // Shows the permission prompt; called on the main queue after a request while the status is
  // undetermined. The host answers later with setAuthorizationStatus. Without a handler
  // requests go unanswered, as with a prompt the user ignores.
  using AuthorizationRequestHandler = std::function<void(LocationAuthorizationRequest request)>;
  static void setAuthorizationRequestHandler(AuthorizationRequestHandler handler);
  // Back to the starting state, handler removed (for tests that changed it).
  static void resetAuthorization();

 private:
  class Relay;
  friend class Relay;
  friend struct LocationAuthorizationState;

  void update();
  void authorizationDidChange();
  void didUpdateLocations(const std::vector<Location>& locations);
  void didUpdateHeading(const Heading& heading);
  void didFail(const Error& error);
  void failDenied();
  void request(LocationAuthorizationRequest request);

  std::shared_ptr<LocationSource> source_;
  std::shared_ptr<Relay> relay_;
  std::weak_ptr<LocationManagerDelegate> delegate_;
  double desiredAccuracy_ = kLocationAccuracyBest;
  double distanceFilter_ = kLocationDistanceFilterNone;
  double headingFilter_ = 1;
  ActivityType activityType_ = ActivityType::kOther;
  int64_t headingOrientation_ = 1;  // portrait
  bool wantsLocation_ = false;
  bool wantsHeading_ = false;
  bool attachedLocation_ = false;
  LocationAuthorizationStatus reportedStatus_ = kLocationAuthorizationStatusNotDetermined;
  std::optional<Location> lastDelivered_;
  std::optional<Heading> lastHeadingDelivered_;
};

}  // namespace platform
