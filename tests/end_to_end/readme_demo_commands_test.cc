// The README's demo commands, run as `make demo` runs them: the demo program itself (the
// application that links libkrv.so), a process of its own, pointed at the demo's map server on
// loopback over the real geodata. Each written picture is read back and checked for what the
// README says it shows. Screen points come from the Web-Mercator formulas written out here, not
// from the SDK's projection.

#include <doctest/doctest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fetcher/data_zlib_additions.h"
#include "platform/foundation/data.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tests/support/case_in_copy.h"
#include "tests/support/test_paths.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/map_server/map_server.h"
#include "tools/map_server/panorama_picture.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/geodata.h"
#include "tools/tile_maker/indoor_buildings.h"
#include "tools/tile_maker/vector_tile_maker.h"

extern char** environ;

namespace readme_demo_commands_cases {

namespace {

// The demo's picture size when the command gives none.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;
// A demo run under the sanitizers on a loaded machine takes long; the test's own limit is
// higher still.
constexpr int kDemoTimeoutSeconds = 240;

// A map picture of a camera: screen points of coordinates and the pixels there.
struct MapPicture {
  const platform::Image& image;
  double latitude, longitude, zoom;
  double width, height;  // points

  static double WorldX(double lng, double zoom) {
    return (lng + 180) / 360 * 256 * std::exp2(zoom);
  }
  static double WorldY(double lat, double zoom) {
    const double phi = lat * std::numbers::pi / 180;
    return (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * 256 * std::exp2(zoom);
  }
  double scale() const { return image.pixelWidth() / width; }
  // The pixel of a coordinate.
  std::pair<int, int> Pixel(double lat, double lng) const {
    const double x = WorldX(lng, zoom) - WorldX(longitude, zoom) + width / 2;
    const double y = WorldY(lat, zoom) - WorldY(latitude, zoom) + height / 2;
    return {static_cast<int>(x * scale()), static_cast<int>(y * scale())};
  }
  bool InImage(std::pair<int, int> p) const {
    return p.first >= 0 && p.second >= 0 && p.first < image.pixelWidth() &&
           p.second < image.pixelHeight();
  }
  // Whether the pixel of the coordinate has the colour (ARGB).
  bool At(double lat, double lng, uint32_t argb, int tolerance = 3) const {
    const auto p = Pixel(lat, lng);
    REQUIRE(InImage(p));
    return end_to_end::Near(image.rgbaAt(p.first, p.second), argb, tolerance);
  }
};

// The share of the picture's pixels that have the colour (ARGB).
double Share(const platform::Image& image, uint32_t argb, int tolerance = 3) {
  return end_to_end::ShareNear(image, {argb}, tolerance);
}

struct Sea {
  double lat, lng;
};

// "--lat 47 --lon 5 --zoom 5": land and sea, coastlines, dashed borders, settlements and their
// names.
void CheckWesternEurope(const platform::Image& image) {
  const MapPicture map{image, 47, 5, 5, kDefaultWidth, kDefaultHeight};
  // Open sea: the Bay of Biscay, the Gulf of Lion, the Adriatic and the North Sea.
  for (const Sea& sea : {Sea{45.5, -5}, Sea{42.5, 4.5}, Sea{42.8, 15.5}, Sea{54, 3}}) {
    CAPTURE(sea.lat);
    CAPTURE(sea.lng);
    CHECK(map.At(sea.lat, sea.lng, tile_maker::kWaterColor));
  }
  CHECK(Share(image, tile_maker::kLandColor) > 0.3);
  CHECK(Share(image, tile_maker::kWaterColor) > 0.1);
  CHECK(Share(image, tile_maker::kCoastColor, 8) > 0.001);
  CHECK(Share(image, tile_maker::kBorderColor, 8) > 0.001);
  CHECK(Share(image, tile_maker::kSettlementColor) > 0.001);
  CHECK(Share(image, tile_maker::kCityTextColor, 8) > 0.0005);
}

// "--lat 35.7 --lon 139.7 --zoom 7 --type satellite --size 1024x768": the imagery painted from
// the same shapes, none of the normal map's colours. The painted colours pass through the
// imagery tiles' encoding and the GL texture: a few steps of tolerance.
void CheckTokyoSatellite(const platform::Image& image) {
  constexpr int kImageryTolerance = 6;
  const MapPicture map{image, 35.7, 139.7, 7, 1024, 768};
  CHECK(image.pixelWidth() * 3 == image.pixelHeight() * 4);
  CHECK(image.pixelWidth() >= 1024);
  // The Pacific off the Boso peninsula and the Sea of Japan north of Noto.
  for (const Sea& sea : {Sea{34.3, 142.0}, Sea{38.6, 136.6}}) {
    CAPTURE(sea.lat);
    CAPTURE(sea.lng);
    CHECK(map.At(sea.lat, sea.lng, tile_maker::kImageryWaterColor, kImageryTolerance));
  }
  // Tokyo itself is a settlement.
  CHECK(map.At(35.69, 139.69, tile_maker::kImagerySettlementColor, kImageryTolerance));
  CHECK(Share(image, tile_maker::kImageryLandColor, kImageryTolerance) > 0.15);
  CHECK(Share(image, tile_maker::kImageryWaterColor, kImageryTolerance) > 0.5);
  CHECK(Share(image, tile_maker::kImagerySettlementColor, kImageryTolerance) > 0.001);
  CHECK(Share(image, tile_maker::kWaterColor) == 0);
  CHECK(Share(image, tile_maker::kLandColor) == 0);
}

// "--lat 35.6811 --lon 139.767 --zoom 18": the hall's default level comes with the base tiles,
// which carry its floor plan; the indoor layer draws that level from them: the level's
// background over the footprint, the room in its middle outlined, the level's name in the room.
// The base map itself leaves what belongs to indoor levels out, the footprint's own colour too.
void CheckIndoorHall(const platform::Image& image) {
  const auto buildings = tile_maker::DemoIndoorBuildings();
  REQUIRE(buildings.size() == 1);
  const tile_maker::IndoorBuilding& hall = buildings[0];
  const tile_maker::IndoorLevel& ground = hall.levels.at(hall.defaultLevelIndex);
  const MapPicture map{image, 35.6811, 139.767, 18, kDefaultWidth, kDefaultHeight};
  // The footprint and the room in pixels.
  const auto [x0, y0] = map.Pixel(hall.north, hall.west);
  const auto [x1, y1] = map.Pixel(hall.south, hall.east);
  REQUIRE(map.InImage({x0 - 20, y0 - 20}));
  REQUIRE(map.InImage({x1 + 20, y1 + 20}));
  const double inset = tile_maker::kIndoorRoomInset;
  const int rx0 = x0 + static_cast<int>(std::lround((x1 - x0) * inset));
  const int rx1 = x1 - static_cast<int>(std::lround((x1 - x0) * inset));
  const int ry0 = y0 + static_cast<int>(std::lround((y1 - y0) * inset));
  const int ry1 = y1 - static_cast<int>(std::lround((y1 - y0) * inset));
  // Inside, near each corner and halfway between the footprint's and the room's sides: the
  // level's background.
  const int dx = (x1 - x0) / 10, dy = (y1 - y0) / 10;
  const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  for (const auto& [x, y] : {std::pair{x0 + dx, y0 + dy}, std::pair{x1 - dx, y0 + dy},
                             std::pair{x0 + dx, y1 - dy}, std::pair{x1 - dx, y1 - dy},
                             std::pair{(x0 + rx0) / 2, my}, std::pair{(rx1 + x1) / 2, my},
                             std::pair{mx, (y0 + ry0) / 2}, std::pair{mx, (ry1 + y1) / 2}}) {
    CAPTURE(x);
    CAPTURE(y);
    CHECK(end_to_end::Near(image.rgbaAt(x, y), ground.backgroundArgb, 4));
  }
  // Outside it, beyond each side: the land.
  for (const auto& [x, y] : {std::pair{x0 - 15, my}, std::pair{x1 + 15, my},
                             std::pair{mx, y0 - 15}, std::pair{mx, y1 + 15}}) {
    CAPTURE(x);
    CAPTURE(y);
    CHECK(end_to_end::Near(image.rgbaAt(x, y), tile_maker::kLandColor, 4));
  }
  // The room's outline crosses the middle of each of its sides (give or take the rounding).
  const auto outlineNear = [&](int x, int y, bool vertical) {
    for (int d = -3; d <= 3; ++d) {
      const uint32_t pixel = vertical ? image.rgbaAt(x + d, y) : image.rgbaAt(x, y + d);
      if (end_to_end::Near(pixel, tile_maker::kIndoorRoomOutlineColor, 24)) return true;
    }
    return false;
  };
  CHECK(outlineNear(rx0, my, true));
  CHECK(outlineNear(rx1, my, true));
  CHECK(outlineNear(mx, ry0, false));
  CHECK(outlineNear(mx, ry1, false));
  // The level's name in the middle of the room, and no other text in the footprint.
  const int qx = (rx1 - rx0) / 4, qy = (ry1 - ry0) / 4;
  const auto name = image.cropped(rx0 + qx, ry0 + qy, rx1 - rx0 - 2 * qx, ry1 - ry0 - 2 * qy);
  REQUIRE(name);
  CHECK(Share(*name, tile_maker::kCityTextColor, 8) > 0.005);
  const auto band = image.cropped(x0 + 4, y0 + 4, x1 - x0 - 8, ry0 - y0 - 8);
  REQUIRE(band);
  CHECK(Share(*band, tile_maker::kCityTextColor, 8) == 0);
  // The whole footprint, every tile of it, is the level's, apart from the room's outline and the
  // name: nothing of the footprint's own colour shows.
  const auto inside = image.cropped(x0 + 4, y0 + 4, x1 - x0 - 8, y1 - y0 - 8);
  REQUIRE(inside);
  CHECK(Share(*inside, ground.backgroundArgb, 4) > 0.97);
  CHECK(Share(*inside, tile_maker::kSettlementColor, 4) == 0);
}

// "--panorama --lat 46.52 --lon 6.63 --heading 120": the street's painted panorama, looking
// along the heading: the horizon mark of 120 degrees in the middle, sky above, ground below.
void CheckPanorama(const platform::Image& image) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  auto argb = [](uint32_t rgb) { return 0xFF000000 | rgb; };
  CHECK(end_to_end::Near(image.rgbaAt(w / 2, h / 2), argb(map_server::PanoramaMarkRGB(4)), 28));
  CHECK(end_to_end::Near(image.rgbaAt(w / 2, h / 10), argb(map_server::kPanoramaSkyRGB), 28));
  CHECK(end_to_end::Near(image.rgbaAt(w / 2, h * 9 / 10), argb(map_server::kPanoramaGroundRGB),
                         28));
}

struct ReadmeCommand {
  const char* what;
  const char* arguments;  // as DEMO_ARGS in the README
  std::function<void(const platform::Image&)> check;
};

const ReadmeCommand kCommands[] = {
    {"western Europe", "--lat 47 --lon 5 --zoom 5", CheckWesternEurope},
    {"Tokyo in satellite imagery",
     "--lat 35.7 --lon 139.7 --zoom 7 --type satellite --size 1024x768", CheckTokyoSatellite},
    {"the indoor hall", "--lat 35.6811 --lon 139.767 --zoom 18", CheckIndoorHall},
    {"a street-level panorama", "--panorama --lat 46.52 --lon 6.63 --heading 120", CheckPanorama},
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The environment of a demo run: this process's, with the sanitizer settings the test programs
// build in given to the demo, which builds in none.
std::vector<std::string> DemoEnvironment(const std::string& scratch) {
  std::vector<std::string> environment = krv_testing::SanitizerVariablesForProgram(scratch);
  for (char** entry = environ; *entry; ++entry) {
    if (!krv_testing::IsSanitizerVariable(*entry)) environment.emplace_back(*entry);
  }
  return environment;
}

// One run of a program with its words, its output kept in a file.
class ProgramRun {
 public:
  ProgramRun(std::vector<std::string> words, std::vector<std::string> environment,
             std::string log)
      : log_(std::move(log)) {
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // A group of its own, so that what the program starts ends with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    spawned_ = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramRun() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Waits for the program to end; true when it started and exited with 0.
  bool succeeded() {
    if (!spawned_) {
      ending_ = "not started";
      return false;
    }
    int status = 0;
    const bool ended = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    if (!ended) ending_ = "not waited for";
    else if (WIFEXITED(status)) ending_ = "exit status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) ending_ = "signal " + std::to_string(WTERMSIG(status));
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // How the program ended, and what it wrote.
  std::string output() const {
    return ending_ + "\n" + platform::testing::ReadTextFile(log_);
  }

 private:
  std::string log_;
  bool spawned_ = false;
  pid_t pid_ = -1;
  std::string ending_;
};

// The picture a command writes in a folder.
std::string PictureOf(const std::string& folder, const std::string& arguments) {
  const bool panorama = arguments.find("--panorama") != std::string::npos;
  return folder + (panorama ? "/panorama.png" : "/map.png");
}

// One run of the demo program with a command's arguments, its output kept in a file.
class DemoRun : public ProgramRun {
 public:
  DemoRun(const std::string& serverURL, const std::string& folder, const std::string& arguments,
          std::vector<std::string> environment)
      : ProgramRun(DemoWords(serverURL, folder, arguments), std::move(environment),
                   folder + "/demo.log"),
        picture_(PictureOf(folder, arguments)) {}
  const std::string& picture() const { return picture_; }

 private:
  static std::vector<std::string> DemoWords(const std::string& serverURL,
                                            const std::string& folder,
                                            const std::string& arguments) {
    std::vector<std::string> words = {krv_testing::BuildRoot() + "/examples/map_demo/map_demo",
                                      "--server", serverURL, "--data", folder + "/data", "--out",
                                      PictureOf(folder, arguments), "--timeout",
                                      std::to_string(kDemoTimeoutSeconds)};
    for (std::string& word : Words(arguments)) words.push_back(std::move(word));
    return words;
  }
  std::string picture_;
};

// The picture a program wrote, decoded.
std::shared_ptr<platform::Image> ReadPicture(const std::string& path) {
  return platform::DecodeImage(platform::Data::fromString(platform::testing::ReadTextFile(path)));
}

const ReadmeCommand& Command(const std::string& what) {
  for (const ReadmeCommand& c : kCommands) {
    if (what == c.what) return c;
  }
  throw std::invalid_argument("no README command " + what);
}

// The command as `make demo` runs it, in a folder of its own, against the demo's map server as
// scripts/run-demo starts it (here in this process); then again on the same folder, as a second
// `make demo` draws from the SDK's disk caches. Each command is a case of its own, so that the
// commands run side by side.
void RunReadmeCommand(const ReadmeCommand& command) {
  CAPTURE(std::string(command.what));
  platform::testing::ScratchRoot root;
  krvcore::cachestorage::KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
  map_server::MapServer maps(end_to_end::RealGeodata(), root / "server-cache");
  braid_server::BraidTestServer server;
  maps.install(server);
  server.start();

  const std::vector<std::string> environment = DemoEnvironment(root.path());
  const std::string folder = root / "demo";
  REQUIRE_FALSE(platform::Directories::makePrivateDirectory(folder, false));
  for (const char* pass : {"first run", "second run, from the disk caches"}) {
    CAPTURE(std::string(pass));
    DemoRun run(server.batchURL(), folder, command.arguments, environment);
    const bool succeeded = run.succeeded();
    if (!succeeded) MESSAGE(run.output());
    REQUIRE(succeeded);
    const auto image = ReadPicture(run.picture());
    REQUIRE(image);
    // Never a picture of one colour.
    const uint32_t corner = image->rgbaAt(0, 0);
    CHECK(Share(*image, 0xFF000000 | (corner >> 8), 0) < 0.95);
    command.check(*image);
  }
}

}  // namespace

TEST_CASE("The README's demo commands are the ones this test runs, every one of them") {
  std::vector<std::string> readme;
  std::ifstream in(krv_testing::RepoRoot() + "/README.md");
  const std::regex command(R"(make demo DEMO_ARGS="([^"]*)\")");
  for (std::string line; std::getline(in, line);) {
    for (std::sregex_iterator m(line.begin(), line.end(), command), end; m != end; ++m) {
      readme.push_back((*m)[1].str());
    }
  }
  std::vector<std::string> table;
  for (const ReadmeCommand& c : kCommands) table.push_back(c.arguments);
  std::sort(readme.begin(), readme.end());
  std::sort(table.begin(), table.end());
  CHECK(readme == table);
}

TEST_CASE("The README's western Europe command draws land, sea, borders and cities") {
  RunReadmeCommand(Command("western Europe"));
}

TEST_CASE("The README's satellite command draws Tokyo's imagery") {
  RunReadmeCommand(Command("Tokyo in satellite imagery"));
}

TEST_CASE("The README's indoor command draws the hall's ground floor inside its footprint") {
  RunReadmeCommand(Command("the indoor hall"));
}

TEST_CASE("The README's panorama command draws the street looking along its heading") {
  RunReadmeCommand(Command("a street-level panorama"));
}

// The indoor hall's command as `make demo` runs it after a change of the tile maker, in a demo
// folder that a run of the earlier tile maker filled: scripts/run-demo, in a checkout of its own,
// with the map server and demo programs of this build.
TEST_CASE("A demo after a tile maker change draws the new tiles, not the caches' earlier ones") {
  namespace fs = std::filesystem;
  const ReadmeCommand* hall = &Command("the indoor hall");
  platform::testing::ScratchRoot root;
  // The checkout: the script, and the geodata of the repository's npm folder.
  fs::create_directories(root / "scripts");
  fs::copy_file(krv_testing::RepoRoot() + "/scripts/run-demo", root / "scripts/run-demo");
  fs::create_directories(root / "tools/wirecheck");
  fs::create_directory_symlink(krv_testing::RepoRoot() + "/tools/wirecheck/node_modules",
                               root / "tools/wirecheck/node_modules");
  const std::string demo = root / "build/demo";
  fs::create_directories(demo + "/server-cache");
  // No window: the run writes its picture and ends.
  std::vector<std::string> environment;
  for (std::string& variable : DemoEnvironment(root.path())) {
    if (!variable.starts_with("DISPLAY=") && !variable.starts_with("WAYLAND_DISPLAY=")) {
      environment.push_back(std::move(variable));
    }
  }

  // The earlier tile maker knew no hall. Its run left the SDK's data folder holding its tiles...
  const auto earlier = std::make_shared<tile_maker::Geodata>(*end_to_end::RealGeodata());
  earlier->indoor_buildings.clear();
  {
    krvcore::cachestorage::KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
    map_server::MapServer maps(earlier, "");
    braid_server::BraidTestServer server;
    maps.install(server);
    server.start();
    DemoRun run(server.batchURL(), demo, hall->arguments, environment);
    const bool succeeded = run.succeeded();
    if (!succeeded) MESSAGE(run.output());
    REQUIRE(succeeded);
    const auto image = ReadPicture(run.picture());
    REQUIRE(image);
    CHECK(Share(*image, tile_maker::kLandColor) > 0.99);
  }
  // ...and the map server's cache folder holding its base tiles of the view, named from their
  // type and coordinates alone, as the server kept them then.
  const tile_maker::VectorTileMaker earlierMaker(earlier);
  constexpr int kZoom = 18;
  const auto tileOf = [](double world) { return static_cast<int>(std::floor(world / 256)); };
  const double cx = MapPicture::WorldX(139.767, kZoom), cy = MapPicture::WorldY(35.6811, kZoom);
  for (int x = tileOf(cx - kDefaultWidth / 2.0); x <= tileOf(cx + kDefaultWidth / 2.0); ++x) {
    for (int y = tileOf(cy - kDefaultHeight / 2.0); y <= tileOf(cy + kDefaultHeight / 2.0); ++y) {
      const auto deflated = KRVx_qxb_dataByRawDeflatingData(earlierMaker.MakeBytes(kZoom, x, y));
      REQUIRE(deflated);
      platform::testing::WriteTextFile(demo + "/server-cache/d10-" + std::to_string(kZoom) + "-" +
                                           std::to_string(x) + "-" + std::to_string(y) + ".tile",
                                       deflated->toString());
    }
  }

  // `make demo` with the hall's command, as the README gives it.
  const auto runDemo = [&] {
    fs::remove(demo + "/map.png");
    std::vector<std::string> words = {"/bin/bash", root / "scripts/run-demo",
                                      krv_testing::BuildRoot(), "--timeout",
                                      std::to_string(kDemoTimeoutSeconds)};
    for (std::string& word : Words(hall->arguments)) words.push_back(std::move(word));
    ProgramRun run(std::move(words), environment, root / "run-demo.log");
    const bool succeeded = run.succeeded();
    if (!succeeded) {
      MESSAGE(run.output());
      MESSAGE(platform::testing::ReadTextFile(demo + "/server.log"));
    }
    REQUIRE(succeeded);
    const auto image = ReadPicture(demo + "/map.png");
    REQUIRE(image);
    hall->check(*image);
  };
  runDemo();
  // A second run of the same tile maker draws from the caches the first one left.
  platform::testing::WriteTextFile(demo + "/data/kept", "");
  runDemo();
  CHECK(fs::exists(demo + "/data/kept"));
}

}  // namespace readme_demo_commands_cases
