#include "renderer/display_link.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>

#include "platform/animation/display_link.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"

namespace {

constexpr uint64_t kScreenRefreshRate = 60;
constexpr uint64_t kFallbackFrameRate = 30;

// Every link of the process, for WakeAll; the count of sleeping ones makes WakeAll free while
// none sleeps (it runs for every queued renderer operation and every moved token).
std::atomic<int> gSleepingLinks{0};
// Moves on every WakeAll: a wake asked for during a tick (by another thread, after the clients
// looked at their work) keeps the link from going to sleep at the end of that tick.
std::atomic<uint64_t> gWakeEpoch{0};

std::mutex& LinksMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::vector<std::weak_ptr<KRVDisplayLink>>& Links() {
  static auto* links = new std::vector<std::weak_ptr<KRVDisplayLink>>();
  return *links;
}

}  // namespace

std::shared_ptr<KRVDisplayLink> KRVDisplayLink::initWithRenderingThread(
    std::shared_ptr<platform::RunLoop> renderingThread) {
  auto link = std::make_shared<KRVDisplayLink>(Passkey{}, std::move(renderingThread));
  std::lock_guard lock(LinksMutex());
  auto& links = Links();
  links.erase(std::remove_if(links.begin(), links.end(), [](const auto& l) { return l.expired(); }),
              links.end());
  links.push_back(link);
  return link;
}

KRVDisplayLink::KRVDisplayLink(Passkey, std::shared_ptr<platform::RunLoop> renderingThread)
    : thread_(std::move(renderingThread)) {}

KRVDisplayLink::~KRVDisplayLink() {
  // Clients hold no reference back to us; only the platform link's timer has to go.
  if (displayLink_) displayLink_->invalidate();
  if (asleep_) --gSleepingLinks;
}

uint64_t KRVDisplayLink::NormalizedFrameRate(uint64_t rate) {
  return rate == 0 || kScreenRefreshRate % rate != 0 ? kFallbackFrameRate : rate;
}

void KRVDisplayLink::addClient(const std::shared_ptr<KRVDisplayLinkClient>& client) {
  addClient(client, {platform::kRunLoopCommonModes});
}

void KRVDisplayLink::addClient(const std::shared_ptr<KRVDisplayLinkClient>& client,
                               const std::vector<std::string>& runLoopModes) {
  if (!client) return;
  {
    std::lock_guard lock(clientsLock_);
    for (const auto& entry : clients_) {
      if (entry->client_ == client) return;
    }
    auto entry = std::make_shared<KRVDisplayLinkClientEntry>(client, runLoopModes);
    clients_.push_back(entry);
    for (const std::string& mode : entry->runLoopModes_) {
      int& count = modeRefcounts_[mode];
      if (count == 0 && displayLink_) displayLink_->addToRunLoop(thread_, mode);
      ++count;
    }
  }
  updateFrameRate(Wake::kYes);
}

void KRVDisplayLink::removeClient(const KRVDisplayLinkClient* client) {
  // The entry (and with it the client) is released after the lock, so a client whose last
  // owner was this list goes away without the lock held.
  std::shared_ptr<KRVDisplayLinkClientEntry> removed;
  {
    std::lock_guard lock(clientsLock_);
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [client](const auto& entry) { return entry->client_.get() == client; });
    if (it != clients_.end()) {
      removed = *it;
      for (const std::string& mode : removed->runLoopModes_) {
        auto count = modeRefcounts_.find(mode);
        if (count == modeRefcounts_.end()) continue;
        if (count->second < 2) {
          if (displayLink_) displayLink_->removeFromRunLoop(thread_, mode);
          modeRefcounts_.erase(count);
        } else {
          --count->second;
        }
      }
      removed->removed_ = true;
      clients_.erase(it);
    }
  }
  updateFrameRate(Wake::kNo);
}

void KRVDisplayLink::preferredFrameRateDidChange(const KRVDisplayLinkClient* client) {
  {
    std::lock_guard lock(clientsLock_);
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [client](const auto& entry) { return entry->client_.get() == client; });
    if (it == clients_.end()) return;
    (*it)->awaitingTick_ = true;
  }
  updateFrameRate(Wake::kYes);
}

uint64_t KRVDisplayLink::frameRate() const {
  std::lock_guard lock(clientsLock_);
  return frameRate_;
}

uint64_t KRVDisplayLink::frameNumber() const {
  std::lock_guard lock(clientsLock_);
  return frameNumber_;
}

size_t KRVDisplayLink::clientCount() const {
  std::lock_guard lock(clientsLock_);
  return clients_.size();
}

std::map<std::string, int> KRVDisplayLink::modeRefcounts() const {
  std::lock_guard lock(clientsLock_);
  return modeRefcounts_;
}

std::shared_ptr<platform::DisplayLink> KRVDisplayLink::displayLink() const {
  std::lock_guard lock(clientsLock_);
  return displayLink_;
}

