/*
 * Checks the velocity tracker and track interpolation against a manual clock, so each point's
 * stamp is set by advanceSeconds and not by real time.
 */
#include "mapview/velocity_tracker.h"

#include <doctest/doctest.h>

#include <cmath>

#include "platform/foundation/time_source.h"

namespace {

TEST_CASE("Velocity tracker measures the last track time of points") {
  platform::ManualTimeScope time(1'700'000'000.0, 500.0);
  KRVVelocityTracker tracker(0.1);
  CHECK(tracker.velocity().x == 0);
  tracker.addPoint({0, 0});
  CHECK(tracker.velocity().x == 0);  // one point has no velocity

  SUBCASE("points added in the same instant have no velocity") {
    // Both points carry the same stamp, so there is no time to divide by and the velocity stays
    // zero.
    tracker.addPoint({50, 0});
    CHECK(tracker.velocity().x == 0);
  }
  SUBCASE("the window's start is interpolated as old points fall out") {
    // 0 at t=0, 100 at t=0.1, 400 at t=0.15 (a speed-up).
    time.advanceSeconds(0.1);
    tracker.addPoint({100, 0});
    time.advanceSeconds(0.05);
    tracker.addPoint({400, 10});
    // At t=0.15 the window starts at t=0.05, halfway to the second point: 50.
    const platform::Point v = tracker.velocity();
    // (400 − 50) / 0.1 = 3500 points per second in x. In y the start is interpolated between 0 and
    // 0, so y runs 0 → 10, which is 100 per second.
    CHECK(v.x == doctest::Approx((400.0 - 50.0) / 0.1));
    CHECK(v.y == doctest::Approx((10.0 - 0.0) / 0.1));
  }
  SUBCASE("clear forgets every point") {
    time.advanceSeconds(0.05);
    tracker.addPoint({10, 0});
    tracker.clear();
    CHECK(tracker.velocity().x == 0);
  }
}

TEST_CASE("Gesture track interpolation") {
  const KRVGestureTrack a({0, 0}, 10.0);
  const KRVGestureTrack b({100, -40}, 10.5);
  // 10.25 is halfway between 10.0 and 10.5, giving (50, −20).
  const platform::Point mid = KRVGestureTrack::interpolatedPointBetweenTrack(a, b, 10.25);
  CHECK(mid.x == doctest::Approx(50));
  CHECK(mid.y == doctest::Approx(-20));

  SUBCASE("tracks sharing a timestamp give the newer point, not a division by zero") {
    const KRVGestureTrack same({7, 9}, 10.0);
    const platform::Point p = KRVGestureTrack::interpolatedPointBetweenTrack(a, same, 10.0);
    CHECK(p.x == 7);
    CHECK(p.y == 9);
    // b is stamped later than a yet passed as the older track: out of order, so the newer
    // argument's point (0, 0) comes back.
    const platform::Point back = KRVGestureTrack::interpolatedPointBetweenTrack(b, a, 10.2);
    CHECK(back.x == 0);
    CHECK(std::isfinite(back.y));
  }
  SUBCASE("a new track is stamped now") {
    platform::ManualTimeScope time(1'700'000'000.0, 500.0);
    const KRVGestureTrack now({1, 1});
    CHECK(now.timestamp == doctest::Approx(1'700'000'000.0 - 978307200.0));
  }
}

}  // namespace
