#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Reads a TopoJSON topology (the Natural Earth land and countries of the demo's geodata) into
// plain longitude/latitude geometry.
//
// Arcs of a quantised topology (one with a "transform") are delta-encoded integer positions;
// they are summed in 64 bits, then scaled and translated into degrees. Geometries name arcs by
// index; a negative index ~i is arc i reversed. Every count, index and position is checked
// before use: a topology past the limits below, or naming an arc it does not have, is refused
// with TopologyError and nothing of it is kept.
namespace tile_maker {

struct LngLat {
  double lng = 0;
  double lat = 0;
  bool operator==(const LngLat&) const = default;
};

using Ring = std::vector<LngLat>;
using Polygon = std::vector<Ring>;  // outer ring first, then holes

// One geometry of an object: its polygons (Polygon and MultiPolygon), its lines (LineString and
// MultiLineString) or its points (Point and MultiPoint), with the arcs the polygons and lines
// were made of, so that shared boundaries can be found.
struct Geometry {
  std::string type;
  std::optional<std::string> id;
  std::map<std::string, std::string> properties;  // string-valued properties only
  std::vector<Polygon> polygons;
  std::vector<std::vector<LngLat>> lines;
  std::vector<LngLat> points;
  std::vector<size_t> arcs_used;  // arc numbers, without direction
};

class TopologyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TopoJSONTopology {
 public:
  // Bounds on what one topology may make us allocate.
  static constexpr size_t kMaxArcs = 1 << 20;
  static constexpr size_t kMaxPositions = 1 << 24;
  static constexpr size_t kMaxGeometries = 1 << 20;

  // Throws TopologyError for anything that is not a valid topology within the bounds.
  static TopoJSONTopology Parse(std::string_view json);
  static TopoJSONTopology ReadFile(const std::string& path);

  // The geometries of a named object (a GeometryCollection or a single geometry); throws
  // TopologyError when the object is missing.
  const std::vector<Geometry>& Object(const std::string& name) const;
  const std::vector<std::vector<LngLat>>& arcs() const { return arcs_; }

  // The arcs that two different geometries of the object share, as lines: the boundaries
  // between neighbours (for countries, the land borders). Each shared arc appears once.
  std::vector<std::vector<LngLat>> SharedBoundaries(const std::string& name) const;

 private:
  std::vector<std::vector<LngLat>> arcs_;
  std::map<std::string, std::vector<Geometry>> objects_;
};

}  // namespace tile_maker
