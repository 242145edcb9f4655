/*
 * Checks the velocity tracker against hand-worked cases and guards interpolation against equal
 * timestamps, using a one-second window for the table cases.
 */
#include "platform/ui/gesture_velocity_tracker.h"

#include <doctest/doctest.h>

#include <cmath>
#include <vector>

namespace platform {
namespace {

TEST_CASE("gesture velocity tracker measures timed samples") {
  struct Case {
    const char* name;
    std::vector<GestureTrack> samples;
    double now;
    Point expected;
  };
  // "steady" moves (10, -20) in 0.1 s, which is (100, -200) per second. Samples at the same
  // instant give zero velocity rather than a division by zero.
  const Case cases[] = {
      {"steady", {{0.0, {0, 0}}, {0.05, {5, -10}}, {0.1, {10, -20}}}, 0.1, {100, -200}},
      {"one sample", {{0.0, {3, 3}}}, 0.0, {0, 0}},
      {"same instant", {{0.2, {0, 0}}, {0.2, {50, 50}}}, 0.2, {0, 0}},
      // The window starts at 0.5: (0, 0)–(100, 0) is interpolated to 50 there.
      {"pruned and interpolated", {{0.0, {0, 0}}, {1.0, {100, 0}}}, 1.5, {100, 0}},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    GestureVelocityTracker tracker(1.0);
    for (const auto& s : c.samples) tracker.addPoint(s.point, s.timestamp);
    const Point v = tracker.velocity(c.now);
    CHECK(v.x == doctest::Approx(c.expected.x));
    CHECK(v.y == doctest::Approx(c.expected.y));
  }
}

TEST_CASE("gesture track interpolation never divides by a zero interval") {
  const GestureTrack a{1.0, {0, 0}};
  const GestureTrack b{1.0, {10, 20}};
  const Point p = GestureTrack::interpolatedPoint(a, b, 0.5);
  CHECK(p == Point{10, 20});
  const Point mid = GestureTrack::interpolatedPoint(a, {2.0, {10, 20}}, 1.5);
  CHECK(mid.x == doctest::Approx(5));
  CHECK(mid.y == doctest::Approx(10));
  // Tracks sharing a timestamp at the pruning edge keep the velocity finite.
  GestureVelocityTracker tracker(0.5);
  tracker.addPoint({0, 0}, 1.0);
  tracker.addPoint({10, 0}, 1.0);
  tracker.addPoint({20, 0}, 1.6);
  // The window starts at 1.1. Both samples at 1.0 are pruned, and the interpolated start lies on
  // the line from (10, 0) at 1.0 to (20, 0) at 1.6.
  const Point v = tracker.velocity(1.6);
  CHECK(std::isfinite(v.x));
  CHECK(std::isfinite(v.y));
}

}  // namespace
}  // namespace platform
