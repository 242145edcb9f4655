#pragma once

#include <cmath>

// The map's rules for bringing angles into range, in degrees. Values already in range are
// returned untouched (NaN included, which no comparison puts out of range but fmod keeps NaN
// anyway), so that a value that needs no wrapping never picks up rounding from the remainders.

// Into [-180, 180): 180 becomes -180, 190 becomes -170.
inline double KRVWrapLongitude(double longitude) {
  if (-180 <= longitude && longitude < 180) return longitude;
  return std::fmod(std::fmod(longitude + 180, 360) + 360, 360) - 180;
}

// Into [0, 360): -10 becomes 350, 720 becomes 0. Adding zero turns a negative zero left by the
// remainders into a positive one.
inline double KRVWrapBearing(double bearing) {
  if (0 <= bearing && bearing < 360) return bearing;
  return std::fmod(std::fmod(bearing, 360) + 360, 360) + 0.0;
}
