/*
 * Watches whether the server URL's host can be reached, through a platform reachability object
 * scheduled on the main run loop whose callback feeds reachabilityTargetChangedFlags. Each report
 * stores the flags, posts the flags-updated notification and runs the queued blocks. It then
 * either cancels a pending loss timer, announcing recovery if a loss had been announced, or starts
 * a timer whose firing announces the loss once. A recursive mutex guards the state, and these
 * methods release it before posting or running blocks. Callbacks capture only weak references, so
 * a destroyed monitor receives nothing.
 */
#include "services/network_monitor.h"

#include "base/internal_report.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"
#include "platform/net/network_reachability.h"

std::shared_ptr<KRVNetworkMonitor> KRVNetworkMonitor::create(
    platform::URL serverURL, std::shared_ptr<platform::ReachabilitySource> source) {
  // Passkey is private, so outside code must go through create, which places the monitor in a
  // shared_ptr as weak_from_this requires.
  return std::make_shared<KRVNetworkMonitor>(Passkey{}, std::move(serverURL), std::move(source));
}

KRVNetworkMonitor::KRVNetworkMonitor(Passkey, platform::URL serverURL,
                                     std::shared_ptr<platform::ReachabilitySource> source)
    : source_(std::move(source)), serverURL_(std::move(serverURL)) {}

KRVNetworkMonitor::~KRVNetworkMonitor() {
  // Destruction unschedules the reachability object and clears its callback, so no report can
  // arrive afterwards.
  std::lock_guard lock(mutex_);
  stopLocked();
}

bool KRVNetworkMonitor::IsReachable(uint32_t flags) {
  // Both bits must agree; for example reachable together with connection required counts as
  // unreachable.
  return (flags & platform::kReachabilityReachable) &&
         !(flags & platform::kReachabilityConnectionRequired);
}

void KRVNetworkMonitor::startReachabilityCheck() {
  std::lock_guard lock(mutex_);
  startLocked();
}

void KRVNetworkMonitor::startLocked() {
  // Already watching, so a second start changes nothing.
  if (reachability_) return;
  std::shared_ptr<platform::NetworkReachability> reachability =
      platform::NetworkReachability::withHostName(serverURL_.host(), source_);
  if (!reachability) {
    KRV_REPORT_ERROR_INTERNAL("KRVNetworkMonitor: Reachability creation failed");
    return;
  }
  // The callback holds only a weak reference: the reachability object does not keep the monitor
  // alive, and reports arriving after destruction are dropped.
  std::weak_ptr<KRVNetworkMonitor> weakSelf = weak_from_this();
  reachability->setCallback([weakSelf](uint32_t flags) {
    if (std::shared_ptr<KRVNetworkMonitor> self = weakSelf.lock()) {
      self->reachabilityTargetChangedFlags(flags);
    }
  });
  if (!reachability->scheduleWithMainRunLoop()) {
    KRV_REPORT_ERROR_INTERNAL("KRVNetworkMonitor: Reachability scheduling failed");
    // On a failed schedule the callback is cleared and reachability_ stays empty, so a later start
    // tries again.
    reachability->setCallback(nullptr);
    return;
  }
  // Stored only after scheduling succeeds, so a non-null reachability_ means an active watch.
  reachability_ = std::move(reachability);
}

void KRVNetworkMonitor::stopReachabilityCheck() {
  std::lock_guard lock(mutex_);
  stopLocked();
}

void KRVNetworkMonitor::stopLocked() {
  // Cancels any pending loss announcement; the stored flags and an announced loss remain, but
  // flags count as unavailable until the next report.
  if (std::shared_ptr<platform::Timer> timer = networkLossTimer_.lock()) timer->invalidate();
  networkLossTimer_.reset();
  areReachabilityFlagsAvailable_ = false;
  // Moving out empties the member before the object is unscheduled.
  if (std::shared_ptr<platform::NetworkReachability> reachability = std::move(reachability_)) {
    reachability->unscheduleFromMainRunLoop();
    reachability->setCallback(nullptr);
  }
  reachability_.reset();
}

platform::URL KRVNetworkMonitor::serverURL() const {
  std::lock_guard lock(mutex_);
  return serverURL_;
}

