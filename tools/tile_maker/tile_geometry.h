#pragma once

#include <cstdint>
#include <vector>

#include "tools/tile_maker/topojson_topology.h"

// Geometry in one tile's local frame: x east and y south from the tile's north-west corner, in
// units of 1/4,096 of the tile edge (the tiles' finest vertex resolution), as doubles until they
// are written.
namespace tile_maker {

inline constexpr double kTileExtent = 4096;

struct LocalPoint {
  double x = 0;
  double y = 0;
  bool operator==(const LocalPoint&) const = default;
};

// A ring clipped to a rectangle, with for each edge (i, i + 1 mod n) whether it runs along the
// rectangle's boundary (such edges are cut lines, not coast, and are never stroked).
struct ClippedRing {
  std::vector<LocalPoint> points;
  std::vector<bool> on_boundary;
};

struct TileFrame {
  int zoom = 0;
  int x = 0;
  int y = 0;

  // Web Mercator: longitude and latitude (clamped to ±85.05112878°) into this tile's frame.
  LocalPoint Project(const LngLat& position) const;
  // The longitude/latitude box the tile covers, widened by margin tile edges on every side.
  void Bounds(double margin, double* west, double* south, double* east, double* north) const;
};

// Sutherland-Hodgman against [min, max]² of the local frame. The closing point of the input is
// optional; the output repeats no point and is empty when fewer than three points remain.
ClippedRing ClipRing(const std::vector<LocalPoint>& ring, double min, double max);

// The pieces of a polyline inside [min, max]², each of at least two points.
std::vector<std::vector<LocalPoint>> ClipLine(const std::vector<LocalPoint>& line, double min,
                                              double max);

// Douglas-Peucker with the given tolerance; the first and last point always stay. A closed ring
// (first == last) keeps its closing point.
std::vector<LocalPoint> Simplify(const std::vector<LocalPoint>& line, double tolerance);

// Twice the signed area (positive: counter-clockwise in a y-up frame).
double SignedArea2(const std::vector<LocalPoint>& ring);

}  // namespace tile_maker
