/*
 * Checks the Location value type on its own: coordinate validity, the defaults of a fix made from
 * a coordinate, great-circle distance and the recent-fix window. Fixed dates or a manual clock
 * keep the results independent of real time.
 */
#include "platform/location/location.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/time_source.h"

namespace platform {
namespace {

TEST_CASE("location coordinate validity") {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    LocationCoordinate2D c;
    bool valid;
  };
  // Bounds are inclusive: ±90 and ±180 are valid, a ten-thousandth of a degree beyond them is not,
  // and NaN in either field is invalid.
  const Case cases[] = {
      {{0, 0}, true},          {{90, 180}, true},
      {{-90, -180}, true},     {{90.0001, 0}, false},
      {{0, -180.0001}, false}, {{nan, 0}, false},
      {{0, nan}, false},       {kLocationCoordinate2DInvalid, false},
  };
  for (const auto& c : cases) {
    CAPTURE(c.c.latitude);
    CAPTURE(c.c.longitude);
    CHECK(LocationCoordinate2DIsValid(c.c) == c.valid);
  }
}

TEST_CASE("location made here and now carries the clock's time and unknown extras") {
  ManualTimeScope time(1'700'000'000.0, 10.0);
  // Takes its timestamp from the manual clock, which starts at the scope's first argument.
  const Location here(51.5, -0.12);
  CHECK(here.coordinate() == LocationCoordinate2D{51.5, -0.12});
  CHECK(here.timestamp() == Date(1'700'000'000.0));
  // The extras this short constructor cannot know come out as zero horizontal accuracy and
  // negative vertical accuracy, course and speed. Equality compares them too, so the otherwise
  // identical fix with a horizontal accuracy of 5 is unequal.
  CHECK(here.horizontalAccuracy() == 0);
  CHECK(here.verticalAccuracy() < 0);
  CHECK(here.course() < 0);
  CHECK(here.speed() < 0);
  CHECK(here == Location({51.5, -0.12}, 0, 0, -1, -1, -1, Date(1'700'000'000.0)));
  CHECK_FALSE(here == Location({51.5, -0.12}, 0, 5, -1, -1, -1, Date(1'700'000'000.0)));
}

TEST_CASE("location distance is the great-circle distance") {
  const Date t(0);
  auto at = [&](double lat, double lon) { return Location({lat, lon}, 0, 5, -1, -1, -1, t); };
  // One degree along a meridian is 1/360 of the mean circumference.
  const double degree = 2 * 3.14159265358979 * 6371008.8 / 360;
  CHECK(at(0, 0).distanceFromLocation(at(1, 0)) == doctest::Approx(degree));
  CHECK(at(0, 0).distanceFromLocation(at(0, 1)) == doctest::Approx(degree));
  // Across the antimeridian the short way round.
  CHECK(at(0, 179.5).distanceFromLocation(at(0, -179.5)) == doctest::Approx(degree));
  // A degree of longitude shrinks with the cosine of the latitude.
  CHECK(at(60, 0).distanceFromLocation(at(60, 1)) == doctest::Approx(degree / 2).epsilon(0.001));
  CHECK(at(10, 20).distanceFromLocation(at(10, 20)) == 0);
  // Pole to pole is half a circumference, 180 degrees.
  CHECK(at(-90, 0).distanceFromLocation(at(90, 0)) == doctest::Approx(degree * 180));
  // Symmetric.
  CHECK(at(48.85, 2.35).distanceFromLocation(at(51.5, -0.12)) ==
        doctest::Approx(at(51.5, -0.12).distanceFromLocation(at(48.85, 2.35))));
}

TEST_CASE("location fix is recent when at most 300 s old or in the future") {
  const Date now(1'700'000'000.0);
  struct Case {
    double age;  // seconds before now; negative: in the future
    bool recent;
  };
  // The 300 s edge is inclusive and half a second more is stale. A fix an hour in the future still
  // counts as recent.
  const Case cases[] = {{0, true},      {299, true},  {300, true},
                        {300.5, false}, {301, false}, {-3600, true}};
  for (const auto& c : cases) {
    CAPTURE(c.age);
    const Location fix({1, 2}, 0, 5, -1, -1, -1, now - c.age);
    CHECK(fix.isRecentFix(now) == c.recent);
  }
}

}  // namespace
}  // namespace platform
