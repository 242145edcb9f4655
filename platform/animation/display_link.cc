/*
 * A repeating run-loop timer drives the block, and rescheduleLocked rebuilds that timer whenever
 * the loop, modes, pause state, frame interval or validity change. All state sits under mutex_;
 * the block is held through a shared pointer so tick can copy it under the lock and call it
 * outside, and invalidate can drop it without freeing a block that is running. The timer and the
 * clock listener reach the link only through weak pointers, so they never keep it alive. When the
 * clock changes, clockChanged pulls an overdue-looking fire date back to at most one interval from
 * now.
 */
#include "platform/animation/display_link.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/timer.h"

namespace platform {

namespace {
constexpr double kTickSlackSeconds = 1e-6;
}  // namespace

// The link must exist as a shared pointer before the listener is registered, since the listener
// captures a weak pointer to it.
std::shared_ptr<DisplayLink> DisplayLink::create(Block block) {
  auto link = std::make_shared<DisplayLink>(Passkey{}, std::move(block));
  std::weak_ptr<DisplayLink> weak = link;
  link->clockListener_ = TimeSource::addChangeListener([weak] {
    if (auto alive = weak.lock()) alive->clockChanged();
  });
  return link;
}

DisplayLink::DisplayLink(Passkey, Block block)
    : block_(std::make_shared<const Block>(std::move(block))) {}

DisplayLink::~DisplayLink() {
  TimeSource::removeChangeListener(clockListener_);
  if (timer_) timer_->invalidate();
}

// For example at frame interval 2 the interval is 2 / 60 ≈ 0.033 s; a fire date further ahead than
// that, as after the clock is set back, moves to now + 0.033 s less the slack.
void DisplayLink::clockChanged() {
  std::lock_guard lock(mutex_);
  if (!timer_) return;
  const double interval = static_cast<double>(frameInterval_) / kScreenRefreshRate;
  const double now = TimeSource::mediaTimeSeconds();
  if (timer_->fireDate() > now + interval) timer_->setFireDate(now + interval - kTickSlackSeconds);
}

void DisplayLink::addToRunLoop(const std::shared_ptr<RunLoop>& loop, const std::string& mode) {
  // The null check runs before locking; a loop held only weakly and already gone does not count as
  // "another" loop.
  if (!loop) throw Exception(kInvalidArgumentException, "display link needs a run loop");
  std::lock_guard lock(mutex_);
  if (!valid_) throw Exception(kInvalidArgumentException, "display link was invalidated");
  auto current = loop_.lock();
  if (current && current != loop) {
    throw Exception(kInvalidArgumentException, "display link is already on another run loop");
  }
  loop_ = loop;
  // Only a newly added mode rebuilds the timer; adding a mode twice changes nothing.
  if (modes_.insert(mode).second) rescheduleLocked();
}

void DisplayLink::removeFromRunLoop(const std::shared_ptr<RunLoop>& loop, const std::string& mode) {
  std::lock_guard lock(mutex_);
  // A call naming a different loop is ignored.
  if (loop_.lock() != loop) return;
  if (modes_.erase(mode) > 0) rescheduleLocked();
}

bool DisplayLink::isPaused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

void DisplayLink::setPaused(bool paused) {
  std::lock_guard lock(mutex_);
  // An unchanged value returns early, so the running timer keeps its phase.
  if (paused_ == paused) return;
  paused_ = paused;
  rescheduleLocked();
}

int64_t DisplayLink::frameInterval() const {
  std::lock_guard lock(mutex_);
  return frameInterval_;
}

void DisplayLink::setFrameInterval(int64_t interval) {
  // Rejected before the lock is taken, leaving the link unchanged.
  if (interval < 1) throw Exception(kInvalidArgumentException, "frame interval must be >= 1");
  std::lock_guard lock(mutex_);
  if (frameInterval_ == interval) return;
  frameInterval_ = interval;
  rescheduleLocked();
}

double DisplayLink::duration() const {
  std::lock_guard lock(mutex_);
  return static_cast<double>(frameInterval_) / kScreenRefreshRate;
}

double DisplayLink::timestamp() const {
  std::lock_guard lock(mutex_);
  return timestamp_;
}

void DisplayLink::invalidate() {
  std::shared_ptr<const Block> released;
  {
    std::lock_guard lock(mutex_);
    valid_ = false;
    released = std::move(block_);
    modes_.clear();
    // With no modes left, rescheduling only tears the timer down.
    rescheduleLocked();
  }
  // The block (and what it captured) is released outside the lock; a running tick keeps its own
  // snapshot alive until it returns.
}

bool DisplayLink::isValid() const {
  std::lock_guard lock(mutex_);
  return valid_;
}

void DisplayLink::tick() {
  std::shared_ptr<const Block> block;
  {
    std::lock_guard lock(mutex_);
    // A manual tick respects pause and invalidation just as a timer tick does.
    if (!valid_ || paused_ || !block_) return;
    timestamp_ = TimeSource::mediaTimeSeconds();
    block = block_;
  }
  // Keep the link alive for the call even if the block drops the last owner.
  auto self = shared_from_this();
  (*block)(*this);
}

void DisplayLink::rescheduleLocked() {
  // The old timer always goes first, so any change restarts the tick schedule from now.
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  auto loop = loop_.lock();
  if (!valid_ || paused_ || modes_.empty() || !loop) return;
  const double interval = static_cast<double>(frameInterval_) / kScreenRefreshRate;
  std::weak_ptr<DisplayLink> weak = weak_from_this();
  // The timer holds only a weak pointer; once the link is destroyed a late fire does nothing.
  timer_ = Timer::create(interval, true, [weak](Timer&) {
    if (auto link = weak.lock()) link->tick();
  });
  // A hair early, so that a clock advanced by exactly one refresh per step always reaches the
  // next tick despite rounding in the sums of fractional intervals.
  timer_->setFireDate(timer_->fireDate() - kTickSlackSeconds);
  // One timer is added under each mode, so it ticks in any of them.
  for (const auto& mode : modes_) loop->addTimer(timer_, mode);
}

}  // namespace platform
