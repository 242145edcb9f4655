/*
 * Parses TopoJSON text into arcs and named lists of geometries, throwing TopologyError on
 * malformed input. Parse turns the text into a JSON value and hands it to Reader. Reader reads the
 * optional transform, then all arcs, then every object, so that each arc reference can be checked
 * against arcs already read. Arc references are stitched into lines and rings of
 * longitude/latitude points. Each geometry records the arcs it used, and SharedBoundaries later
 * counts these to find arcs that lie between two geometries. Counters in Reader cap the numbers of
 * arcs, positions and geometries.
 */
#include "tools/tile_maker/topojson_topology.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace tile_maker {
namespace {

using nlohmann::json;

// The quantisation transform maps (x, y) to (x · scale[0] + translate[0], y · scale[1] +
// translate[1]).
struct Transform {
  double scale[2] = {1, 1};
  double translate[2] = {0, 0};
};

// Rejects non-numbers and also NaN and infinities, with a message that names what was being read.
double FiniteNumber(const json& value, const char* what) {
  if (!value.is_number()) throw TopologyError(std::string(what) + " is not a number");
  double number = value.get<double>();
  if (!std::isfinite(number)) throw TopologyError(std::string(what) + " is not finite");
  return number;
}

// Throws when the value is not an object or the key is absent, so callers always get a member that
// exists.
const json& Member(const json& object, const char* key) {
  if (!object.is_object()) throw TopologyError(std::string("expected an object around ") + key);
  auto found = object.find(key);
  if (found == object.end()) throw TopologyError(std::string("missing \"") + key + "\"");
  return *found;
}

const json& Array(const json& value, const char* what) {
  if (!value.is_array()) throw TopologyError(std::string(what) + " is not an array");
  return value;
}

class Reader {
 public:
  explicit Reader(const json& root) : root_(root) {}

  void Read(std::vector<std::vector<LngLat>>* arcs,
            std::map<std::string, std::vector<Geometry>>* objects) {
    // value() returns the default when type is missing, so a missing type fails the same way as a
    // wrong one.
    if (!root_.is_object() || root_.value("type", "") != "Topology") {
      throw TopologyError("not a TopoJSON topology");
    }
    if (auto t = root_.find("transform"); t != root_.end()) {
      // With a transform, arc positions are integer deltas and points are absolute values; both
      // are scaled.
      quantised_ = true;
      const json& scale = Array(Member(*t, "scale"), "transform scale");
      const json& translate = Array(Member(*t, "translate"), "transform translate");
      if (scale.size() != 2 || translate.size() != 2) throw TopologyError("bad transform");
      for (int i = 0; i < 2; ++i) {
        transform_.scale[i] = FiniteNumber(scale[i], "transform scale");
        transform_.translate[i] = FiniteNumber(translate[i], "transform translate");
      }
    }
    // Arcs come before objects because ArcNumber checks each reference against arcs_.size().
    ReadArcs(Array(Member(root_, "arcs"), "arcs"));
    const json& all = Member(root_, "objects");
    if (!all.is_object()) throw TopologyError("objects is not an object");
    for (auto it = all.begin(); it != all.end(); ++it) {
      std::vector<Geometry> geometries;
      // The geometries under a key are the flattened contents of its value, with nested
      // collections opened up.
      ReadGeometry(it.value(), &geometries, 0);
      (*objects)[it.key()] = std::move(geometries);
    }
    *arcs = std::move(arcs_);
  }

