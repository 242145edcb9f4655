#include "platform/foundation/time_source.h"

#include <doctest/doctest.h>

#include <limits>

#include "platform/foundation/exception.h"

namespace platform {

TEST_CASE("manual time stands still until set or advanced") {
  {
    ManualTimeScope time(1'000'000.0, 50.0);
    CHECK(TimeSource::isManual());
    CHECK(WallClockSeconds() == 1'000'000.0);
    CHECK(MediaTimeSeconds() == 50.0);
    CHECK(WallClockMillis() == 1'000'000'000);

    time.advanceMillis(250);
    CHECK(WallClockSeconds() == doctest::Approx(1'000'000.25));
    CHECK(MediaTimeSeconds() == doctest::Approx(50.25));

    // A user changing the clock moves the wall clock only; media time stays monotonic.
    TimeSource::setWallClockSeconds(10.0);
    CHECK(WallClockSeconds() == 10.0);
    CHECK(MediaTimeSeconds() == doctest::Approx(50.25));

    CHECK_THROWS_AS(time.advanceMillis(-1), Exception);
    CHECK_THROWS_AS(time.advanceSeconds(std::numeric_limits<double>::quiet_NaN()), Exception);
    CHECK(MediaTimeSeconds() == doctest::Approx(50.25));
  }
  // The scope hands the process back to the system clocks.
  CHECK_FALSE(TimeSource::isManual());
  CHECK(WallClockSeconds() > 1.5e9);
  CHECK_THROWS_AS(TimeSource::advanceMillis(1), Exception);
  CHECK_THROWS_AS(TimeSource::setWallClockSeconds(1), Exception);
}

TEST_CASE("time source tells listeners when manual time moves") {
  int calls = 0;
  auto id = TimeSource::addChangeListener([&] { ++calls; });
  {
    ManualTimeScope time;
    time.advanceMillis(16);
    time.advanceMillis(16);
  }
  TimeSource::removeChangeListener(id);
  CHECK(calls == 4);  // switch on, two advances, switch off
  TimeSource::useManualTime();
  TimeSource::useSystemTime();
  CHECK(calls == 4);
}

}  // namespace platform
