#pragma once

// Independent spherical and Web-Mercator formulas for the overlay tests (included by tests
// only): what the library computes is checked against these, not against itself.

#include <cmath>

#include "model/coordinate.h"
#include "model/point_2d.h"

namespace overlay_testing {

inline constexpr double kRadiansPerDegree = M_PI / 180;
inline constexpr double kEarthRadius = 6371009;

// The coordinate of a world point, by the inverse Mercator formulas (2^30 units a world).
inline KRVCoordinate FromWorld(krvcore::model::Point2D p) {
  const double world = 1 << 30;
  return {std::atan(std::sinh(p.y / world * 2 * M_PI)) / kRadiansPerDegree, p.x / world * 360};
}

// Great-circle distance in metres by the haversine formula.
inline double Haversine(KRVCoordinate a, KRVCoordinate b) {
  const double dLat = (b.latitude - a.latitude) * kRadiansPerDegree;
  const double dLng = (b.longitude - a.longitude) * kRadiansPerDegree;
  const double h = std::pow(std::sin(dLat / 2), 2) + std::cos(a.latitude * kRadiansPerDegree) *
                                                         std::cos(b.latitude * kRadiansPerDegree) *
                                                         std::pow(std::sin(dLng / 2), 2);
  return 2 * kEarthRadius * std::asin(std::sqrt(h));
}

}  // namespace overlay_testing
