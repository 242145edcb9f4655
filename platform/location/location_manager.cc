/*
 * Connects a LocationManager to its source through a Relay listener and filters what reaches the
 * delegate. Location listening is attached only while updates are wanted and authorisation allows
 * them. update() reconciles the two and runs on start, stop and authorisation changes, while
 * headings are attached on start with no permission check. Fixes pass a distance filter and
 * headings an angle filter measured from the last ones delivered. Refusals reach the delegate as
 * kLocationErrorDenied failures.
 */
#include "platform/location/location_manager.h"

#include <cmath>

#include "platform/foundation/dispatch_queue.h"
#include "platform/location/location_authorization_state.h"

namespace platform {
namespace {

bool MayUseLocation() {
  return LocationManager::locationServicesEnabled() &&
         LocationManager::isAuthorized(LocationManager::authorizationStatus());
}

// Refused for good, as opposed to not asked yet: starting then fails at once.
bool IsRefused() {
  const auto status = LocationManager::authorizationStatus();
  return !LocationManager::locationServicesEnabled() ||
         status == kLocationAuthorizationStatusDenied ||
         status == kLocationAuthorizationStatusRestricted;
}

// Smallest angle between two headings, in [0, 180]; for 350 and 10: fmod(340, 360) + 540 = 880,
// fmod gives 160, and |160 - 180| = 20.
double AngleBetween(double a, double b) {
  return std::fabs(std::fmod(std::fmod(a - b, 360.0) + 540.0, 360.0) - 180.0);
}

}  // namespace

// The manager's ear on its source. It outlives the manager only inside a delivery or a queued
// block, where a cleared owner means the manager has gone.
class LocationManager::Relay : public LocationSourceListener {
 public:
  explicit Relay(LocationManager* owner) : owner(owner) {}
  void locationSourceDidUpdateLocations(const std::vector<Location>& locations) override {
    if (owner) owner->didUpdateLocations(locations);
  }
  void locationSourceDidUpdateHeading(const Heading& heading) override {
    if (owner) owner->didUpdateHeading(heading);
  }
  void locationSourceDidFail(const Error& error) override {
    if (owner) owner->didFail(error);
  }
  LocationManager* owner;
};

LocationManager::LocationManager(std::shared_ptr<LocationSource> source)
    : source_(source ? std::move(source) : LocationSource::defaultSource()),
      relay_(std::make_shared<Relay>(this)) {
  // The first reported status is read with the registration, so changes after joining are
  // announced.
  reportedStatus_ = static_cast<LocationAuthorizationStatus>(LocationAuthorizationState::add(this));
}

LocationManager::~LocationManager() {
  // Cleared first so a delivery or queued block still holding the relay sees the manager as gone.
  relay_->owner = nullptr;
  LocationAuthorizationState::remove(this);
  if (attachedLocation_) source_->removeLocationListener(relay_.get());
  if (wantsHeading_) source_->removeHeadingListener(relay_.get());
}

void LocationManager::update() {
  const bool receive = wantsLocation_ && MayUseLocation();
  // Acts only on a change, so the relay is never added twice.
  if (receive == attachedLocation_) return;
  attachedLocation_ = receive;
  if (receive) {
    // Forgotten so the first fix after attaching passes the distance filter.
    lastDelivered_.reset();
    source_->addLocationListener(relay_);
  } else {
    source_->removeLocationListener(relay_.get());
  }
}

void LocationManager::startUpdatingLocation() {
  if (wantsLocation_) return;
  wantsLocation_ = true;
  update();
  // wantsLocation_ stays set when refused, so a later authorisation change lets update() attach.
  if (IsRefused()) {
    // Reported after the call returns, and only if the updates are still wanted then.
    std::weak_ptr<Relay> weak = relay_;
    // The relay is held weakly and its owner checked, so a destroyed manager is never touched.
    DispatchQueue::main()->async([weak] {
      auto relay = weak.lock();
      if (relay && relay->owner && relay->owner->wantsLocation_ && !MayUseLocation()) {
        relay->owner->failDenied();
      }
    });
  }
}

void LocationManager::stopUpdatingLocation() {
  wantsLocation_ = false;
  update();
}

void LocationManager::startUpdatingHeading() {
  if (wantsHeading_) return;
  wantsHeading_ = true;
  // Reset so the first reading after starting bypasses the heading filter.
  lastHeadingDelivered_.reset();
  source_->addHeadingListener(relay_);
}

void LocationManager::stopUpdatingHeading() {
  if (!wantsHeading_) return;
  wantsHeading_ = false;
  source_->removeHeadingListener(relay_.get());
}

void LocationManager::requestWhenInUseAuthorization() {
  request(LocationAuthorizationRequest::kWhenInUse);
}

void LocationManager::requestAlwaysAuthorization() {
  request(LocationAuthorizationRequest::kAlways);
}

void LocationManager::authorizationDidChange() {
  const bool wasReceiving = attachedLocation_;
  update();
  auto relay = relay_;  // a delegate may destroy this manager while it is told
  const auto status = authorizationStatus();
  if (status != reportedStatus_) {
    reportedStatus_ = status;
    if (auto d = delegate()) d->locationManagerDidChangeAuthorizationStatus(*this, status);
    // A cleared owner means the delegate destroyed this manager, so nothing more is done.
    if (!relay->owner) return;
  }
  // Only losing permission while receiving fails; a manager that was merely waiting does not.
  if (wasReceiving && !attachedLocation_) failDenied();
}

void LocationManager::failDenied() {
  didFail(Error::withDescription(kLocationErrorDomain, kLocationErrorDenied,
                                 "The application may not use the location."));
}

void LocationManager::didUpdateLocations(const std::vector<Location>& locations) {
  if (!attachedLocation_) return;
  std::vector<Location> passed;
  // Each fix is compared with the last one passed, earlier ones in this batch included: with a 10
  // m filter, fixes 6, 12 and 15 m along a line from the last delivered yield only the 12 m one.
  for (const auto& location : locations) {
    if (distanceFilter_ >= 0 && lastDelivered_ &&
        location.distanceFromLocation(*lastDelivered_) < distanceFilter_) {
      continue;
    }
    passed.push_back(location);
    lastDelivered_ = location;
  }
  if (passed.empty()) return;
  if (auto d = delegate()) d->locationManagerDidUpdateLocations(*this, passed);
}

void LocationManager::didUpdateHeading(const Heading& heading) {
  if (!wantsHeading_) return;
  // A reading that is the first to carry a true heading (the location has just become known)
  // is news however little the device turned: consumers of the true heading have had none.
  const bool firstTrueHeading =
      heading.trueHeading >= 0 && lastHeadingDelivered_ && lastHeadingDelivered_->trueHeading < 0;
  if (headingFilter_ >= 0 && lastHeadingDelivered_ && !firstTrueHeading) {
    const auto& last = *lastHeadingDelivered_;
    const bool useTrue = heading.trueHeading >= 0 && last.trueHeading >= 0;
    const double turned = useTrue ? AngleBetween(heading.trueHeading, last.trueHeading)
                                  : AngleBetween(heading.magneticHeading, last.magneticHeading);
    // A dropped reading leaves the reference unchanged, so slow turns add up until they pass.
    if (turned < headingFilter_) return;
  }
  lastHeadingDelivered_ = heading;
  if (auto d = delegate()) d->locationManagerDidUpdateHeading(*this, heading);
}

void LocationManager::didFail(const Error& error) {
  if (auto d = delegate()) d->locationManagerDidFailWithError(*this, error);
}

}  // namespace platform
