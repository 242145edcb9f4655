#pragma once

#include <optional>
#include <string>
#include <vector>

// The demo's command line:
//   map_demo --server URL --out FILE [--lat D] [--lon D] [--zoom Z] [--bearing D] [--tilt D]
//            [--type normal|satellite|hybrid|terrain] [--size WxH] [--data DIR] [--window]
//            [--timeout S] [--panorama [--heading D] [--pitch D]]
// Defaults: western Europe (47 N, 5 E) at zoom 5, north up, no tilt, the normal map, 800 × 600
// points. --panorama shows the street-level panorama nearest to the coordinate instead of the
// map, looking along the heading (clockwise from north) and pitch (up from the horizon) in
// degrees; zoom, bearing, tilt and type then do not apply.
namespace map_demo {

struct DemoOptions {
  std::string server;
  std::string out;
  double latitude = 47;
  double longitude = 5;
  double zoom = 5;
  double bearing = 0;
  double tilt = 0;
  std::string type = "normal";
  int width = 800;
  int height = 600;
  std::string dataDirectory = "build/demo-data";
  bool window = false;
  double timeoutSeconds = 120;
  bool panorama = false;
  double heading = 0;
  double pitch = 0;
};

// The options, or nothing with a message in `error` for anything unknown, missing or out of
// range (latitude within ±85, longitude within ±180, zoom 0…21, tilt 0…90, heading within ±360,
// pitch within ±90, sizes 16…4096).
std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& arguments,
                                            std::string* error);

}  // namespace map_demo
