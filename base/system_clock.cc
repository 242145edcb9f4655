/*
 * Reads wall and monotonic time from the platform time source and truncates each reading from
 * seconds to whole milliseconds. Tasks become platform timers added to the main run loop, and
 * cancelling one invalidates its timer. The app start time is held in atomics, so any thread may
 * set or read it.
 */
#include "base/system_clock.h"

#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace {

// The cast truncates toward zero, so 42.5 s becomes 42500 ms and 1.0009 s becomes 1000 ms.
int64_t MillisFromSeconds(double seconds) { return static_cast<int64_t>(seconds * 1000.0); }

}  // namespace

std::shared_ptr<KRVSystemClock> KRVSystemClock::create() {
  return std::make_shared<KRVSystemClock>();
}

int64_t KRVSystemClock::currentTimeMillis() {
  return MillisFromSeconds(platform::WallClockSeconds());
}

int64_t KRVSystemClock::relativeTimeMillis() {
  return MillisFromSeconds(platform::MediaTimeSeconds());
}

// The system uptime and the media time are the same monotonic clock here.
int64_t KRVSystemClock::uptimeMillis() { return MillisFromSeconds(platform::MediaTimeSeconds()); }

int64_t KRVSystemClock::appStartTimeMillis() { return appStartTimeMillis_.load(); }

void KRVSystemClock::setAppStartTimeMillis(int64_t millis) {
  appStartTimeMillis_.store(millis);
  hasAppStartTimeMillis_.store(true);
}

KRVTimingClockTask KRVSystemClock::scheduleTaskAfterTimeInterval(double seconds,
                                                                 std::function<void()> block) {
  // Passing tolerance 0 means the timer's own default tolerance is kept.
  return Schedule(seconds, false, 0, std::move(block));
}

KRVTimingClockTask KRVSystemClock::scheduleRepeatingTaskWithTimeInterval(
    double seconds, double tolerance, std::function<void()> block) {
  return Schedule(seconds, true, tolerance, std::move(block));
}

void KRVSystemClock::cancelTask(const KRVTimingClockTask& task) {
  // A null task is ignored; invalidate stops any further runs of its block.
  if (task) task->invalidate();
}

KRVTimingClockTask KRVSystemClock::Schedule(double seconds, bool repeats, double tolerance,
                                            std::function<void()> block) {
  // The timer's block holds the clock, as a timer holds its target, until the task ends.
  auto timer = platform::Timer::create(
      seconds, repeats, [clock = shared_from_this(), block = std::move(block)](platform::Timer&) {
        if (block) block();
      });
  // A tolerance of zero or below is not set, so the tests see 0 for such a task.
  if (tolerance > 0) timer->setTolerance(tolerance);
  // Timers always join the main run loop, whichever thread schedules them.
  platform::RunLoop::main()->addTimer(timer, platform::kRunLoopCommonModes);
  return timer;
}
