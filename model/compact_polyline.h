#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/coordinate.h"
#include "model/point_2d.h"

namespace krvcore::model {

// The compact polyline form of the wire messages: per vertex the latitude and longitude
// difference from the vertex before (vertex -1 at 0, 0), in 10^-7 degrees. The message classes
// pass their two arrays through these functions.
struct CompactPolylineArrays {
  std::vector<int32_t> latitudeE7DiffArray;
  std::vector<int32_t> longitudeE7DiffArray;
};

// The coordinates of the arrays, longitudes folded into (-180, 180]; nullopt when the latitude
// array is empty or the two differ in length.
std::optional<std::vector<KRVCoordinate>> DecodeCompactPolyline(
    const std::vector<int32_t>& latitudeE7Diffs, const std::vector<int32_t>& longitudeE7Diffs);

// The arrays for world points at 10^-5 degrees (written in 10^-7 units); a vertex equal at that
// precision to the one examined before it is skipped. nullopt for no points.
std::optional<CompactPolylineArrays> EncodeCompactPolyline(const std::vector<Point2D>& points);

}  // namespace krvcore::model
