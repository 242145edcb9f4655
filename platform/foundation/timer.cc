/*
 * Timers keep a fire date on the media clock. A RunLoop, as friend, attaches a timer, reads
 * latestFireDate to plan its wait and calls fireIfDue with the current media time. One mutex per
 * timer guards the fire date, tolerance, validity, block and loop, and the block is held by shared
 * pointer so it runs outside the lock on a copy.
 */
#include "platform/foundation/timer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace platform {
namespace {

constexpr double kMinimumRepeatInterval = 0.0001;

std::atomic<uint64_t> g_next_sequence{1};

// Positive infinity is kept, so the fire date is never reached; negative values, NaN and negative
// infinity become 0. A repeating timer is raised to 0.0001, so 0 gives a 0.1 ms repeat, while a
// one-shot 0 is due at once.
double SanitizedInterval(double interval, bool repeats) {
  if (!std::isfinite(interval) && interval > 0) return interval;  // never fires on its own
  if (!(interval > 0)) interval = 0;                              // negative or NaN
  return repeats ? std::max(interval, kMinimumRepeatInterval) : interval;
}

}  // namespace

// fireDate_ reads interval_, which is declared earlier and so is already sanitized here.
Timer::Timer(Passkey, double interval, bool repeats, Block block)
    : interval_(SanitizedInterval(interval, repeats)),
      repeats_(repeats),
      sequence_(g_next_sequence.fetch_add(1)),
      fireDate_(MediaTimeSeconds() + interval_),
      block_(block ? std::make_shared<const Block>(std::move(block)) : nullptr) {}

std::shared_ptr<Timer> Timer::create(double interval, bool repeats, Block block) {
  return std::make_shared<Timer>(Passkey{}, interval, repeats, std::move(block));
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
  auto timer = create(interval, repeats, std::move(block));
  RunLoop::current()->addTimer(timer, kRunLoopDefaultMode);
  return timer;
}

double Timer::fireDate() const {
  std::lock_guard lock(mutex_);
  return fireDate_;
}

void Timer::setFireDate(double mediaTimeSeconds) {
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    fireDate_ = mediaTimeSeconds;
    loop = loop_.lock();
  }
  // wakeUp runs after the timer mutex is released; a timer never attached has no loop to wake.
  if (loop) loop->wakeUp();
}

double Timer::tolerance() const {
  std::lock_guard lock(mutex_);
  return tolerance_;
}

void Timer::setTolerance(double seconds) {
  std::lock_guard lock(mutex_);
  // NaN also becomes 0, since the comparison is false.
  tolerance_ = seconds > 0 ? seconds : 0;
}

bool Timer::isValid() const {
  std::lock_guard lock(mutex_);
  return valid_;
}

void Timer::invalidate() {
  std::shared_ptr<const Block> released;
  {
    std::lock_guard lock(mutex_);
    valid_ = false;
    released = std::move(block_);
  }
  // `released` dies here, outside the lock, in case the block's captures touch this timer.
}

double Timer::latestFireDate() const {
  std::lock_guard lock(mutex_);
  return fireDate_ + tolerance_;
}

void Timer::attachTo(const std::shared_ptr<RunLoop>& loop) {
  std::lock_guard lock(mutex_);
  auto current = loop_.lock();
  // Attaching again to the same loop is allowed, as is moving to a new loop once the old one is
  // gone.
  if (attached_ && current && current != loop) {
    throw Exception(kInvalidArgumentException, "a timer can be on only one run loop");
  }
  attached_ = true;
  loop_ = loop;
}

void Timer::fire() {
  std::shared_ptr<const Block> block;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    block = block_;
    // Cleared before the block runs, so a re-entrant fire from inside the block returns at once.
    if (!repeats_) valid_ = false;
  }
  if (block && *block) (*block)(*this);
  if (!repeats_) invalidate();
}

bool Timer::fireIfDue(double now) {
  std::shared_ptr<const Block> block;
  {
    std::lock_guard lock(mutex_);
    // A fire date equal to now counts as due.
    if (!valid_ || fireDate_ > now) return false;
    block = block_;
    if (repeats_) {
      // Missed fire dates are skipped, not replayed: the next one is the first after `now`.
      double next = fireDate_ + interval_;
      if (next <= now)
        next = fireDate_ + (std::floor((now - fireDate_) / interval_) + 1) * interval_;
      fireDate_ = next;
    } else {
      valid_ = false;
    }
  }
  // The block runs on a copy of the pointer, so an invalidate from inside it cannot destroy
  // the function that is running.
  if (block && *block) (*block)(*this);
  if (!repeats_) invalidate();
  return true;
}

}  // namespace platform
