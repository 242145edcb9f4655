#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/location/location.h"

namespace platform {

// Hears what a location source delivers. Location listeners get fixes and failures, heading
// listeners compass readings.
class LocationSourceListener {
 public:
  virtual ~LocationSourceListener() = default;
  virtual void locationSourceDidUpdateLocations(const std::vector<Location>& /*locations*/) {}
  virtual void locationSourceDidUpdateHeading(const Heading& /*heading*/) {}
  virtual void locationSourceDidFail(const Error& /*error*/) {}
};

// Where positions come from: the device's positioning hardware as the platform sees it.
// Location managers listen to a source; the source runs its location (or heading) updates while
// at least one listener wants them and tells its subclass when that starts and stops. It keeps
// the latest fix and reading it delivered, which stay readable after updates stop (the
// platform's cached location). Programs feed the host source (host_location_source.h); tests
// play a script (scripted_location_source.h). Main thread only.
class LocationSource {
 public:
  virtual ~LocationSource() = default;

  // The source of location managers made without one: the one installed here, else the
  // process's host source.
  static std::shared_ptr<LocationSource> defaultSource();
  // Null goes back to the host source.
  static void setDefaultSource(std::shared_ptr<LocationSource> source);

  // Listeners are held weakly; adding one twice keeps one entry.
  void addLocationListener(const std::shared_ptr<LocationSourceListener>& listener);
  void removeLocationListener(const LocationSourceListener* listener);
  void addHeadingListener(const std::shared_ptr<LocationSourceListener>& listener);
  void removeHeadingListener(const LocationSourceListener* listener);
  bool isUpdatingLocation() const;
  bool isUpdatingHeading() const;

  std::optional<Location> lastLocation() const { return lastLocation_; }
  std::optional<Heading> lastHeading() const { return lastHeading_; }
  // Whether the device has a compass.
  virtual bool isHeadingAvailable() const { return true; }

 protected:
  // The hardware goes on and off.
  virtual void locationUpdatesDidStart() {}
  virtual void locationUpdatesDidStop() {}
  virtual void headingUpdatesDidStart() {}
  virtual void headingUpdatesDidStop() {}

  // Delivery, for subclasses. A batch is oldest first; it becomes the cached location even when
  // nobody listens. An empty batch is dropped.
  void deliverLocations(const std::vector<Location>& locations);
  void deliverHeading(const Heading& heading);
  void deliverFailure(const Error& error);

 private:
  using Listeners = std::vector<std::weak_ptr<LocationSourceListener>>;
  static bool add(Listeners& list, const std::shared_ptr<LocationSourceListener>& listener);
  static bool remove(Listeners& list, const LocationSourceListener* listener);
  static std::vector<std::shared_ptr<LocationSourceListener>> alive(const Listeners& list);

  Listeners locationListeners_;
  Listeners headingListeners_;
  std::optional<Location> lastLocation_;
  std::optional<Heading> lastHeading_;
};

}  // namespace platform
