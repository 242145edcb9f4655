#include "renderer/display_link.h"

#include <algorithm>
#include <numeric>

#include "platform/animation/display_link.h"
#include "platform/foundation/run_loop.h"

namespace {

constexpr uint64_t kScreenRefreshRate = 60;
constexpr uint64_t kFallbackFrameRate = 30;

}  // namespace

std::shared_ptr<KRVDisplayLink> KRVDisplayLink::initWithRenderingThread(
    std::shared_ptr<platform::RunLoop> renderingThread) {
  return std::make_shared<KRVDisplayLink>(Passkey{}, std::move(renderingThread));
}

KRVDisplayLink::KRVDisplayLink(Passkey, std::shared_ptr<platform::RunLoop> renderingThread)
    : thread_(std::move(renderingThread)) {}

KRVDisplayLink::~KRVDisplayLink() {
  // Clients hold no reference back to us; only the platform link's timer has to go.
  if (displayLink_) displayLink_->invalidate();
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
  updateFrameRate();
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
  updateFrameRate();
}

void KRVDisplayLink::preferredFrameRateDidChange(const KRVDisplayLinkClient* client) {
  {
    std::lock_guard lock(clientsLock_);
    if (std::none_of(clients_.begin(), clients_.end(),
                     [client](const auto& entry) { return entry->client_.get() == client; })) {
      return;
    }
  }
  updateFrameRate();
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

void KRVDisplayLink::updateFrameRate() {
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
  thread_->performBlock([weak, rate] {
    if (auto self = weak.lock()) self->setFrameRate(rate);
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
}

void KRVDisplayLink::displayLinkFired() {
  std::lock_guard lock(clientsLock_);
  // A client's tick may take a view out of its window, which removes clients (itself or
  // others) on this thread while we walk: walk a snapshot, and pass over entries removed since.
  const std::vector<std::shared_ptr<KRVDisplayLinkClientEntry>> snapshot = clients_;
  for (const auto& entry : snapshot) {
    if (entry->removed_) continue;
    const uint64_t rate = NormalizedFrameRate(entry->client_->preferredFrameRate());
    // A rate changed without telling us, or a new rate still on its way to this thread, can
    // make the client faster than the link: it then fires on every tick.
    const uint64_t divider = std::max<uint64_t>(1, frameRate_ / rate);
    if (frameNumber_ % divider == 0) entry->client_->displayLinkFired(*this);
  }
  ++frameNumber_;
}
