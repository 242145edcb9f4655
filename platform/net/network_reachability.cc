/*
 * Reports whether a host or the zero addresses can be reached. evaluate() runs when scheduling
 * starts and on every source change: it asks the source on the serial queue, then hands the flags
 * to the main run loop. There they are reported only if the object is still scheduled in the same
 * generation and the flags differ from lastFlags_. mutex_ guards the mutable state, callbacks and
 * source calls run outside it, and queued work holds only weak pointers.
 */
#include "platform/net/network_reachability.h"

#include "platform/foundation/run_loop.h"

namespace platform {

std::shared_ptr<NetworkReachability> NetworkReachability::withHostName(
    const std::string& host, std::shared_ptr<ReachabilitySource> source) {
  if (host.empty()) return nullptr;
  if (!source) source = ReachabilitySource::defaultSource();
  return std::make_shared<NetworkReachability>(Passkey{}, host, false, std::move(source));
}

std::shared_ptr<NetworkReachability> NetworkReachability::withZeroAddress(
    bool ipv6, std::shared_ptr<ReachabilitySource> source) {
  if (!source) source = ReachabilitySource::defaultSource();
  return std::make_shared<NetworkReachability>(Passkey{}, std::nullopt, ipv6, std::move(source));
}

NetworkReachability::NetworkReachability(Passkey, std::optional<std::string> host, bool ipv6,
                                         std::shared_ptr<ReachabilitySource> source)
    : host_(std::move(host)),
      ipv6_(ipv6),
      source_(std::move(source)),
      queue_(DispatchQueue::createSerial("platform.NetworkReachability")) {}

NetworkReachability::~NetworkReachability() {
  // Removing the listener stops source notifications; work still queued finds the weak pointer
  // expired and does nothing.
  if (listener_) source_->removeChangeListener(*listener_);
}

uint32_t NetworkReachability::currentFlags() {
  return host_ ? source_->flagsForHostName(*host_) : source_->flagsForZeroAddress(ipv6_);
}

std::optional<uint32_t> NetworkReachability::lastFlags() const {
  std::lock_guard lock(mutex_);
  return lastFlags_;
}

void NetworkReachability::setCallback(std::function<void(uint32_t)> callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
}

bool NetworkReachability::scheduleWithMainRunLoop() {
  {
    std::lock_guard lock(mutex_);
    if (scheduled_) return false;
    scheduled_ = true;
    // The new generation and the cleared lastFlags_ make the first evaluation report even when the
    // flags match what was reported before unscheduling.
    ++generation_;
    lastFlags_.reset();
  }
  std::weak_ptr<NetworkReachability> weak = weak_from_this();
  // Added without holding mutex_, because the source's start hook and listener run outside this
  // object and the listener ends in evaluate(), which takes mutex_.
  auto listener = source_->addChangeListener([weak] {
    if (auto self = weak.lock()) self->evaluate();
  });
  {
    std::lock_guard lock(mutex_);
    listener_ = listener;
  }
  evaluate();
  return true;
}

void NetworkReachability::unscheduleFromMainRunLoop() {
  std::optional<ReachabilitySource::ListenerID> listener;
  {
    std::lock_guard lock(mutex_);
    if (!scheduled_) return;
    scheduled_ = false;
    // Bumping the generation drops any report already queued for the main run loop.
    ++generation_;
    listener = listener_;
    listener_.reset();
  }
  if (listener) source_->removeChangeListener(*listener);
}

void NetworkReachability::evaluate() {
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    if (!scheduled_) return;
    generation = generation_;
  }
  std::weak_ptr<NetworkReachability> weak = weak_from_this();
  // The serial queue keeps evaluations in order, so an older answer never follows a newer one.
  queue_->async([weak, generation] {
    auto self = weak.lock();
    if (!self) return;
    uint32_t flags = self->currentFlags();
    RunLoop::main()->performWaitingUntilDone(false, [weak, generation, flags] {
      auto self = weak.lock();
      if (!self) return;
      std::function<void(uint32_t)> callback;
      {
        std::lock_guard lock(self->mutex_);
        // Example: scheduled at generation 1, unscheduled (2) and scheduled again (3); a result
        // queued at generation 1 is dropped here.
        if (!self->scheduled_ || self->generation_ != generation) return;
        if (self->lastFlags_ == flags) return;
        self->lastFlags_ = flags;
        // The callback is copied and called after unlocking, so it may call setCallback or
        // unscheduleFromMainRunLoop without deadlocking on the non-recursive mutex.
        callback = self->callback_;
      }
      if (callback) callback(flags);
    });
  });
}

}  // namespace platform
