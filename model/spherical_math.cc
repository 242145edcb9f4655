/*
 * Great-circle helpers on a sphere of radius one, with angles in radians, plus a round-up to a
 * power of two.
 */
#include "model/spherical_math.h"

#include <cmath>

namespace krvcore::math {

namespace {

double Hav(double x) {
  const double s = std::sin(x * 0.5);
  return s * s;
}

}  // namespace

// Returns the haversine term h, not a distance; the central angle is 2 asin(sqrt(h)), which
// DistanceUnitRadius computes directly.
double HaversineDistance(double lat1, double lat2, double dLng) {
  return Hav(lat1 - lat2) + Hav(dLng) * std::cos(lat1) * std::cos(lat2);
}

double DistanceUnitRadius(double lat1, double lng1, double lat2, double lng2) {
  return 2 * std::asin(
                 std::sqrt(Hav(lat1 - lat2) + std::cos(lat1) * std::cos(lat2) * Hav(lng1 - lng2)));
}

double InitialBearing(double lat1, double lng1, double lat2, double lng2) {
  const double dLng = lng2 - lng1;
  const double halfSin = std::sin(dLng * 0.5);
  // An algebraically equal, better-conditioned form of
  // cos(lat1) sin(lat2) - sin(lat1) cos(lat2) cos(dLng).
  const double x = std::sin(lat2 - lat1) + 2 * std::sin(lat1) * std::cos(lat2) * halfSin * halfSin;
  // Bearing measured from north towards east, in (-pi, pi].
  return std::atan2(std::sin(dLng) * std::cos(lat2), x);
}

uint32_t RoundUpToPowerOfTwo(uint32_t v) {
  if (v == 0) return 1;
  // Subtracting first keeps powers of two fixed: 8 becomes 7, smears to 7 and returns 8, while 9
  // becomes 8, smears to 15 and returns 16.
  v -= 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

}  // namespace krvcore::math
