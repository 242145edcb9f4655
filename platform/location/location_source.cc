/*
 * Keeps the process's default source and the listener bookkeeping shared by every LocationSource.
 * The private add and remove return true only when a list's live listeners go from none to some,
 * or from some to none. Only then do the public add and remove methods call the subclass's start
 * and stop hooks. Listeners are held by weak_ptr, and each delivery first copies the live ones
 * into strong references before calling them.
 */
#include "platform/location/location_source.h"

#include <algorithm>
#include <mutex>

#include "platform/location/host_location_source.h"

namespace platform {
namespace {

std::mutex gDefaultMutex;
std::shared_ptr<LocationSource> gDefault;

}  // namespace

std::shared_ptr<LocationSource> LocationSource::defaultSource() {
  {
    std::lock_guard lock(gDefaultMutex);
    // The lock covers only the installed source; without one, the host source is returned.
    if (gDefault) return gDefault;
  }
  return HostLocationSource::shared();
}

void LocationSource::setDefaultSource(std::shared_ptr<LocationSource> source) {
  std::lock_guard lock(gDefaultMutex);
  gDefault = std::move(source);
}

bool LocationSource::add(Listeners& list, const std::shared_ptr<LocationSourceListener>& listener) {
  if (!listener) return false;
  // Expired entries are pruned first, so a list holding only destroyed listeners counts as empty
  // and the next add starts the hardware again.
  std::erase_if(list, [](const auto& w) { return w.expired(); });
  const bool wasEmpty = list.empty();
  for (const auto& w : list) {
    // Already listening: no new entry and no start signal.
    if (w.lock() == listener) return false;
  }
  list.push_back(listener);
  return wasEmpty;
}

bool LocationSource::remove(Listeners& list, const LocationSourceListener* listener) {
  // Counted before erasing, so only removing the last live listener signals the stop, and an
  // already empty list does not.
  const bool hadAny = std::any_of(list.begin(), list.end(), [](auto& w) { return !w.expired(); });
  std::erase_if(list, [&](const auto& w) {
    auto l = w.lock();
    // Expired entries are erased too, whichever listener was asked for.
    return !l || l.get() == listener;
  });
  return hadAny && list.empty();
}

std::vector<std::shared_ptr<LocationSourceListener>> LocationSource::alive(const Listeners& list) {
  std::vector<std::shared_ptr<LocationSourceListener>> out;
  for (const auto& w : list) {
    if (auto l = w.lock()) out.push_back(std::move(l));
  }
  return out;
}

void LocationSource::addLocationListener(const std::shared_ptr<LocationSourceListener>& listener) {
  if (add(locationListeners_, listener)) locationUpdatesDidStart();
}

void LocationSource::removeLocationListener(const LocationSourceListener* listener) {
  if (remove(locationListeners_, listener)) locationUpdatesDidStop();
}

void LocationSource::addHeadingListener(const std::shared_ptr<LocationSourceListener>& listener) {
  if (add(headingListeners_, listener)) headingUpdatesDidStart();
}

void LocationSource::removeHeadingListener(const LocationSourceListener* listener) {
  if (remove(headingListeners_, listener)) headingUpdatesDidStop();
}

bool LocationSource::isUpdatingLocation() const { return !alive(locationListeners_).empty(); }

bool LocationSource::isUpdatingHeading() const { return !alive(headingListeners_).empty(); }

void LocationSource::deliverLocations(const std::vector<Location>& locations) {
  if (locations.empty()) return;
  // Cached before delivery and even with no listeners, so lastLocation keeps following the
  // hardware while updates are stopped.
  lastLocation_ = locations.back();
  // A snapshot: a listener may stop (or start) others while it hears the batch.
  for (const auto& l : alive(locationListeners_)) l->locationSourceDidUpdateLocations(locations);
}

void LocationSource::deliverHeading(const Heading& heading) {
  lastHeading_ = heading;
  for (const auto& l : alive(headingListeners_)) l->locationSourceDidUpdateHeading(heading);
}

void LocationSource::deliverFailure(const Error& error) {
  // Failures go to location listeners only and are not cached.
  for (const auto& l : alive(locationListeners_)) l->locationSourceDidFail(error);
}

}  // namespace platform
