/*
 * Keeps the map's animation extras as values on the current transaction or on an animation. The
 * performance mode is stored under a single key. Curve numbers become named timing functions.
 */
#include "mapview/camera_animation_options.h"

#include <memory>

#include "platform/animation/drag_coefficient.h"
#include "platform/animation/media_timing_function.h"
#include "platform/animation/transaction.h"

namespace {

// Any other number yields null, which the two curve setters treat as "leave the timing function as
// it is".
std::shared_ptr<const platform::MediaTimingFunction> TimingForCurve(int curve) {
  switch (curve) {
    case 0:
      return platform::MediaTimingFunction::named(platform::kMediaTimingFunctionEaseInEaseOut);
    case 1:
      return platform::MediaTimingFunction::named(platform::kMediaTimingFunctionEaseIn);
    case 2:
      return platform::MediaTimingFunction::named(platform::kMediaTimingFunctionEaseOut);
    case 3:
      return platform::MediaTimingFunction::named(platform::kMediaTimingFunctionLinear);
    default:
      return nullptr;
  }
}

uint64_t ModeOf(const platform::Value& value) {
  // The mask is stored as a signed 64-bit integer and cast back to unsigned. Every bit pattern,
  // including one with the top bit set, survives the round trip.
  return static_cast<uint64_t>(value.intValue(0));
}

platform::Value ModeValue(uint64_t mode) {
  return platform::Value(static_cast<int64_t>(mode));
}

}  // namespace

uint64_t KRVTransactionPerformanceMode() {
  return ModeOf(platform::Transaction::valueForKey(kKRVVectorMapViewPerformanceModeKey));
}

void KRVTransactionSetPerformanceMode(uint64_t mode) {
  platform::Transaction::setValue(kKRVVectorMapViewPerformanceModeKey, ModeValue(mode));
}

uint64_t KRVAnimationPerformanceMode(const platform::Animation& animation) {
  return ModeOf(animation.valueForKey(kKRVVectorMapViewPerformanceModeKey));
}

void KRVAnimationSetPerformanceMode(platform::Animation& animation, uint64_t mode) {
  animation.setValue(kKRVVectorMapViewPerformanceModeKey, ModeValue(mode));
}

void KRVTransactionSetAnimationCurve(int curve) {
  // Sets the timing function only for the curves 0 to 3.
  if (auto timing = TimingForCurve(curve)) platform::Transaction::setAnimationTimingFunction(timing);
}

void KRVAnimationSetAnimationCurve(platform::Animation& animation, int curve) {
  if (auto timing = TimingForCurve(curve)) animation.setTimingFunction(std::move(timing));
}

// Forwarded unchanged from the platform, so the slow-animation factor is whatever the platform
// reports.
double KRVAnimationDragCoefficient() { return platform::AnimationDragCoefficient(); }