void KRVDisplayLink::updateFrameRate(Wake wake) {
  uint64_t rate = 0;
  {
    std::lock_guard lock(clientsLock_);
    if (!clients_.empty()) {
      rate = 1;
      for (const auto& entry : clients_) {
        rate = std::lcm(rate, NormalizedFrameRate(entry->client_->preferredFrameRate()));
      }
    }
  }
  // Every accepted rate divides 60, and so does their least common multiple.
  std::weak_ptr<KRVDisplayLink> weak = weak_from_this();
  thread_->performBlock([weak, rate, wake] {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->clientsLock_);
    self->setFrameRate(rate);
    if (wake == Wake::kYes) self->wakeOnRenderingThread();
  });
}

void KRVDisplayLink::setFrameRate(uint64_t rate) {
  std::lock_guard lock(clientsLock_);
  frameRate_ = rate;
  if (rate == 0) {
    if (displayLink_) tearDownDisplayLink();
  } else if (!displayLink_) {
    setUpDisplayLink();
  } else {
    displayLink_->setFrameInterval(static_cast<int64_t>(kScreenRefreshRate / rate));
  }
}

void KRVDisplayLink::setUpDisplayLink() {
  std::weak_ptr<KRVDisplayLink> weak = weak_from_this();
  displayLink_ = platform::DisplayLink::create([weak](platform::DisplayLink&) {
    if (auto self = weak.lock()) self->displayLinkFired();
  });
  displayLink_->setFrameInterval(static_cast<int64_t>(kScreenRefreshRate / frameRate_));
  displayLink_->setPaused(false);
  for (const auto& [mode, count] : modeRefcounts_) displayLink_->addToRunLoop(thread_, mode);
}

void KRVDisplayLink::tearDownDisplayLink() {
  displayLink_->setPaused(true);
  for (const auto& [mode, count] : modeRefcounts_) {
    displayLink_->removeFromRunLoop(thread_, mode);
  }
  displayLink_->invalidate();
  displayLink_.reset();
  if (asleep_) {
    asleep_ = false;
    --gSleepingLinks;
  }
}

void KRVDisplayLink::displayLinkFired() {
  std::lock_guard lock(clientsLock_);
  const uint64_t wakeEpoch = gWakeEpoch.load(std::memory_order_acquire);
  // A client's tick may take a view out of its window, which removes clients (itself or
  // others) on this thread while we walk: walk a snapshot, and pass over entries removed since.
  const std::vector<std::shared_ptr<KRVDisplayLinkClientEntry>> snapshot = clients_;
  for (const auto& entry : snapshot) {
    if (entry->removed_) continue;
    const uint64_t rate = NormalizedFrameRate(entry->client_->preferredFrameRate());
    // A rate changed without telling us, or a new rate still on its way to this thread, can
    // make the client faster than the link: it then fires on every tick.
    const uint64_t divider = std::max<uint64_t>(1, frameRate_ / rate);
    if (frameNumber_ % divider == 0) {
      entry->awaitingTick_ = false;
      entry->client_->displayLinkFired(*this);
    }
  }
  ++frameNumber_;
  if (gWakeEpoch.load(std::memory_order_acquire) == wakeEpoch) sleepIfNoClientWantsFrames();
}

void KRVDisplayLink::sleepIfNoClientWantsFrames() {
  if (asleep_ || !displayLink_ || clients_.empty()) return;
  for (const auto& entry : clients_) {
    if (entry->awaitingTick_ || entry->client_->wantsFrames()) return;
  }
  asleep_ = true;
  ++gSleepingLinks;
  displayLink_->setPaused(true);
  const uint64_t generation = ++sleepGeneration_;
  std::weak_ptr<KRVDisplayLink> weak = weak_from_this();
  thread_->addTimer(platform::Timer::create(kLongestSleepSeconds, false,
                                            [weak, generation](platform::Timer&) {
                                              auto self = weak.lock();
                                              if (!self) return;
                                              std::lock_guard lock(self->clientsLock_);
                                              if (self->sleepGeneration_ == generation) {
                                                self->wakeOnRenderingThread();
                                              }
                                            }),
                    platform::kRunLoopCommonModes);
}

void KRVDisplayLink::wakeOnRenderingThread() {
  if (!asleep_) return;
  asleep_ = false;
  --gSleepingLinks;
  ++sleepGeneration_;
  if (displayLink_) displayLink_->setPaused(false);
}

bool KRVDisplayLink::isAsleep() const {
  std::lock_guard lock(clientsLock_);
  return asleep_;
}

void KRVDisplayLink::wake() {
  std::weak_ptr<KRVDisplayLink> weak = weak_from_this();
  thread_->performBlock([weak] {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->clientsLock_);
    self->wakeOnRenderingThread();
  });
}

void KRVDisplayLink::WakeAll() {
  gWakeEpoch.fetch_add(1, std::memory_order_acq_rel);
  if (gSleepingLinks.load(std::memory_order_acquire) == 0) return;
  std::vector<std::shared_ptr<KRVDisplayLink>> links;
  {
    std::lock_guard lock(LinksMutex());
    for (const auto& weak : Links()) {
      if (auto link = weak.lock()) links.push_back(std::move(link));
    }
  }
  for (const auto& link : links) link->wake();
}
