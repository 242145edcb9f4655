#pragma once

#include <cstdint>

// Scalar spherical formulas on which the geodesic and coordinate functions are built. All angles
// are radians and all results doubles.
namespace krvcore::math {

// The haversine of the central angle between two points (not the angle itself).
double HaversineDistance(double lat1, double lat2, double dLng);

// The central angle between two points: the distance on a sphere of radius 1.
double DistanceUnitRadius(double lat1, double lng1, double lat2, double lng2);

// The initial bearing from point 1 to point 2 in (-pi, pi], 0 north and pi / 2 east.
double InitialBearing(double lat1, double lng1, double lat2, double lng2);

// The smallest power of two at least v; 0 gives 1 and values above 2^31 wrap to 0.
uint32_t RoundUpToPowerOfTwo(uint32_t v);

}  // namespace krvcore::math
