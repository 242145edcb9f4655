#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/coordinate.h"
#include "model/point_2d.h"

namespace krvsdk {

// Geodesic segments are densified until no step is longer than this many metres.
inline constexpr double kGeodesicTolerance = 100;

// World points of the coordinates: with geodesic set, every segment (and, when closed, the one
// from the last vertex back to the first, without repeating the first) is densified along its
// great circle. The points are unwrapped across the antimeridian, so a line continues past
// +-2^29 instead of jumping across the world. spanCounts, when given, counts consecutive input
// segments per span and is rewritten into counts of output segments.
std::vector<krvcore::model::Point2D> CoordsToPoints(const std::vector<KRVCoordinate>& coords,
                                                    bool geodesic, bool closed,
                                                    std::vector<int32_t>* spanCounts = nullptr);

// The elements of an array in order: numbers as doubles, or the objects as they are.
template <class T, class Source>
std::vector<T> ToVector(const std::vector<Source>& array) {
  return std::vector<T>(array.begin(), array.end());
}

}  // namespace krvsdk
