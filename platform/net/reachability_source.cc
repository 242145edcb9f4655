/*
 * Holds the process-wide default source and the listener registry of each ReachabilitySource. The
 * first listener added and the last removed call the subclass's start and stop hooks, and
 * notifyChange calls a snapshot of the listeners.
 */
#include "platform/net/reachability_source.h"

#include "platform/net/kernel_reachability_source.h"

namespace platform {

namespace {

std::mutex gDefaultMutex;
std::shared_ptr<ReachabilitySource> gInstalled;

}  // namespace

std::shared_ptr<ReachabilitySource> ReachabilitySource::defaultSource() {
  std::lock_guard lock(gDefaultMutex);
  if (gInstalled) return gInstalled;
  // Created on first use when none is installed and kept for the process; installing null later
  // returns to it.
  static auto kernel = std::make_shared<KernelReachabilitySource>();
  return kernel;
}

void ReachabilitySource::setDefaultSource(std::shared_ptr<ReachabilitySource> source) {
  std::lock_guard lock(gDefaultMutex);
  gInstalled = std::move(source);
}

ReachabilitySource::ListenerID ReachabilitySource::addChangeListener(
    std::function<void()> listener) {
  bool first;
  ListenerID identifier;
  {
    std::lock_guard lock(mutex_);
    first = listeners_.empty();
    // Identifiers start at 1 and only grow, so a removed one is never reused.
    identifier = nextIdentifier_++;
    listeners_[identifier] = std::make_shared<std::function<void()>>(std::move(listener));
  }
  if (first) changeListeningDidStart();
  return identifier;
}

void ReachabilitySource::removeChangeListener(ListenerID identifier) {
  bool last;
  {
    std::lock_guard lock(mutex_);
    // An unknown or already removed identifier does nothing and never calls the stop hook.
    if (listeners_.erase(identifier) == 0) return;
    last = listeners_.empty();
  }
  if (last) changeListeningDidStop();
}

void ReachabilitySource::notifyChange() {
  std::vector<std::shared_ptr<std::function<void()>>> listeners;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [identifier, listener] : listeners_) listeners.push_back(listener);
  }
  // Called after unlocking and in identifier order, so a listener may add or remove listeners; the
  // shared_ptr keeps a removed one alive while it runs.
  for (const auto& listener : listeners) (*listener)();
}

}  // namespace platform
