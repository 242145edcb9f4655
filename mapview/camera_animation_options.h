#pragma once

#include <cstdint>

#include "platform/animation/animation.h"

// What the map's animations carry beside their values: the performance mode (a bit mask the map
// view switches on while the animation runs: 1 labels, 2 roads, 4 only the required base tiles),
// the timing curve of a view animation, and the slow-animation factor.

inline constexpr const char kKRVVectorMapViewPerformanceModeKey[] =
    "com.orvane.KRVVectorMapViewPerformanceModeKey";

// The performance mode of the current transaction (0 when none was set) and of an animation.
uint64_t KRVTransactionPerformanceMode();
void KRVTransactionSetPerformanceMode(uint64_t mode);
uint64_t KRVAnimationPerformanceMode(const platform::Animation& animation);
void KRVAnimationSetPerformanceMode(platform::Animation& animation, uint64_t mode);

// View animation curves: 0 ease in and out, 1 ease in, 2 ease out, 3 linear. Another value
// leaves the pacing as it is.
void KRVTransactionSetAnimationCurve(int curve);
void KRVAnimationSetAnimationCurve(platform::Animation& animation, int curve);

// The factor that stretches every implicit camera animation. There is no system setting behind
// it on this platform: the platform's constant 1, which tests may change.
double KRVAnimationDragCoefficient();
