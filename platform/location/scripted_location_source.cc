/*
 * Queues scripted location, heading and failure deliveries as one-shot timers on the main run
 * loop. Each timer stays in timers_ until it fires or cancelAll invalidates it, so pendingCount is
 * the number still waiting.
 */
#include "platform/location/scripted_location_source.h"

#include <algorithm>

#include "platform/foundation/run_loop.h"

namespace platform {

ScriptedLocationSource::~ScriptedLocationSource() { cancelAll(); }

void ScriptedLocationSource::schedule(double delay, std::function<void()> play) {
  // The timers are invalidated when the source goes, so `this` is alive whenever one fires.
  auto timer = Timer::create(std::max(delay, 0.0), false, [this, play = std::move(play)](Timer& t) {
    // The timer removes itself before playing, so pendingCount already excludes this entry while
    // its delivery runs, and a cancelAll made from inside it finds only entries still due.
    std::erase_if(timers_, [&](const auto& held) { return held.get() == &t; });
    play();
  });
  timers_.push_back(timer);
  RunLoop::main()->addTimer(timer);
}

void ScriptedLocationSource::playLocations(double delay, std::vector<Location> locations) {
  schedule(delay, [this, locations = std::move(locations)] { deliverLocations(locations); });
}

void ScriptedLocationSource::playHeading(double delay, Heading heading) {
  schedule(delay, [this, heading] { deliverHeading(heading); });
}

void ScriptedLocationSource::playFailure(double delay, Error error) {
  schedule(delay, [this, error = std::move(error)] { deliverFailure(error); });
}

size_t ScriptedLocationSource::pendingCount() const { return timers_.size(); }

void ScriptedLocationSource::cancelAll() {
  for (const auto& t : timers_) t->invalidate();
  timers_.clear();
}

}  // namespace platform
