#include "tools/tile_maker/topojson_topology.h"

#include <doctest/doctest.h>

#include <cmath>

namespace tile_maker {
namespace {

// The example topology of the TopoJSON format's description, with the GeoJSON it stands for.
constexpr const char* kExample = R"({
  "type": "Topology",
  "transform": {"scale": [0.0005000500050005, 0.00010001000100010001], "translate": [100, 0]},
  "objects": {
    "example": {
      "type": "GeometryCollection",
      "geometries": [
        {"type": "Point", "properties": {"prop0": "value0"}, "coordinates": [4000, 5000]},
        {"type": "LineString", "properties": {"prop0": "value0", "prop1": 0}, "arcs": [0]},
        {"type": "Polygon", "properties": {"prop0": "value0", "prop1": {"this": "that"}},
         "arcs": [[-2]]}
      ]
    }
  },
  "arcs": [
    [[4000, 0], [1999, 9999], [2000, -9999], [2000, 9999]],
    [[0, 0], [0, 9999], [2000, 0], [0, -9999], [-2000, 0]]
  ]
})";

// Within the given distance in degrees.
void CheckNear(const std::vector<LngLat>& got, const std::vector<LngLat>& want,
               double tolerance = 1e-9) {
  REQUIRE(got.size() == want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    CHECK(std::abs(got[i].lng - want[i].lng) <= tolerance);
    CHECK(std::abs(got[i].lat - want[i].lat) <= tolerance);
  }
}

// The example's quantisation steps are 0.0005° and 0.0001°: its decoded values are the
// GeoJSON's within a step of the sums.
constexpr double kExampleStep = 0.0005 * 1.0001;

TEST_CASE("The format's example topology decodes to the coordinates it stands for") {
  TopoJSONTopology topology = TopoJSONTopology::Parse(kExample);
  const std::vector<Geometry>& geometries = topology.Object("example");
  REQUIRE(geometries.size() == 3);

  CHECK(geometries[0].type == "Point");
  CheckNear(geometries[0].points, {{102, 0.5}}, kExampleStep);
  CHECK(geometries[0].properties.at("prop0") == "value0");

  CheckNear(geometries[1].lines.at(0), {{102, 0}, {103, 1}, {104, 0}, {105, 1}}, kExampleStep);
  // prop1 is a number there: only string properties are kept.
  CHECK(geometries[1].properties.count("prop1") == 0);

  // ~1 is arc 1 reversed.
  REQUIRE(geometries[2].polygons.size() == 1);
  CheckNear(geometries[2].polygons[0].at(0), {{100, 0}, {101, 0}, {101, 1}, {100, 1}, {100, 0}},
            kExampleStep);
  CHECK(geometries[2].arcs_used == std::vector<size_t>{1});
}

TEST_CASE("Arcs join end to start and shared arcs are the boundaries between neighbours") {
  // Two unit squares side by side, unquantised; arc 1 is their common edge.
  TopoJSONTopology topology = TopoJSONTopology::Parse(R"({
    "type": "Topology",
    "objects": {"countries": {"type": "GeometryCollection", "geometries": [
      {"type": "Polygon", "id": "A", "arcs": [[0, 1]]},
      {"type": "Polygon", "id": 7, "arcs": [[2, -2]]}
    ]}},
    "arcs": [
      [[1, 1], [0, 1], [0, 0], [1, 0]],
      [[1, 0], [1, 1]],
      [[1, 0], [2, 0], [2, 1], [1, 1]]
    ]})");
  const auto& countries = topology.Object("countries");
  CheckNear(countries[0].polygons[0][0], {{1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}});
  CheckNear(countries[1].polygons[0][0], {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}});
  CHECK(countries[0].id == "A");
  CHECK(countries[1].id == "7");
  auto borders = topology.SharedBoundaries("countries");
  REQUIRE(borders.size() == 1);
  CheckNear(borders[0], {{1, 0}, {1, 1}});
}

TEST_CASE("Topologies that would read outside their arcs or break the format are refused") {
  const char* cases[] = {
      // an arc index past the arcs, and the reversed form of one
      R"({"type":"Topology","objects":{"o":{"type":"LineString","arcs":[1]}},
          "arcs":[[[0,0],[1,1]]]})",
      R"({"type":"Topology","objects":{"o":{"type":"LineString","arcs":[-2]}},
          "arcs":[[[0,0],[1,1]]]})",
      // a fractional index, a ring that does not close, a one-position arc
      R"({"type":"Topology","objects":{"o":{"type":"LineString","arcs":[0.5]}},
          "arcs":[[[0,0],[1,1]]]})",
      R"({"type":"Topology","objects":{"o":{"type":"Polygon","arcs":[[0]]}},
          "arcs":[[[0,0],[1,1],[2,0],[3,3]]]})",
      R"({"type":"Topology","objects":{},"arcs":[[[0,0]]]})",
      // quantised positions must be integers
      R"({"type":"Topology","transform":{"scale":[1,1],"translate":[0,0]},"objects":{},
          "arcs":[[[0,0],[0.5,1]]]})",
      // not a topology, not JSON, an unknown type
      R"({"type":"FeatureCollection","features":[]})",
      R"({"type":"Topology",)",
      R"({"type":"Topology","objects":{"o":{"type":"Circle"}},"arcs":[]})",
  };
  for (const char* text : cases) {
    CAPTURE(text);
    CHECK_THROWS_AS(TopoJSONTopology::Parse(text), TopologyError);
  }
}

}  // namespace
}  // namespace tile_maker
