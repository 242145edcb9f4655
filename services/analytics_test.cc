/*
 * Checks the bounds and some names of the counter-name table. Then checks that counters and timers
 * report through a recording logger while it lives and go silent once it is gone. The recording
 * logger turns each report into one line, so the test compares the whole sequence of reports at
 * once.
 */
#include "services/analytics.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "services/analytics_counter.h"
#include "services/skylog_counter_name.h"

namespace {

// Stands in for an analytics backend, which the SDK never has.
struct RecordingAnalytics : KRVAnalyticsLogger {
  void logCounterIncrement(const std::optional<std::string>& name, int64_t bucket, int64_t amount,
                           const std::optional<platform::Value>&) override {
    // A missing counter name prints as "(nil)", which is how counter 600 shows up in the expected
    // lines.
    lines.push_back(name.value_or("(nil)") + " +" + std::to_string(amount) + " in " +
                    std::to_string(bucket));
  }
  void logElapsedTime(int64_t ms, const std::optional<std::string>& name,
                      const std::optional<platform::Value>&) override {
    lines.push_back(name.value_or("(nil)") + " took " + std::to_string(ms));
  }
  std::vector<std::string> lines;
};

}  // namespace

TEST_CASE("The counter table names the SDK's counters") {
  CHECK(KRVSkylogCounterName(94) == "FrameTime");
  CHECK(KRVSkylogCounterName(437) == "KerblineFrameTime");
  CHECK(KRVSkylogCounterName(439) == "KerblinePrepareFailureCount");
  CHECK(KRVSkylogCounterName(440) == "KerblinePrepareTime");
  CHECK(KRVSkylogCounterName(481) == "TilePrepTime");
  CHECK(KRVSkylogCounterName(517) == "TileUnpackTime");
  // The table covers 0 through 559: both ends have names, while 560 and -1 have none.
  CHECK(KRVSkylogCounterName(0).has_value());
  CHECK(KRVSkylogCounterName(559).has_value());
  CHECK_FALSE(KRVSkylogCounterName(560).has_value());
  CHECK_FALSE(KRVSkylogCounterName(-1).has_value());
}

TEST_CASE("Counters and timers report to their logger while it lives") {
  platform::ManualTimeScope time(1000.0, 10.0);
  auto logger = std::make_shared<RecordingAnalytics>();

  KRVAnalyticsCounter counter(439, logger);
  counter.increment();
  counter.incrementBucket(3);
  counter.incrementAmount(5);
  counter.incrementBucket(2, 7);
  // 600 is past the end of the table, so this counter has no name but still reports.
  KRVAnalyticsCounter unnamed(600, logger);
  unnamed.increment();

  KRVAnalytics analytics(logger);
  KRVAnalyticsTimer& frame = analytics.frameTimer();
  CHECK_FALSE(frame.isTimerRunning());
  frame.start();
  CHECK(frame.isTimerRunning());
  CHECK(frame.elapsedTime() == 0);
  time.advanceMillis(16.9);
  // The manual clock moved 16.9 ms, and elapsedTime truncates that to 16, which is also the value
  // logged below.
  CHECK(frame.elapsedTime() == 16);
  frame.stopAndLogTime();
  CHECK_FALSE(frame.isTimerRunning());

  // The copy is taken before start, and starting the original does not start the copy, as the next
  // check shows.
  auto copy = analytics.tileUnpackTimer().copy();
  analytics.tileUnpackTimer().start();
  CHECK_FALSE(copy->isTimerRunning());
  CHECK(copy->counterName() == "TileUnpackTime");
  // Cancelling stops the timer without reporting, so no tile-unpack line appears in the expected
  // lines.
  analytics.tileUnpackTimer().cancel();
  CHECK_FALSE(analytics.tileUnpackTimer().isTimerRunning());
  CHECK(analytics.tilePrepTimer().counterName() == "TilePrepTime");

  CHECK(logger->lines == std::vector<std::string>{
                             "KerblinePrepareFailureCount +1 in 0",
                             "KerblinePrepareFailureCount +1 in 3",
                             "KerblinePrepareFailureCount +5 in 0",
                             "KerblinePrepareFailureCount +7 in 2",
                             "(nil) +1 in 0",
                             "FrameTime took 16",
                         });

  // Weakly held: once the logger is gone, reports go nowhere, as with the SDK's nil logger.
  logger.reset();
  // These calls run with no logger alive; they must neither report nor fail, and the copy still
  // stops.
  counter.increment();
  copy->start();
  copy->stopAndLogTime();
  CHECK_FALSE(copy->isTimerRunning());
  KRVAnalytics nilLogged(nullptr);
  nilLogged.frameTimer().start();
  nilLogged.frameTimer().stopAndLogTime();
}
