#pragma once

#include "platform/animation/animation.h"

// Rewrite a basic animation's from and to values so that it turns the shorter way around the
// circle: a bearing from 350 to 10 degrees runs from -10 to 10, a longitude from 170 to -170 runs
// from -190 to -170. Both ends are first brought into range; when they lie more than half a turn
// apart, a full turn is taken off the larger one. The to value is written before the from value.

// Degrees, period 360.
void KRVSetBearingAnimationAnglesForAngles(platform::BasicAnimation& animation, double from,
                                           double to);
// Radians, with the period and half period of single-precision 2π and π.
void KRVSetBearingRadiansAnimationAnglesForAngles(platform::BasicAnimation& animation,
                                                  double from, double to);
// Degrees of longitude in [-180, 180).
void KRVSetLongitudeAnimationAnglesForAngles(platform::BasicAnimation& animation, double from,
                                             double to);
