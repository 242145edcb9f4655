/*
 * Turns the demo's argument list into a DemoOptions, starting from the defaults in the header.
 * Scanning runs left to right: --window and --panorama are flags, and every other name takes the
 * next argument as its value. Numeric options are matched against a table of inclusive ranges and
 * parsed by ParseNumber. String options are stored as given, --type is checked against four names,
 * and --size is read as WIDTHxHEIGHT. A repeated option keeps its last value, and --server and
 * --out are required only once the whole list has been read.
 */
#include "examples/map_demo/demo_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace map_demo {
namespace {

// Accepts only text that strtod consumes entirely: "5x" stops at the x and fails. strtod also
// accepts "nan" and "inf", so the isfinite test refuses those. Both bounds are inclusive, and on
// failure `out` keeps its old value.
bool ParseNumber(const std::string& text, double min, double max, double* out) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
  if (value < min || value > max) return false;
  *out = value;
  return true;
}

}  // namespace

std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& arguments,
                                            std::string* error) {
  DemoOptions options;
  auto fail = [&](const std::string& message) {
    *error = message;
    return std::nullopt;
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--window" || name == "--panorama") {
      (name == "--window" ? options.window : options.panorama) = true;
      continue;
    }
    // Checked before the value is taken, so {"--server", "s", "--out"} fails here. An unknown name
    // given last is also reported as needing a value rather than as unknown.
    if (i + 1 >= arguments.size()) return fail(name + " needs a value");
    const std::string& value = arguments[++i];
    struct Range {
      const char* name;
      double* field;
      double min, max;
    };
    // Each field points into `options`, so a successful ParseNumber writes the option in place.
    const Range ranges[] = {{"--lat", &options.latitude, -85, 85},
                            {"--lon", &options.longitude, -180, 180},
                            {"--zoom", &options.zoom, 0, 21},
                            {"--bearing", &options.bearing, -360, 360},
                            {"--tilt", &options.tilt, 0, 90},
                            {"--timeout", &options.timeoutSeconds, 1, 3600},
                            {"--heading", &options.heading, -360, 360},
                            {"--pitch", &options.pitch, -90, 90}};
    bool matched = false;
    for (const Range& range : ranges) {
      if (name != range.name) continue;
      matched = true;
      if (!ParseNumber(value, range.min, range.max, range.field)) {
        return fail(name + " must be a number from " + std::to_string(range.min) + " to " +
                    std::to_string(range.max));
      }
    }
    // A name from the table never reaches the string options below.
    if (matched) continue;
    if (name == "--server") {
      options.server = value;
    } else if (name == "--out") {
      options.out = value;
    } else if (name == "--data") {
      options.dataDirectory = value;
    } else if (name == "--type") {
      if (value != "normal" && value != "satellite" && value != "hybrid" && value != "terrain") {
        return fail("--type is one of normal, satellite, hybrid, terrain");
      }
      options.type = value;
    } else if (name == "--size") {
      int w = 0, h = 0;
      char rest = 0;
      // A return of 2 means nothing follows the height: "640x480x2" fills `rest` and returns 3.
      // "10x10" parses but is below 16.
      if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w < 16 || h < 16 ||
          w > 4096 || h > 4096) {
        return fail("--size is WIDTHxHEIGHT, each from 16 to 4096");
      }
      options.width = w;
      options.height = h;
    } else {
      return fail("unknown option " + name);
    }
  }
  // Checked only after the loop, so these two may appear anywhere in the list.
  if (options.server.empty()) return fail("--server is required");
  if (options.out.empty()) return fail("--out is required");
  return options;
}

}  // namespace map_demo
