#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/location/location_source.h"

namespace platform {

// The source a program feeds with what it knows of its position (a receiver daemon, a position
// given on the command line). The pushes may come from any thread; they are delivered on the
// main queue, in the order they were made. The latest fix pushed is replayed (on the main queue)
// whenever location updates start, as a receiver that already knows where it is would report.
class HostLocationSource : public LocationSource,
                           public std::enable_shared_from_this<HostLocationSource> {
 public:
  // The process's host source, the default source of location managers.
  static std::shared_ptr<HostLocationSource> shared();

  void updateLocations(std::vector<Location> locations);
  void updateHeading(Heading heading);
  void fail(Error error);

  // Called on the main thread when consumers start or stop wanting locations or headings, so
  // the host can switch its receiver on and off. Any thread may set it.
  using UpdatesChangedHandler = std::function<void(bool locations, bool headings)>;
  void setUpdatesChangedHandler(UpdatesChangedHandler handler);

 protected:
  void locationUpdatesDidStart() override;
  void locationUpdatesDidStop() override;
  void headingUpdatesDidStart() override;
  void headingUpdatesDidStop() override;

 private:
  void onMain(std::function<void(HostLocationSource&)> block);
  void reportUpdatesChanged();

  std::mutex mutex_;
  UpdatesChangedHandler handler_;
};

}  // namespace platform
