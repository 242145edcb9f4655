#include "services/bucketize.h"

#include <cmath>

#include "base/user_defaults.h"

int64_t KRVx_Bucketize(double value, std::span<const int64_t> steps) {
  if (steps.empty()) return 0;
  // A negative value is cut at the first step; the clamp keeps the result within 64 bits.
  constexpr double kLowest = -9.0e18;
  if (value < kLowest) value = kLowest;
  int64_t previous = steps.front();
  for (int64_t step : steps) {
    // For a value that is not negative the quotient stays below step / previous.
    if (static_cast<double>(step) >= value) {
      if (previous == 0) return 0;
      return static_cast<int64_t>(std::trunc(value / static_cast<double>(previous))) * previous;
    }
    previous = step;
  }
  return steps.back();
}

int64_t KRVx_BucketInSecondsFromTimeMs(int64_t milliseconds) {
  return KRVx_Bucketize(static_cast<double>(milliseconds / 1000), kKRVx_BucketSecondsSteps);
}

int64_t KRVx_BucketInMetersFromDistance(double meters) {
  return KRVx_Bucketize(meters, kKRVx_BucketMetersSteps);
}

bool KRVx_IsStartupTimeHoldbackExperimentRunning() {
  return KRVUserDefaults::sharedUserDefaults()->boolForKey(
      "kQJDefaultKeyStartupOptimizationsHoldback");
}
