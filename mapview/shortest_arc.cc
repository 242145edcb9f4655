/*
 * Brings both ends of an angle animation into one turn, then lets one shared helper take a full
 * period off one end when the direct path is the longer way round. Degrees go through the bearing
 * and longitude wrappers; radians go through a local fmod wrap.
 */
#include "mapview/shortest_arc.h"

#include <cmath>

#include "mapview/camera_angles.h"

namespace {

// Into [0, period); the + 0 turns a negative zero into a positive one.
double WrapPeriod(double value, double period) {
  if (0 <= value && value < period) return value;
  // The inner fmod keeps the sign of value. For period 6, -1 becomes -1, then 5; -12 becomes -0,
  // then 6, which the outer fmod turns into 0.
  return std::fmod(std::fmod(value, period) + period, period) + 0.0;
}

void SetShortest(platform::BasicAnimation& animation, double from, double to, double period,
                 double halfPeriod) {
  // Ends exactly half a turn apart are left as they are, so 0 to 180 runs forward unchanged.
  if (std::fabs(to - from) > halfPeriod) {
    if (from > to) {
      from -= period;
    } else {
      to -= period;
    }
  }
  animation.setToValue(platform::Value(to));
  animation.setFromValue(platform::Value(from));
}

}  // namespace

void KRVSetBearingAnimationAnglesForAngles(platform::BasicAnimation& animation, double from,
                                           double to) {
  SetShortest(animation, KRVWrapBearing(from), KRVWrapBearing(to), 360, 180);
}

void KRVSetBearingRadiansAnimationAnglesForAngles(platform::BasicAnimation& animation,
                                                  double from, double to) {
  // Both constants go through float, so the radian ends wrap into [0, kPeriod) for that
  // single-precision period.
  constexpr double kPeriod = static_cast<double>(static_cast<float>(2 * M_PI));
  constexpr double kHalfPeriod = static_cast<double>(static_cast<float>(M_PI));
  SetShortest(animation, WrapPeriod(from, kPeriod), WrapPeriod(to, kPeriod), kPeriod,
              kHalfPeriod);
}

void KRVSetLongitudeAnimationAnglesForAngles(platform::BasicAnimation& animation, double from,
                                             double to) {
  SetShortest(animation, KRVWrapLongitude(from), KRVWrapLongitude(to), 360, 180);
}