void KRVNetworkMonitor::setServerURL(const platform::URL& url) {
  std::lock_guard lock(mutex_);
  // An equal URL leaves the current watch untouched.
  if (url == serverURL_) return;
  serverURL_ = url;
  // Only a running watch is restarted; a stopped monitor just keeps the URL for its next start.
  if (reachability_) {
    stopLocked();
    startLocked();
  }
}

void KRVNetworkMonitor::invokeWhenReachabilityFlagsAreAvailable(std::function<void()> block) {
  std::lock_guard lock(mutex_);
  // The block is always queued; when flags are already available the main queue drains the whole
  // queue soon, otherwise the next report runs it.
  reachabilityBlocks_.push_back(std::move(block));
  if (!areReachabilityFlagsAvailable_) return;
  std::weak_ptr<KRVNetworkMonitor> weakSelf = weak_from_this();
  platform::DispatchQueue::main()->async([weakSelf] {
    std::shared_ptr<KRVNetworkMonitor> self = weakSelf.lock();
    if (!self) return;
    std::vector<std::function<void()>> blocks;
    {
      std::lock_guard lock(self->mutex_);
      // Swapping under the lock and running afterwards lets a block queue another one without
      // disturbing this loop; such a block runs in a later drain or report.
      blocks.swap(self->reachabilityBlocks_);
    }
    for (const auto& waiting : blocks) waiting();
  });
}

bool KRVNetworkMonitor::hasNetwork() const {
  std::lock_guard lock(mutex_);
  // Counts as having network until a loss is announced, so an unreachable host inside the grace
  // period still gives true.
  return !hasNotifiedNetworkLoss_;
}

bool KRVNetworkMonitor::isServerReachable() const {
  std::lock_guard lock(mutex_);
  return IsReachable(reachabilityFlags_);
}

uint32_t KRVNetworkMonitor::reachabilityFlags() const {
  std::lock_guard lock(mutex_);
  return reachabilityFlags_;
}

bool KRVNetworkMonitor::areReachabilityFlagsAvailable() const {
  std::lock_guard lock(mutex_);
  return areReachabilityFlagsAvailable_;
}

int KRVNetworkMonitor::networkStatus() const {
  // Read once through the locked getter, so the classification below works on one snapshot.
  const uint32_t flags = reachabilityFlags();
  if (!(flags & platform::kReachabilityReachable)) return kNotReachable;
  if (flags & platform::kReachabilityIsWWAN) return kReachableViaCellular;
  // Traced cases: reachable with WWAN gives cellular; reachable, connection required and on demand
  // gives local network; on traffic with intervention required falls through to the
  // connection-required check and gives not reachable.
  const bool onDemandOrTraffic = flags & (platform::kReachabilityConnectionOnTraffic |
                                          platform::kReachabilityConnectionOnDemand);
  if (onDemandOrTraffic && !(flags & platform::kReachabilityInterventionRequired)) {
    return kReachableViaLocalNetwork;
  }
  return (flags & platform::kReachabilityConnectionRequired) ? kNotReachable
                                                             : kReachableViaLocalNetwork;
}

bool KRVNetworkMonitor::hasReachability() const {
  {
    std::lock_guard lock(mutex_);
    // While overriding, the answer comes from the override bits alone, without asking the system.
    if (isOverridingFlags_) return overrideFlags_ & platform::kReachabilityReachable;
  }
  return systemHasReachability(source_);
}

bool KRVNetworkMonitor::systemHasReachability(
    std::shared_ptr<platform::ReachabilitySource> source) {
  // Tries IPv4 first, then IPv6; it returns true as soon as a zero-address object exists and
  // reports reachable, and it skips any failed creation.
  for (bool ipv6 : {false, true}) {
    std::shared_ptr<platform::NetworkReachability> zero =
        platform::NetworkReachability::withZeroAddress(ipv6, source);
    if (zero && (zero->currentFlags() & platform::kReachabilityReachable)) return true;
  }
  return false;
}

double KRVNetworkMonitor::networkLossTimeoutInterval() const {
  std::lock_guard lock(mutex_);
  return networkLossTimeoutInterval_;
}

void KRVNetworkMonitor::setNetworkLossTimeoutInterval(double seconds) {
  std::lock_guard lock(mutex_);
  networkLossTimeoutInterval_ = seconds;
}

bool KRVNetworkMonitor::networkDisabled() const {
  std::lock_guard lock(mutex_);
  return networkDisabled_;
}

