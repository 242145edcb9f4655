#pragma once

#include "platform/location/location_coordinate.h"

// The public coordinate: latitude then longitude, in degrees; the same value the location
// manager reports.
using KRVCoordinate = platform::LocationCoordinate2D;

// {DBL_MAX, DBL_MAX}. A coordinate with either field equal to DBL_MAX is invalid.
extern const KRVCoordinate kKRVCoordinateInvalid;

// Whether either field holds the invalid marker (NaN fields do not count as invalid).
bool KRVCoordinateIsInvalid(KRVCoordinate c);
