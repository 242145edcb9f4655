/*
 * Turns pushes from any thread into deliveries by the LocationSource base on the main queue. Each
 * posted block holds the source only weakly, so a push is dropped if the source is gone. The
 * updates-changed handler is set under a mutex and called outside it. Starting location updates
 * also queues a replay of the last fix.
 */
#include "platform/location/host_location_source.h"

#include "platform/foundation/dispatch_queue.h"

namespace platform {

std::shared_ptr<HostLocationSource> HostLocationSource::shared() {
  static const auto source = std::make_shared<HostLocationSource>();
  return source;
}

void HostLocationSource::onMain(std::function<void(HostLocationSource&)> block) {
  std::weak_ptr<HostLocationSource> weak = weak_from_this();
  // weak_from_this is empty unless a shared_ptr owns the source, as shared() ensures for the
  // process's source.
  DispatchQueue::main()->async([weak, block = std::move(block)] {
    if (auto self = weak.lock()) block(*self);
  });
}

void HostLocationSource::updateLocations(std::vector<Location> locations) {
  onMain([locations = std::move(locations)](HostLocationSource& self) {
    self.deliverLocations(locations);
  });
}

void HostLocationSource::updateHeading(Heading heading) {
  onMain([heading](HostLocationSource& self) { self.deliverHeading(heading); });
}

void HostLocationSource::fail(Error error) {
  onMain([error = std::move(error)](HostLocationSource& self) { self.deliverFailure(error); });
}

void HostLocationSource::setUpdatesChangedHandler(UpdatesChangedHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void HostLocationSource::reportUpdatesChanged() {
  // Copied under the lock and called after it, so the handler may itself replace the handler
  // without deadlock.
  UpdatesChangedHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (handler) handler(isUpdatingLocation(), isUpdatingHeading());
}

void HostLocationSource::locationUpdatesDidStart() {
  reportUpdatesChanged();
  onMain([](HostLocationSource& self) {
    // Only for listeners still there when the replay runs, and only a fix the host gave.
    if (auto last = self.lastLocation(); last && self.isUpdatingLocation()) {
      self.deliverLocations({*last});
    }
  });
}

void HostLocationSource::locationUpdatesDidStop() { reportUpdatesChanged(); }

void HostLocationSource::headingUpdatesDidStart() { reportUpdatesChanged(); }

void HostLocationSource::headingUpdatesDidStop() { reportUpdatesChanged(); }

}  // namespace platform
