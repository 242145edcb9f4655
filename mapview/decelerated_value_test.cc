/*
 * Runs KRVDeceleratedValue at 60 ticks a second until it stops, then checks its tick count, its
 * rest position and its bounds against the closed form.
 */
#include "mapview/decelerated_value.h"

#include <doctest/doctest.h>

#include <initializer_list>

namespace {

TEST_CASE("Decelerated value comes to rest at its run time") {
  struct Case {
    float initial, runTime, velocity, damping, min, max, rest;
  };
  // At rest the value has moved damping × v × T ÷ 2, inside its bounds.
  for (const Case& c : {Case{0, 0.75f, 1000, 0.9f, 0, 1600, 337.5f},
                        Case{0, 0.75f, 8000, 0.9f, 0, 1600, 1600},
                        Case{1, 0.7f, 3, 1, 0.05f, 4, 2.05f},
                        Case{1, 0.7f, -1, 1, 0.05f, 4, 0.65f},
                        Case{0.5f, 0.7f, -6.2831855f, 1, 0, 0, 0.5f - 2.1991150f}}) {
    // Worked rest values: 0.9 × 1000 × 0.75 ÷ 2 = 337.5; 8000 would reach 2700 and is held at
    // 1600; 1 + 3 × 0.7 ÷ 2 = 2.05; 1 − 0.35 = 0.65; with no bounds, 0.5 − 6.2831855 × 0.35.
    CAPTURE(c.velocity);
    KRVDeceleratedValue value(c.initial, c.runTime, c.velocity, c.damping, c.min, c.max);
    CHECK(value.value() == c.initial);
    CHECK(value.acceleration() == doctest::Approx(-c.velocity / c.runTime));
    int ticks = 0;
    while (value.tickWithDelta(1.0f / 60) && ticks < 1000) ++ticks;
    // A 0.75 s run takes about 45 ticks, within 5 %; the 1000 cap only ends a loop that would
    // never stop.
    CHECK(ticks == doctest::Approx(c.runTime * 60).epsilon(0.05));
    CHECK(value.totalTime() == c.runTime);
    CHECK(value.value() == doctest::Approx(c.rest));
    // Time past the run time moves it no further.
    CHECK_FALSE(value.tickWithDelta(1));
    CHECK(value.value() == doctest::Approx(c.rest));
  }

  SUBCASE("halfway it has covered three quarters of the way") {
    KRVDeceleratedValue value(0, 1, 100, 1, 0, 0);
    CHECK(value.tickWithDelta(0.5f));
    CHECK(value.value() == doctest::Approx(37.5));
  }
  SUBCASE("a value below its minimum is held at it") {
    KRVDeceleratedValue value(0.2f, 0.7f, -1, 1, 0.05f, 4);
    value.tickWithDelta(0.7f);
    // 0.2 − 0.35 would be −0.15, which is below the 0.05 minimum.
    CHECK(value.value() == doctest::Approx(0.05));
  }
}

}  // namespace