 private:
  void ReadArcs(const json& arcs) {
    if (arcs.size() > TopoJSONTopology::kMaxArcs) throw TopologyError("too many arcs");
    arcs_.reserve(arcs.size());
    for (const json& arc : arcs) {
      const json& positions = Array(arc, "arc");
      if (positions.size() < 2) throw TopologyError("an arc needs two positions");
      // positions_ counts across all arcs, so the cap limits the whole topology, not one arc.
      positions_ += positions.size();
      if (positions_ > TopoJSONTopology::kMaxPositions) throw TopologyError("too many positions");
      std::vector<LngLat> points;
      points.reserve(positions.size());
      // Quantised arcs are deltas of integers: sum them exactly before scaling.
      int64_t sum[2] = {0, 0};
      for (const json& position : positions) {
        const json& p = Array(position, "position");
        if (p.size() < 2) throw TopologyError("a position needs two numbers");
        if (quantised_) {
          for (int i = 0; i < 2; ++i) {
            if (!p[i].is_number_integer()) throw TopologyError("quantised position not integer");
            int64_t delta = p[i].get<int64_t>();
            // Each delta must lie within ±2^40. Deltas (3, 4) and then (1, -2) give the positions
            // (3, 4) and (4, 2) before scaling.
            if (delta < -(int64_t{1} << 40) || delta > (int64_t{1} << 40)) {
              throw TopologyError("quantised position out of range");
            }
            sum[i] += delta;
          }
          points.push_back(Scaled(static_cast<double>(sum[0]), static_cast<double>(sum[1])));
        } else {
          points.push_back({FiniteNumber(p[0], "position"), FiniteNumber(p[1], "position")});
        }
      }
      arcs_.push_back(std::move(points));
    }
  }

  // Example: with scale 0.5 and translate -180, x = 4 maps to -178.
  LngLat Scaled(double x, double y) const {
    return {x * transform_.scale[0] + transform_.translate[0],
            y * transform_.scale[1] + transform_.translate[1]};
  }

  // Points are not delta-coded: quantised coordinates are scaled as they stand and need not be
  // integers.
  LngLat PointPosition(const json& position) const {
    const json& p = Array(position, "point");
    if (p.size() < 2) throw TopologyError("a point needs two numbers");
    double x = FiniteNumber(p[0], "point");
    double y = FiniteNumber(p[1], "point");
    return quantised_ ? Scaled(x, y) : LngLat{x, y};
  }

  // One arc reference: i, or ~i for arc i reversed (never read as an unsigned index).
  size_t ArcNumber(const json& reference, bool* reversed) const {
    if (!reference.is_number_integer()) throw TopologyError("arc index is not an integer");
    int64_t index = reference.get<int64_t>();
    *reversed = index < 0;
    // ~i is -i - 1, so -1 names arc 0 reversed and -3 names arc 2. The flip is done on the signed
    // value before any unsigned conversion.
    int64_t number = index < 0 ? ~index : index;
    if (number >= static_cast<int64_t>(arcs_.size())) throw TopologyError("arc index out of range");
    return static_cast<size_t>(number);
  }

  // Arcs joined end to start; each arc after the first drops its first position, which is the
  // previous arc's last.
  std::vector<LngLat> Stitch(const json& references, Geometry* geometry) const {
    std::vector<LngLat> line;
    for (const json& reference : Array(references, "arc list")) {
      bool reversed = false;
      size_t number = ArcNumber(reference, &reversed);
      // Every reference is recorded, repeats included; SharedBoundaries counts geometries per arc,
      // not references.
      geometry->arcs_used.push_back(number);
      const std::vector<LngLat>& arc = arcs_[number];
      std::vector<LngLat> piece = arc;
      if (reversed) std::reverse(piece.begin(), piece.end());
      // Arcs [a, b, c] and [c, d] join to [a, b, c, d]. A reversed arc is flipped first, so its
      // last position becomes the shared start.
      line.insert(line.end(), piece.begin() + (line.empty() ? 0 : 1), piece.end());
    }
    return line;
  }

  Polygon Rings(const json& rings, Geometry* geometry) const {
    Polygon polygon;
    for (const json& ring : Array(rings, "polygon")) {
      std::vector<LngLat> points = Stitch(ring, geometry);
      // A ring needs at least four positions with the last equal to the first, so a closed
      // triangle is the smallest ring accepted.
      if (points.size() < 4 || !(points.front() == points.back())) {
        throw TopologyError("a ring must close and have four positions");
      }
      polygon.push_back(std::move(points));
    }
    return polygon;
  }

