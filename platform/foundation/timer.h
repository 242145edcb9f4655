#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class RunLoop;

// A one-shot or repeating timer on a run loop. Its fire date is in media time (the time
// source's monotonic clock), so under manual time it fires only when a test advances the clock
// and pumps the loop. A timer fires at or after its fire date and at most `tolerance` seconds
// later, which lets the loop coalesce wake-ups. A repeating timer that missed fire dates fires
// once and moves to the next fire date after the current time.
class Timer : public std::enable_shared_from_this<Timer> {
  struct Passkey {};

 public:
  // The block gets the timer, so it can invalidate it without capturing (and keeping alive) a
  // pointer to it.
  using Block = std::function<void(Timer&)>;

  // A timer that first fires `interval` seconds from now; not yet on a run loop. A repeating
  // timer's interval is at least 0.1 ms, so a zero interval cannot spin the loop.
  static std::shared_ptr<Timer> create(double interval, bool repeats, Block block);
  // The same, added to the calling thread's run loop in the default mode.
  static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);

  Timer(Passkey, double interval, bool repeats, Block block);

  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }

  double fireDate() const;
  // Moves the next firing; wakes the run loop the timer is on.
  void setFireDate(double mediaTimeSeconds);

  double tolerance() const;
  // Negative values count as 0.
  void setTolerance(double seconds);

  bool isValid() const;
  // Stops the timer for good and releases its block. Safe from any thread and from inside the
  // timer's own block (the running block finishes normally).
  void invalidate();

  // Runs the block now. A one-shot timer is then invalid; a repeating timer keeps its schedule.
  void fire();

 private:
  friend class RunLoop;

  // Called by the run loop: fires when still valid and due at `now`. Answers whether it fired.
  bool fireIfDue(double now);
  // The latest time the timer may fire: fire date plus tolerance.
  double latestFireDate() const;
  // Registers the run loop the timer is on; raises when it is already on another one.
  void attachTo(const std::shared_ptr<RunLoop>& loop);
  uint64_t sequence() const { return sequence_; }

  const double interval_;
  const bool repeats_;
  const uint64_t sequence_;
  mutable std::mutex mutex_;
  double fireDate_;
  double tolerance_ = 0;
  bool valid_ = true;
  std::shared_ptr<const Block> block_;
  std::weak_ptr<RunLoop> loop_;
  bool attached_ = false;
};

}  // namespace platform
