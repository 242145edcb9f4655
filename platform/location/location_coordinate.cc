/*
 * Checks the coordinate against inclusive latitude and longitude ranges; NaN fails every
 * comparison.
 */
#include "platform/location/location_coordinate.h"

namespace platform {

bool LocationCoordinate2DIsValid(const LocationCoordinate2D& c) {
  return c.latitude >= -90 && c.latitude <= 90 && c.longitude >= -180 && c.longitude <= 180;
}

}  // namespace platform
