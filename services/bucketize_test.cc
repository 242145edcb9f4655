/*
 * Checks the bucketing helpers against a table of values, each run through both the seconds steps
 * and the metre steps, plus the empty-steps and millisecond cases. It also checks that the
 * start-up holdback flag follows the Boolean stored in the shared user defaults.
 */
#include "services/bucketize.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

#include "base/user_defaults.h"
#include "platform/foundation/directories_test_support.h"

TEST_CASE("Values are bucketed to coarse steps") {
  struct Case {
    double value;
    int64_t seconds;
    int64_t meters;
  };
  // Each row traces the step rule. 700 seconds first meets 3600, so it is cut to a multiple of 600
  // and gives 600. 700 metres first meets 1000, so it is cut to a multiple of 100 and stays 700.
  // Negative values are cut toward zero, and infinity and NaN give the last step.
  const Case cases[] = {
      {0.5, 0, 0},
      {1, 1, 1},
      {7, 7, 7},
      {12.5, 10, 10},
      {45, 40, 40},
      {250, 240, 200},
      {700, 600, 700},
      {90'000, 86'400, 90'000},
      {1'000'000, 604'800, 100'000},
      {5'000'000, 2'419'200, 100'000},
      {-5.5, -5, -5},
      {-1e300, -9'000'000'000'000'000'000, -9'000'000'000'000'000'000},
      {std::numeric_limits<double>::infinity(), 2'419'200, 100'000},
      {std::nan(""), 2'419'200, 100'000},
  };
  for (const Case& c : cases) {
    CAPTURE(c.value);
    CHECK(KRVx_Bucketize(c.value, kKRVx_BucketSecondsSteps) == c.seconds);
    CHECK(KRVx_BucketInMetersFromDistance(c.value) == c.meters);
  }
  CHECK(KRVx_Bucketize(5, {}) == 0);
  // 59,999 ms truncates to 59 s. The first step reaching 59 is 60, so the value is cut to a
  // multiple of 10, giving 50.
  CHECK(KRVx_BucketInSecondsFromTimeMs(59'999) == 50);
  CHECK(KRVx_BucketInSecondsFromTimeMs(60'000) == 60);
  CHECK(KRVx_BucketInSecondsFromTimeMs(999) == 0);
}

TEST_CASE("The start-up holdback flag is read from the user defaults") {
  platform::testing::ScratchRoot root;
  auto defaults = KRVUserDefaults::sharedUserDefaults();
  // The key is removed first so the false case holds whatever an earlier run left behind; the last
  // line removes it again for later tests.
  defaults->removeObjectForKey("kQJDefaultKeyStartupOptimizationsHoldback");
  CHECK_FALSE(KRVx_IsStartupTimeHoldbackExperimentRunning());
  defaults->setBool("kQJDefaultKeyStartupOptimizationsHoldback", true);
  CHECK(KRVx_IsStartupTimeHoldbackExperimentRunning());
  defaults->removeObjectForKey("kQJDefaultKeyStartupOptimizationsHoldback");
}
