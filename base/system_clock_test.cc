/*
 * Checks the system clock and the helpers around it under manually driven platform time. Fixed
 * wall and media readings are checked against the clock, the relative and wall conversions, and
 * the date provider. Timers are fired by advancing time and draining the main run loop. The
 * conversion and process-time tests run on real values.
 */
#include "base/system_clock.h"

#include <doctest/doctest.h>

#include <thread>

#include "base/date_provider.h"
#include "base/time_conversions.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace {

TEST_CASE("The clock reads the platform time source") {
  // The two readings feed the wall clock and the media clock, giving 1500000000250 ms and 42500
  // ms.
  platform::ManualTimeScope time(1500000000.25, 42.5);
  auto clock = KRVSystemClock::create();
  CHECK(clock->currentTimeMillis() == 1500000000250);
  CHECK(clock->relativeTimeMillis() == 42500);
  CHECK(clock->uptimeMillis() == 42500);
  CHECK(clock->appStartTimeMillis() == 0);
  clock->setAppStartTimeMillis(17);
  CHECK(clock->appStartTimeMillis() == 17);

  // Relative and wall times convert through the clock's two readings.
  CHECK(KRVx_CurrentTimeFromRelativeTime(clock->relativeTimeMillis(), *clock) ==
        clock->currentTimeMillis());
  // A negative input is invalid and converts to -1.
  CHECK(KRVx_CurrentTimeFromRelativeTime(-5, *clock) == -1);
  // One second after the current wall time maps to 42500 + 1000 = 43500 relative.
  CHECK(KRVx_RelativeTimeFromCurrentTime(1500000001250, *clock) == 43500);
  CHECK(KRVx_RelativeTimeFromCurrentTime(-1, *clock) == -1);
  // Half a second after now: .25 + .5 = .75.
  CHECK(KRVDateWithTimeIntervalSinceNow(*clock, 0.5).timeIntervalSince1970() ==
        doctest::Approx(1500000000.75));

  KRVSystemDateProvider dates;
  CHECK(dates.currentDate().timeIntervalSince1970() == doctest::Approx(1500000000.25));
  CHECK(dates.dateWithTimeIntervalSinceNow(10).timeIntervalSince1970() ==
        doctest::Approx(1500000010.25));
  // The reference-date interval is the Unix interval less a fixed offset.
  CHECK(dates.timeIntervalSinceReferenceDate() == doctest::Approx(1500000000.25 - 978307200.0));
  CHECK(dates.distantPast() < dates.currentDate());
  CHECK(dates.currentDate() < dates.distantFuture());
}

TEST_CASE("Tasks run once on the main run loop and never after cancelling") {
  platform::ManualTimeScope time;
  auto clock = KRVSystemClock::create();
  auto main = platform::RunLoop::main();
  int fired = 0;
  bool on_main = false;
  KRVTimingClockTask task, cancelled;
  // Scheduled from another thread; the task still belongs to the main run loop.
  std::thread([&] {
    task = clock->scheduleTaskAfterTimeInterval(5, [&] {
      ++fired;
      on_main = platform::RunLoop::isMainThread();
    });
    cancelled = clock->scheduleTaskAfterTimeInterval(5, [&] { fired += 100; });
  }).join();
  // Cancelled before any time passes, so its +100 never appears in fired.
  clock->cancelTask(cancelled);

  // At 4.9 s the task is not yet due; the next 0.2 s takes time to 5.1 s and it fires once.
  time.advanceSeconds(4.9);
  main->runUntilIdle();
  CHECK(fired == 0);
  time.advanceSeconds(0.2);
  main->runUntilIdle();
  CHECK(fired == 1);
  CHECK(on_main);
  // Ten more seconds add nothing, and the timer is invalid after its single run.
  time.advanceSeconds(10);
  main->runUntilIdle();
  CHECK(fired == 1);
  CHECK_FALSE(task->isValid());
}

TEST_CASE("Repeating tasks fire each interval and carry tolerance only when above zero") {
  platform::ManualTimeScope time;
  auto clock = KRVSystemClock::create();
  int fired = 0;
  auto plain = clock->scheduleRepeatingTaskWithTimeInterval(1, 0, [&] { ++fired; });
  auto tolerant = clock->scheduleRepeatingTaskWithTimeInterval(60, 0.5, [] {});
  CHECK(plain->tolerance() == 0);
  CHECK(tolerant->tolerance() == 0.5);
  // Three one-second steps fire plain three times, while tolerant, on a 60-second interval, never
  // fires.
  for (int i = 0; i < 3; ++i) {
    time.advanceSeconds(1);
    platform::RunLoop::main()->runUntilIdle();
  }
  CHECK(fired == 3);
  clock->cancelTask(plain);
  clock->cancelTask(tolerant);
  // After cancelling, a further due interval leaves the count at 3.
  time.advanceSeconds(1);
  platform::RunLoop::main()->runUntilIdle();
  CHECK(fired == 3);
}

TEST_CASE("Time conversions truncate toward zero") {
  // Conversions truncate toward zero: 1999 ms gives 1.0, -1999 ms gives -1.0, and -1500 µs gives
  // -1 ms.
  CHECK(KRVx_TimeMsToTimeInterval(1999) == 1.0);
  CHECK(KRVx_TimeMsToTimeInterval(-1999) == -1.0);
  CHECK(KRVx_TimeMsToTimeInterval(-1500) == -1.0);
  CHECK(KRVx_TimeMicrosToTimeMs(-1500) == -1);
  CHECK(KRVx_TimeMsToTimeMicros(-3) == -3000);
  // 0 is a valid time and -1 is not.
  CHECK(KRVx_IsValidTime(0));
  CHECK_FALSE(KRVx_IsValidTime(-1));
  CHECK(KRVNSDateFromTimeMs(1500).timeIntervalSince1970() == 1.5);
}

TEST_CASE("Process times are consistent with each other") {
  const double now = KRVWallAbsoluteTimeCurrent();
  const double boot = KRVWallAbsoluteTimeBoot();
  const double launch = KRVWallAbsoluteTimeAppLaunch();
  CHECK(boot > 0);
  CHECK(boot <= launch);
  CHECK(launch <= now + 1);  // the kernel counts start times in clock ticks
  CHECK(KRVRunAbsoluteTimeGetCurrent() > 0);
  // epsilon is relative, so the two readings may differ by 0.1 percent.
  CHECK(KRVCalendarAbsoluteTimeGetCurrent() == doctest::Approx(now).epsilon(0.001));
  // Spin a little so the thread has used some processor time.
  volatile uint64_t sink = 0;
  const uint64_t before = krvcore::system::GetThreadCPUTimeMicroseconds();
  while (krvcore::system::GetThreadCPUTimeMicroseconds() == before) sink = sink + 1;
  // The spin lasts until the thread's CPU clock moves, so the strict comparison holds.
  CHECK(krvcore::system::GetThreadCPUTimeMicroseconds() > before);
}

}  // namespace