  void ReadGeometry(const json& value, std::vector<Geometry>* out, int depth) {
    // The top level has depth 0 and each collection adds one, so a geometry nested inside nine
    // collections is refused.
    if (depth > 8) throw TopologyError("geometry collections nested too deeply");
    if (!value.is_object()) throw TopologyError("a geometry is not an object");
    const json& typeValue = Member(value, "type");
    if (typeValue.is_null()) return;  // a null geometry holds nothing
    if (!typeValue.is_string()) throw TopologyError("geometry type is not a string");
    std::string type = typeValue.get<std::string>();
    if (type == "GeometryCollection") {
      for (const json& child : Array(Member(value, "geometries"), "geometries")) {
        ReadGeometry(child, out, depth + 1);
      }
      return;
    }
    // Only leaf geometries count toward the cap; collections and null geometries are not counted.
    if (++geometries_ > TopoJSONTopology::kMaxGeometries) {
      throw TopologyError("too many geometries");
    }
    Geometry geometry;
    geometry.type = type;
    if (auto id = value.find("id"); id != value.end()) {
      // Ids may be strings or integers and are kept as text; ids of any other type are ignored.
      if (id->is_string()) geometry.id = id->get<std::string>();
      else if (id->is_number_integer()) geometry.id = std::to_string(id->get<int64_t>());
    }
    if (auto properties = value.find("properties"); properties != value.end() &&
                                                    properties->is_object()) {
      for (auto it = properties->begin(); it != properties->end(); ++it) {
        // Only string-valued properties are kept; numbers, booleans and nested values are dropped.
        if (it.value().is_string()) geometry.properties[it.key()] = it.value().get<std::string>();
      }
    }
    if (type == "Polygon") {
      geometry.polygons.push_back(Rings(Member(value, "arcs"), &geometry));
    } else if (type == "MultiPolygon") {
      for (const json& polygon : Array(Member(value, "arcs"), "multipolygon")) {
        geometry.polygons.push_back(Rings(polygon, &geometry));
      }
    } else if (type == "LineString") {
      geometry.lines.push_back(Stitch(Member(value, "arcs"), &geometry));
    } else if (type == "MultiLineString") {
      for (const json& line : Array(Member(value, "arcs"), "multilinestring")) {
        geometry.lines.push_back(Stitch(line, &geometry));
      }
    } else if (type == "Point") {
      geometry.points.push_back(PointPosition(Member(value, "coordinates")));
    } else if (type == "MultiPoint") {
      for (const json& point : Array(Member(value, "coordinates"), "multipoint")) {
        geometry.points.push_back(PointPosition(point));
      }
    } else {
      throw TopologyError("unknown geometry type \"" + type + "\"");
    }
    out->push_back(std::move(geometry));
  }

  const json& root_;
  bool quantised_ = false;
  Transform transform_;
  size_t positions_ = 0;
  size_t geometries_ = 0;
  std::vector<std::vector<LngLat>> arcs_;
};

}  // namespace

TopoJSONTopology TopoJSONTopology::Parse(std::string_view text) {
  // With exceptions off, invalid JSON yields a discarded value instead of a throw, and that value
  // is turned here into TopologyError.
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) throw TopologyError("not JSON");
  TopoJSONTopology topology;
  Reader(root).Read(&topology.arcs_, &topology.objects_);
  return topology;
}

TopoJSONTopology TopoJSONTopology::ReadFile(const std::string& path) {
  // Binary mode hands the file's bytes to the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TopologyError("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

const std::vector<Geometry>& TopoJSONTopology::Object(const std::string& name) const {
  auto found = objects_.find(name);
  if (found == objects_.end()) throw TopologyError("no object \"" + name + "\"");
  return found->second;
}

std::vector<std::vector<LngLat>> TopoJSONTopology::SharedBoundaries(const std::string& name) const {
  // An arc used by two different geometries lies between them.
  std::map<size_t, std::set<size_t>> users;
  const std::vector<Geometry>& geometries = Object(name);
  for (size_t g = 0; g < geometries.size(); ++g) {
    // One set per arc, so a geometry that uses an arc twice counts once. If geometry 0 uses arcs 0
    // and 1 and geometry 1 uses 2 and ~1, only arc 1 is returned.
    for (size_t arc : geometries[g].arcs_used) users[arc].insert(g);
  }
  std::vector<std::vector<LngLat>> lines;
  for (const auto& [arc, geometryNumbers] : users) {
    // The ordered map returns boundaries by arc index, each in its stored direction.
    if (geometryNumbers.size() >= 2) lines.push_back(arcs_[arc]);
  }
  return lines;
}

}  // namespace tile_maker