void KRVNetworkMonitor::setNetworkDisabled(bool disabled) {
  std::lock_guard lock(mutex_);
  networkDisabled_ = disabled;
}

void KRVNetworkMonitor::setMonitorTesting(bool testing, bool withNetwork) {
  uint32_t flags;
  {
    std::lock_guard lock(mutex_);
    isOverridingFlags_ = testing;
    // The override flags are either exactly the reachable bit or zero.
    overrideFlags_ = withNetwork ? uint32_t{platform::kReachabilityReachable} : 0u;
    if (testing) {
      // A zero interval makes any unreachable report announce the loss at once.
      networkLossTimeoutInterval_ = 0;
      flags = overrideFlags_;
    } else {
      // The last flags the system reported: asking afresh would resolve the host name on this
      // (the main) thread.
      flags = reachability_ ? reachability_->lastFlags().value_or(0) : 0;
      networkLossTimeoutInterval_ = kDefaultNetworkLossTimeoutInterval;
    }
  }
  // Applies the new state at once, posting the flags notification and possibly a loss or a
  // recovery.
  reachabilityTargetChangedFlags(flags);
}

void KRVNetworkMonitor::post(const char* name) {
  platform::NotificationCenter::defaultCenter()->post(name, shared_from_this());
}

void KRVNetworkMonitor::announceLoss() {
  {
    std::lock_guard lock(mutex_);
    // The weak timer handle is cleared on both the timer path and the immediate path; the
    // check-and-set makes the loss post only once until a reachable report resets it.
    networkLossTimer_.reset();
    if (hasNotifiedNetworkLoss_) return;
    hasNotifiedNetworkLoss_ = true;
  }
  post(kKRVNetworkMonitorNetworkLost);
}

void KRVNetworkMonitor::reachabilityTargetChangedFlags(uint32_t flags) {
  std::vector<std::function<void()>> blocks;
  {
    std::lock_guard lock(mutex_);
    // While overriding, whatever the system reports is replaced by the override flags.
    if (isOverridingFlags_) flags = overrideFlags_;
    reachabilityFlags_ = flags;
    areReachabilityFlagsAvailable_ = true;
  }
  // Posted on every report, even an unchanged one, before the blocks run and before loss handling.
  post(kKRVNetworkMonitorReachabilityFlagsUpdated);
  {
    std::lock_guard lock(mutex_);
    blocks.swap(reachabilityBlocks_);
  }
  for (const auto& block : blocks) block();

  if (IsReachable(flags)) {
    bool recovered = false;
    {
      std::lock_guard lock(mutex_);
      if (std::shared_ptr<platform::Timer> timer = networkLossTimer_.lock()) timer->invalidate();
      networkLossTimer_.reset();
      // Recovery is posted only after an announced loss; a reachable report while the timer is
      // pending just cancels it.
      recovered = hasNotifiedNetworkLoss_;
      hasNotifiedNetworkLoss_ = false;
    }
    if (recovered) post(kKRVNetworkMonitorNetworkFound);
    return;
  }

  bool lossNow = false;
  {
    std::lock_guard lock(mutex_);
    // A loss already announced or already pending stops here, so repeated unreachable reports do
    // not restart the grace period.
    if (hasNotifiedNetworkLoss_ || networkLossTimer_.lock()) return;
    const double interval = networkLossTimeoutInterval_;
    // Zero announces now, a positive interval schedules a timer, and a negative one does neither,
    // so it never announces a loss.
    if (interval == 0) {
      lossNow = true;
    } else if (interval > 0) {
      std::weak_ptr<KRVNetworkMonitor> weakSelf = weak_from_this();
      std::shared_ptr<platform::Timer> timer =
          platform::Timer::create(interval, false, [weakSelf](platform::Timer&) {
            if (std::shared_ptr<KRVNetworkMonitor> self = weakSelf.lock()) self->announceLoss();
          });
      // With the tolerance at a tenth, a 5 s interval may fire anywhere from 5 to 5.5 s.
      timer->setTolerance(interval / 10);
      platform::RunLoop::current()->addTimer(timer);
      // The handle is weak, so once the timer is gone, a failed lock counts as no pending loss.
      networkLossTimer_ = timer;
    }
  }
  // Announced after the lock is released, so observers run without the monitor's mutex held.
  if (lossNow) announceLoss();
}
