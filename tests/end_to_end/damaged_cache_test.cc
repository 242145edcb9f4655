// Damage to the data folder between two runs of a map, as a crash, a full disk or a bad sector
// would leave it: the second run must draw what a clean run draws, and leave its stores sound.

#include <doctest/doctest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mapview/gl_view_snapshot.h"
#include "mapview/map_view.h"
#include "mapview/map_view_delegate.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/store/store_test_support.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace {

namespace fs = std::filesystem;

using end_to_end::ReadyDelegate;
using platform::testing::IntegrityCheck;
using platform::testing::QueryText;

constexpr double kDamagedSize = 256;

// The store files under a folder.
std::vector<fs::path> StoreFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".sqlite") files.push_back(it->path());
  }
  return files;
}

// Whether some store is still in use: SQLite's companion files are there while a connection is
// open, and the clean stamp beside the file is written only when the store itself goes, which
// can be a while after its last connection closed. Damage made before the stamp would be
// stamped as the state the store left.
bool AnyStoreOpen(const fs::path& folder) {
  for (const fs::path& file : StoreFiles(folder)) {
    if (fs::exists(file.string() + "-wal") || fs::exists(file.string() + "-shm")) return true;
    if (!fs::exists(file.string() + "-clean")) return true;
  }
  return false;
}

std::string ReadFile(const fs::path& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  REQUIRE(file);
  CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  std::fclose(file);
}

// The kinds of damage, each to one store file.
void CutToHalf(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }

void ZeroMiddleHalf(const fs::path& file) {
  std::string bytes = ReadFile(file);
  for (size_t n = bytes.size() / 4; n < bytes.size() * 3 / 4; ++n) bytes[n] = 0;
  WriteFile(file, bytes);
}

// Single bytes inverted throughout the file past its first page, the header SQLite checks.
void FlipBytesInside(const fs::path& file) {
  std::string bytes = ReadFile(file);
  for (size_t n = 4096 + 101; n < bytes.size(); n += 1531) bytes[n] = static_cast<char>(~bytes[n]);
  WriteFile(file, bytes);
}

// A normal map of the served island, run once to its ready snapshot and let go.
struct MapRuns {
  // Runs a map to its ready snapshot and lets it and its graph go; answers the frame.
  std::shared_ptr<platform::Image> run() {
    graph.startWithActiveStyles();
    auto window = platform::Window::create({0, 0, kDamagedSize, kDamagedSize});
    auto map = KRVMapView::mapWithFrame({0, 0, kDamagedSize, kDamagedSize},
                                        KRVCameraPosition::cameraWithLatitude(0, 0, 4.0f));
    REQUIRE(map);
    auto delegate = std::make_shared<ReadyDelegate>();
    map->setDelegate(delegate);
    map->setMapType(kKRVTypeNormal);
    // Labels place themselves over several frames: the fills alone are compared.
    map->mapView()->setLabelingEnabled(false);
    window->addSubview(map);
    window->makeKeyAndVisible();
    if (!graph.runUntil([&] { return delegate->ready; })) {
      FAIL("the map never reported its snapshot ready");
    }
    auto image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
    map->removeFromSuperview();
    map.reset();
    window.reset();
    graph.services.reset();
    // The graph goes with its last holder; its caches finish their work and close their stores.
    CHECK(platform::RunLoop::main()->runUntil([&] { return !AnyStoreOpen(folder()); }, 60));
    return image;
  }

  fs::path folder() const { return graph.root.path(); }

  end_to_end::MapServerGraph graph{tile_maker::Island(3)};
};

// Pixels of two frames of one size that differ.
int DifferentPixels(const platform::Image& a, const platform::Image& b) {
  REQUIRE(a.pixelWidth() == b.pixelWidth());
  REQUIRE(a.pixelHeight() == b.pixelHeight());
  int different = 0;
  for (int y = 0; y < a.pixelHeight(); ++y) {
    for (int x = 0; x < a.pixelWidth(); ++x) different += a.rgbaAt(x, y) != b.rgbaAt(x, y);
  }
  return different;
}

// Every store sound, and one record per tile.
void CheckStoresSound(const fs::path& folder) {
  for (const fs::path& file : StoreFiles(folder)) {
    CAPTURE(file.filename().string());
    CHECK(IntegrityCheck(file) == "ok");
    CHECK(QueryText(file,
                    "SELECT count(*) FROM (SELECT 1 FROM CachedTile"
                    " GROUP BY type, zoom, xCoord, yCoord HAVING count(*) > 1)") == "0");
  }
}

struct Damage {
  const char* name;
  void (*apply)(const fs::path& file);
};

}  // namespace

TEST_CASE("A map over damaged cache files draws what a clean run draws and mends the stores") {
  const Damage kDamages[] = {
      {"every store cut to half its size", &CutToHalf},
      {"the middle half of every store zeroed", &ZeroMiddleHalf},
      {"bytes flipped inside every store", &FlipBytesInside},
  };
  for (const Damage& damage : kDamages) {
    SUBCASE(damage.name) {
      MapRuns runs;
      auto clean = runs.run();
      const std::vector<fs::path> files = StoreFiles(runs.folder());
      REQUIRE_FALSE(files.empty());
      for (const fs::path& file : files) damage.apply(file);

      auto damaged = runs.run();
      CHECK(DifferentPixels(*clean, *damaged) == 0);
      CheckStoresSound(runs.folder());
      // A third run reads the mended stores.
      auto mended = runs.run();
      CHECK(DifferentPixels(*clean, *mended) == 0);
      CheckStoresSound(runs.folder());
    }
  }
}

TEST_CASE("A map over an empty data folder it cannot write draws from the network and says so") {
  MapRuns runs;
  auto clean = runs.run();
  // A folder below a plain file can be neither made nor written into, also by root, whom
  // permission bits do not hold back.
  const std::string blocker = runs.graph.root / "not-a-folder";
  platform::testing::WriteTextFile(blocker, "");
  platform::Directories::setRoot(blocker + "/data");
  platform::ScopedLogCapture log;
  auto unstored = runs.run();
  CHECK(DifferentPixels(*clean, *unstored) == 0);
  // Once, naming the folder and what follows from it.
  size_t reports = 0;
  for (const std::string& line : log.lines()) {
    reports += line.find("cache directory") != std::string::npos &&
               line.find(blocker + "/data") != std::string::npos &&
               line.find("drawn from the network") != std::string::npos;
  }
  CHECK(reports == 1);
}
