#pragma once

#include <optional>
#include <string>
#include <vector>

// The demo's command line:
//   map_demo --server URL --out FILE [--lat D] [--lon D] [--zoom Z] [--bearing D] [--tilt D]
//            [--type normal|satellite|hybrid|terrain] [--size WxH] [--data DIR] [--window]
//            [--timeout S]
// Defaults: western Europe (47 N, 5 E) at zoom 5, north up, no tilt, the normal map, 800 × 600
// points.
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
};

// The options, or nothing with a message in `error` for anything unknown, missing or out of
// range (latitude within ±85, longitude within ±180, zoom 0…21, tilt 0…90, sizes 16…4096).
std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& arguments,
                                            std::string* error);

}  // namespace map_demo
