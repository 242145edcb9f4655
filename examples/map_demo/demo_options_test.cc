/*
 * Exercises ParseDemoOptions through doctest cases. One passes a full map command line, one a
 * panorama command line, and one a table of command lines that must each be refused with a
 * message.
 */
#include "examples/map_demo/demo_options.h"

#include <doctest/doctest.h>

namespace map_demo {
namespace {

TEST_CASE("The command line gives the camera, the map type and the size") {
  std::string error;
  // --window comes last and still parses, since flags take no value.
  auto options = ParseDemoOptions({"--server", "http://127.0.0.1:1/vqd/mmap", "--out", "a.png",
                                   "--lat", "51.5", "--lon", "-0.12", "--zoom", "9.5", "--bearing",
                                   "30", "--tilt", "45", "--type", "satellite", "--size",
                                   "640x480", "--window"},
                                  &error);
  REQUIRE(options);
  CHECK(options->latitude == 51.5);
  CHECK(options->longitude == -0.12);
  CHECK(options->zoom == 9.5);
  CHECK(options->bearing == 30);
  CHECK(options->tilt == 45);
  CHECK(options->type == "satellite");
  CHECK(options->width == 640);
  CHECK(options->height == 480);
  CHECK(options->window);
  CHECK_FALSE(options->panorama);
}

TEST_CASE("The panorama mode takes a heading and a pitch") {
  std::string error;
  // --panorama sits between --out's value and --lat, showing that a flag does not consume the next
  // argument.
  auto options = ParseDemoOptions({"--server", "s", "--out", "p.png", "--panorama", "--lat",
                                   "-33.9", "--lon", "151.2", "--heading", "-45", "--pitch", "-20"},
                                  &error);
  REQUIRE(options);
  CHECK(options->panorama);
  CHECK(options->latitude == -33.9);
  CHECK(options->heading == -45);
  CHECK(options->pitch == -20);
  CHECK_FALSE(options->window);
}

TEST_CASE("Unknown, missing and out-of-range options are refused with a message") {
  // The refusals are, in order: no --server; no --out; latitude 86 above 85; "nan", which is not
  // finite; "5x", which has trailing text; an unknown type; a size below 16; a size with trailing
  // text; an unknown option; --out with no value; pitch 91 above 90; and --heading with no value.
  const std::vector<std::vector<std::string>> cases = {
      {"--out", "a.png"},
      {"--server", "s"},
      {"--server", "s", "--out", "a", "--lat", "86"},
      {"--server", "s", "--out", "a", "--lon", "nan"},
      {"--server", "s", "--out", "a", "--zoom", "5x"},
      {"--server", "s", "--out", "a", "--type", "roads"},
      {"--server", "s", "--out", "a", "--size", "10x10"},
      {"--server", "s", "--out", "a", "--size", "640x480x2"},
      {"--server", "s", "--out", "a", "--colour", "red"},
      {"--server", "s", "--out"},
      {"--server", "s", "--out", "a", "--panorama", "--pitch", "91"},
      {"--server", "s", "--out", "a", "--panorama", "--heading"},
  };
  for (const auto& arguments : cases) {
    std::string error;
    CHECK_FALSE(ParseDemoOptions(arguments, &error));
    // A refusal must also explain itself, not merely return nothing.
    CHECK_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace map_demo
