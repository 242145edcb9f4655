/*
 * Turns a platform location manager into the my-location feed of a map view. create() builds the
 * provider and only then hands the manager a shared pointer to it as delegate, and it registers an
 * orientation observer. setEnabled starts or stops updates. The manager callbacks store filtered
 * locations and headings in location_ and deviceHeading_ and route every announcement through
 * updateLocation. updateLocation tells the delegate and posts kKRVMyLocationProviderLocation. The
 * destructor undoes both registrations.
 */
#include "mapview/my_location_provider.h"

#include <utility>

#include "platform/foundation/application.h"
#include "platform/foundation/device.h"

std::shared_ptr<KRVMyLocationProvider> KRVMyLocationProvider::create(
    std::shared_ptr<platform::LocationManager> manager) {
  // A null manager is replaced by a default one, so every later call can use locationManager_
  // without a check.
  if (!manager) manager = std::make_shared<platform::LocationManager>();
  auto provider = std::make_shared<KRVMyLocationProvider>(std::move(manager));
  // This happens here, not in the constructor, because a shared pointer to the object does not
  // exist until make_shared returns.
  provider->locationManager_->setDelegate(provider);
  // The observer holds only a weak pointer, so the notification center never keeps the provider
  // alive. Once the provider is gone, notifications are dropped.
  std::weak_ptr<KRVMyLocationProvider> weak = provider;
  provider->orientationObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      platform::kDeviceOrientationDidChangeNotification, nullptr, nullptr,
      [weak](const platform::Notification&) {
        if (auto strong = weak.lock()) strong->didChangeOrientation();
      });
  return provider;
}

KRVMyLocationProvider::KRVMyLocationProvider(std::shared_ptr<platform::LocationManager> manager)
    : locationManager_(std::move(manager)) {
  locationManager_->setDesiredAccuracy(platform::kLocationAccuracyBest);
  locationManager_->setActivityType(platform::ActivityType::kFitness);
}

KRVMyLocationProvider::~KRVMyLocationProvider() {
  if (orientationObserver_) {
    platform::NotificationCenter::defaultCenter()->removeObserver(*orientationObserver_);
  }
  // Clears the manager's delegate so the manager cannot call back into a destroyed provider.
  locationManager_->setDelegate({});
}

void KRVMyLocationProvider::setEnabled(bool enabled) {
  // The flag is set first because the callbacks and the announcement below check it.
  locationUpdatesEnabled_ = enabled;
  if (enabled) {
    locationManager_->requestWhenInUseAuthorization();
    locationManager_->startUpdatingLocation();
    locationManager_->startUpdatingHeading();
    // A consumer that just switched the provider on hears the last location at once.
    updateLocation();
  } else {
    locationManager_->stopUpdatingLocation();
    locationManager_->stopUpdatingHeading();
  }
}

void KRVMyLocationProvider::locationManagerDidUpdateLocations(
    platform::LocationManager&, const std::vector<platform::Location>& locations) {
  if (!locationUpdatesEnabled_ || locations.empty()) return;
  // Only the newest entry counts; an invalid newest entry drops the batch.
  const platform::Location& newest = locations.back();
  // A negative horizontal accuracy marks the newest entry as invalid. Returning here keeps
  // location_ on the previous good fix.
  if (newest.horizontalAccuracy() < 0) return;
  // An entry equal to the stored one is not announced again.
  if (location_ && *location_ == newest) return;
  location_ = newest;
  updateLocation();
}

void KRVMyLocationProvider::locationManagerDidUpdateHeading(platform::LocationManager&,
                                                            const platform::Heading& heading) {
  if (!locationUpdatesEnabled_) return;
  const double h = heading.trueHeading;
  // The negated comparison rejects negative headings and also NaN, which fails every comparison.
  // An unchanged heading is ignored too.
  if (!(h >= 0) || h == deviceHeading_) return;
  deviceHeading_ = h;
  // A first heading of exactly 0 is what a compass reports before it has a reading.
  const bool announce = !(h == 0 && !seenFirstDeviceHeading_);
  // Set after any accepted heading, so only the very first heading can be held back for being 0.
  seenFirstDeviceHeading_ = true;
  if (announce) updateLocation();
}

void KRVMyLocationProvider::didChangeOrientation() {
  // The interface orientation is passed on as its integer value. The tests see 3 for landscape
  // left and 1 for portrait.
  locationManager_->setHeadingOrientation(
      static_cast<int64_t>(platform::Application::shared()->statusBarOrientation()));
}

void KRVMyLocationProvider::updateLocation() {
  if (!location_ || location_->horizontalAccuracy() < 0) return;
  // A local copy is taken so the delegate and the notification get the same location even if the
  // delegate causes location_ to change.
  const platform::Location location = *location_;
  if (auto delegate = delegate_.lock()) {
    delegate->locationProviderDidUpdateLocation(*this, location, deviceHeading_);
  }
  platform::NotificationCenter::defaultCenter()->post(
      kKRVMyLocationProviderLocation, std::make_shared<platform::Location>(location));
}
