#pragma once

// A small world for the tile maker's tests (included by tests only).

#include <memory>
#include <string>
#include <vector>

#include "tools/tile_maker/geodata.h"

namespace tile_maker {

// An island from 10°W to 10°E and 10°S to 10°N, two countries split at the given longitude (the
// prime meridian by default, a tile edge at every zoom), and one city in the east (with a GeoNames id).
inline std::shared_ptr<const Geodata> Island(int borderLongitude = 0) {
  TopoJSONTopology land = TopoJSONTopology::Parse(R"({"type":"Topology",
    "objects":{"land":{"type":"GeometryCollection","geometries":[
      {"type":"Polygon","arcs":[[0]]}]}},
    "arcs":[[[-10,-10],[10,-10],[10,10],[-10,10],[-10,-10]]]})");
  const std::string b = std::to_string(borderLongitude);
  TopoJSONTopology countries = TopoJSONTopology::Parse(R"({"type":"Topology",
    "objects":{"countries":{"type":"GeometryCollection","geometries":[
      {"type":"Polygon","arcs":[[0,1]]},{"type":"Polygon","arcs":[[2,-2]]}]}},
    "arcs":[[[)" + b + R"(,10],[-10,10],[-10,-10],[)" + b + R"(,-10]],[[)" + b + R"(,-10],[)" +
                                                    b + R"(,10]],
            [[)" + b + R"(,-10],[10,-10],[10,10],[)" + b + R"(,10]]]})");
  City city;
  city.id = 2'950'159;
  city.name = "Testville";
  city.population = 6'000'000;
  city.lng = 5;
  city.lat = 5;
  return std::make_shared<Geodata>(Geodata::Make(land, countries, {city}));
}

// The island with made-up indoor buildings.
inline std::shared_ptr<const Geodata> IslandWithBuildings(std::vector<IndoorBuilding> buildings) {
  auto data = std::make_shared<Geodata>(*Island());
  data->indoor_buildings = std::move(buildings);
  return data;
}

// A hall in Testville with a basement, a ground floor (the default) and a first floor.
inline IndoorBuilding TestHall() {
  IndoorBuilding hall;
  hall.id = "0x1234:0xabc0";
  hall.name = "Test Hall";
  hall.west = 5.0;
  hall.east = 5.002;
  hall.south = 5.0;
  hall.north = 5.0015;
  hall.levels = {{"0x1234:0xabc1", "Lower hall", "B1", -1000, 0xFF3050A0},
                 {"0x1234:0xabc2", "Main hall", "G", 0, 0xFFC08040},
                 {"0x1234:0xabc3", "Gallery", "1", 1500, 0xFF40A060}};
  hall.defaultLevelIndex = 1;
  return hall;
}

}  // namespace tile_maker
