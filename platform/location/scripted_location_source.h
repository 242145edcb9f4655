#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/timer.h"
#include "platform/location/location_source.h"

namespace platform {

// A source that plays a script: batches of fixes, compass readings and failures, each at a
// given delay from when it was scripted, on timers of the main run loop. Under manual time the
// script moves only as the test advances the clock and pumps the loop, so location-driven
// behaviour is tested without sleeping. Like real hardware it plays whether or not anyone
// listens; what nobody hears is only cached. Main thread only.
class ScriptedLocationSource : public LocationSource {
 public:
  ScriptedLocationSource() = default;
  ~ScriptedLocationSource() override;
  ScriptedLocationSource(const ScriptedLocationSource&) = delete;
  ScriptedLocationSource& operator=(const ScriptedLocationSource&) = delete;

  // `delay` seconds from now (media time); entries due together play in the order scripted.
  void playLocations(double delay, std::vector<Location> locations);
  void playHeading(double delay, Heading heading);
  void playFailure(double delay, Error error);

  // At once, without a timer.
  void sendLocations(const std::vector<Location>& locations) { deliverLocations(locations); }
  void sendHeading(const Heading& heading) { deliverHeading(heading); }
  void sendFailure(const Error& error) { deliverFailure(error); }

  // Entries scripted and not yet played.
  size_t pendingCount() const;
  // Drops every entry not yet played.
  void cancelAll();

  void setHeadingAvailable(bool available) { headingAvailable_ = available; }
  bool isHeadingAvailable() const override { return headingAvailable_; }

  // How often updates were switched on and off, so a test can see the hardware follow demand.
  int locationStarts() const { return locationStarts_; }
  int locationStops() const { return locationStops_; }

 protected:
  void locationUpdatesDidStart() override { ++locationStarts_; }
  void locationUpdatesDidStop() override { ++locationStops_; }

 private:
  void schedule(double delay, std::function<void()> play);

  std::vector<std::shared_ptr<Timer>> timers_;
  bool headingAvailable_ = true;
  int locationStarts_ = 0;
  int locationStops_ = 0;
};

}  // namespace platform
