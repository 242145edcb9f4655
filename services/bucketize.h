#pragma once

#include <cstdint>
#include <span>

// Coarse steps for times and distances in usage reports.
inline constexpr int64_t kKRVx_BucketSecondsSteps[] = {1,    10,    60,     600,
                                                      3600, 86400, 604800, 2419200};
inline constexpr int64_t kKRVx_BucketMetersSteps[] = {1, 10, 100, 1000, 10000, 100000};

// The value cut down to a multiple of the step below the first step that reaches it (the first
// step itself when that is the first): 45 over the seconds steps gives 40. A value that no step
// reaches gives the last step; no steps give 0.
int64_t KRVx_Bucketize(double value, std::span<const int64_t> steps);

// Whole seconds (milliseconds / 1000, truncated) over the seconds steps.
int64_t KRVx_BucketInSecondsFromTimeMs(int64_t milliseconds);
// Metres over the metre steps.
int64_t KRVx_BucketInMetersFromDistance(double meters);

// Whether the start-up holdback experiment is on: the Boolean under
// "kQJDefaultKeyStartupOptimizationsHoldback" in the SDK's user defaults, false when absent.
bool KRVx_IsStartupTimeHoldbackExperimentRunning();
