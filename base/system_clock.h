#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/timer.h"

// A clock that reads the wall time.
class TVCSClock {
 public:
  virtual ~TVCSClock() = default;
  // Milliseconds since 1970.
  virtual int64_t currentTimeMillis() = 0;
};

// A task scheduled on a timing clock: the timer that carries it.
using KRVTimingClockTask = std::shared_ptr<platform::Timer>;

// The timing clock the services read the time through; also schedules tasks on the main run
// loop, whichever thread asks.
class KRVTimingClock : public TVCSClock {
 public:
  // Monotonic milliseconds, not counting sleep.
  virtual int64_t relativeTimeMillis() = 0;
  virtual int64_t uptimeMillis() = 0;
  virtual int64_t appStartTimeMillis() = 0;
  // A one-shot task: the block runs once on the main thread after the interval, unless
  // cancelled first.
  virtual KRVTimingClockTask scheduleTaskAfterTimeInterval(double seconds,
                                                           std::function<void()> block) = 0;
  // A repeating task; the tolerance applies only when above 0.
  virtual KRVTimingClockTask scheduleRepeatingTaskWithTimeInterval(double seconds, double tolerance,
                                                                   std::function<void()> block) = 0;
  // The block does not run again after this; any thread.
  virtual void cancelTask(const KRVTimingClockTask& task) = 0;
};

// The system's timing clock, read from the platform time source (so tests run it on manual
// time). Its tasks keep it alive until they end or are cancelled.
class KRVSystemClock : public KRVTimingClock, public std::enable_shared_from_this<KRVSystemClock> {
 public:
  static std::shared_ptr<KRVSystemClock> create();

  int64_t currentTimeMillis() override;
  int64_t relativeTimeMillis() override;
  int64_t uptimeMillis() override;
  // 0 until set; nothing in the system sets it.
  int64_t appStartTimeMillis() override;
  void setAppStartTimeMillis(int64_t millis);

  KRVTimingClockTask scheduleTaskAfterTimeInterval(double seconds,
                                                   std::function<void()> block) override;
  KRVTimingClockTask scheduleRepeatingTaskWithTimeInterval(double seconds, double tolerance,
                                                           std::function<void()> block) override;
  void cancelTask(const KRVTimingClockTask& task) override;

 private:
  KRVTimingClockTask Schedule(double seconds, bool repeats, double tolerance,
                              std::function<void()> block);

  std::atomic<int64_t> appStartTimeMillis_{0};
  std::atomic<bool> hasAppStartTimeMillis_{false};
};
