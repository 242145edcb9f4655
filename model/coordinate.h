#pragma once

// The public coordinate: latitude then longitude, in degrees.
struct KRVCoordinate {
  double latitude = 0;
  double longitude = 0;
};

// {DBL_MAX, DBL_MAX}. A coordinate with either field equal to DBL_MAX is invalid.
extern const KRVCoordinate kKRVCoordinateInvalid;

// Whether either field holds the invalid marker (NaN fields do not count as invalid).
bool KRVCoordinateIsInvalid(KRVCoordinate c);
