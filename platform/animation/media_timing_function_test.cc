/*
 * Covers the public behaviour: each named curve starts at 0, ends at 1, clamps fractions outside
 * [0, 1] and never decreases over 100 samples. evaluate must solve for x rather than use the
 * fraction as the parameter. Custom curves must reject bad points and compare by value.
 */
#include "platform/animation/media_timing_function.h"

#include <doctest/doctest.h>

#include <cmath>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

TEST_CASE("animation timing functions") {
  SUBCASE("named curves run from 0 to 1 and never go back") {
    for (const char* name :
         {kMediaTimingFunctionLinear, kMediaTimingFunctionEaseIn, kMediaTimingFunctionEaseOut,
          kMediaTimingFunctionEaseInEaseOut, kMediaTimingFunctionDefault}) {
      CAPTURE(name);
      auto f = MediaTimingFunction::named(name);
      CHECK(f->evaluate(0) == 0);
      CHECK(f->evaluate(1) == 1);
      CHECK(f->evaluate(-3) == 0);
      CHECK(f->evaluate(7) == 1);
      double previous = 0;
      for (int i = 1; i <= 100; ++i) {
        const double y = f->evaluate(i / 100.0);
        // The 1e-9 slack allows for the solver's tolerance while still catching a real step
        // backwards.
        CHECK(y >= previous - 1e-9);
        previous = y;
      }
    }
  }
  SUBCASE("the curve is solved for x, not sampled by the parameter") {
    // At parameter 0.5 the ease-in curve sits at x = 0.6575, y = 0.5.
    CHECK(MediaTimingFunction::named(kMediaTimingFunctionEaseIn)->evaluate(0.6575) ==
          doctest::Approx(0.5).epsilon(1e-6));
    // The linear curve's x and y share control points, so y equals x at every parameter.
    CHECK(MediaTimingFunction::named(kMediaTimingFunctionLinear)->evaluate(0.3) ==
          doctest::Approx(0.3));
    auto inOut = MediaTimingFunction::named(kMediaTimingFunctionEaseInEaseOut);
    // Ease-in-out's points (0.42, 0) and (0.58, 1) mirror each other through (0.5, 0.5), so
    // progress at x and at 1 − x sums to 1.
    for (double x : {0.1, 0.25, 0.4}) {
      CHECK(inOut->evaluate(x) + inOut->evaluate(1 - x) == doctest::Approx(1).epsilon(1e-6));
    }
    // Ease-in starts slowly and so lags at the midpoint; ease-out starts fast and leads there.
    CHECK(MediaTimingFunction::named(kMediaTimingFunctionEaseIn)->evaluate(0.5) < 0.5);
    CHECK(MediaTimingFunction::named(kMediaTimingFunctionEaseOut)->evaluate(0.5) > 0.5);
  }
  SUBCASE("custom curves are checked and compare by control points") {
    auto custom = MediaTimingFunction::withControlPoints(0.42, 0, 1, 1);
    CHECK(*custom == *MediaTimingFunction::named(kMediaTimingFunctionEaseIn));
    CHECK(AreEqualTimingFunctions(nullptr, nullptr));
    CHECK_FALSE(AreEqualTimingFunctions(custom, nullptr));
    // Accepted because y is unbounded: the −0.5 first point pulls early progress below zero.
    CHECK(MediaTimingFunction::withControlPoints(0.5, -0.5, 0.5, 1.5)->evaluate(0.1) < 0);
    // An x of 1.5 fails the range check, a NaN y fails the finiteness check even though y is
    // otherwise free, and an unknown name throws from named.
    CHECK_THROWS_AS(MediaTimingFunction::withControlPoints(1.5, 0, 0.5, 1), Exception);
    CHECK_THROWS_AS(MediaTimingFunction::withControlPoints(0.5, NAN, 0.5, 1), Exception);
    CHECK_THROWS_AS(MediaTimingFunction::named("bouncy"), Exception);
  }
}

}  // namespace
}  // namespace platform
