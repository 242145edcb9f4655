/*
 * Builds position fixes and measures the great-circle distance between them with the haversine
 * formula on a sphere of the mean earth radius.
 */
#include "platform/location/location.h"

#include <algorithm>
#include <numbers>

namespace platform {
namespace {

constexpr double kMeanEarthRadiusMeters = 6371008.8;

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

Location::Location(double latitude, double longitude)
    : coordinate_{latitude, longitude}, timestamp_(Date::now()) {}

Location::Location(LocationCoordinate2D coordinate, double altitude, double horizontalAccuracy,
                   double verticalAccuracy, double course, double speed, Date timestamp)
    : coordinate_(coordinate),
      altitude_(altitude),
      horizontalAccuracy_(horizontalAccuracy),
      verticalAccuracy_(verticalAccuracy),
      course_(course),
      speed_(speed),
      timestamp_(timestamp) {}

double Location::distanceFromLocation(const Location& other) const {
  // Haversine: well conditioned for the short distances filters compare.
  const double lat1 = Radians(coordinate_.latitude);
  const double lat2 = Radians(other.coordinate_.latitude);
  const double dLat = lat2 - lat1;
  // The longitude difference needs no wrapping: sin² of its half is the same for 350 and -10
  // degrees.
  const double dLon = Radians(other.coordinate_.longitude - coordinate_.longitude);
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Clamping keeps rounding from pushing h past 1, where asin gives NaN; one degree of longitude
  // on the equator gives h ≈ 7.6e-5 and about 111 km.
  return 2 * kMeanEarthRadiusMeters * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

}  // namespace platform
