// A map view over the real service graph and the demo's map server on loopback, with a server
// that answers badly on purpose, goes away and comes back on the same port: the map completes
// once the server answers well, reports each fault once, and reports its snapshot ready only
// with its tiles drawn. Time is manual: back-off waits of a minute pass without sleeping.

#include <doctest/doctest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io_queue.h"
#include "fetcher/session_fetcher.h"
#include "mapview/gl_view_snapshot.h"
#include "mapview/map_view.h"
#include "mapview/projection.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/url.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "services/sdk_update_check.h"
#include "services/services.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tests/support/test_paths.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/map_server/map_server.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace {

using braid_server::ReplyFaults;
using end_to_end::Near;
using end_to_end::ReadyDelegate;

constexpr int kTileRequestID = 108;
constexpr const char kFailureReport[] = "tiles could not be loaded from the server";

const std::shared_ptr<const tile_maker::Geodata>& IslandGeodata() {
  static const auto geodata = tile_maker::Island(3);
  return geodata;
}

// A 320 by 320 normal map at 0°, 0° and zoom 4 over the served island, on manual time. The
// server can be stopped and started again on its port; every URL the process fetches is kept.
struct FaultyServerMap {
  static constexpr double kSize = 320;
  // Manual time moves this much per step; each step lets the loop run a few real milliseconds
  // for replies and tile building.
  static constexpr double kStepMillis = 25;
  // While no server listens nothing answers but the refused connections, which fail at once:
  // steps this long keep the back-off attempts (1 to 64 s apart) within a step of their times
  // and spare the real milliseconds of nine steps in ten.
  static constexpr double kServerDownStepMillis = 250;

  FaultyServerMap() {
    krvcore::cachestorage::KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
    startServer();
    platform::UserDefaults::resetStandardUserDefaults();
    platform::Bundle::setMainBundlePath(krv_testing::BuildRoot());
    KRVServices::setDefaultServerURLForTesting(platform::URL::fromString(server->batchURL()));
    KRVServices::setAllowsLoopbackServerURLOverrideForTesting(true);
    // Loopback fetches go through; any other is refused here and kept, to be seen by a test.
    KRVx_QXBSessionFetcher::setGlobalTestBlock(
        [this](const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
               KRVx_QXBSessionFetcher::TestResponse respond) {
          const platform::URL url = *fetcher->request()->url;
          {
            std::lock_guard lock(fetchedMutex);
            fetched.push_back(url);
          }
          if (url.host() == "127.0.0.1") {
            respond(std::nullopt, std::nullopt, std::nullopt);
            return;
          }
          respond(platform::HTTPURLResponse(url, 404, {}), platform::Data(), std::nullopt);
        });
  }
  ~FaultyServerMap() {
    if (map) map->removeFromSuperview();
    map.reset();
    services.reset();
    KRVServices::resetForTest();
    KRVx_QXBSessionFetcher::setGlobalTestBlock(nullptr);
    KRVServices::setAllowsLoopbackServerURLOverrideForTesting(false);
    KRVWaitForFileIOQueueWithTimeout(10);
  }

  // On the port of the first start from then on.
  void startServer() {
    server = std::make_unique<braid_server::BraidTestServer>();
    maps.install(*server);
    server->start(port);
    port = server->port();
  }
  // Like a killed process: open connections are cut.
  void stopServer() { server.reset(); }

  void makeMap() {
    map = KRVMapView::mapWithFrame({0, 0, kSize, kSize},
                                   KRVCameraPosition::cameraWithLatitude(0, 0, 4.0f));
    REQUIRE(map);
    // The fills are looked at without labels.
    map->mapView()->setLabelingEnabled(false);
    map->setDelegate(delegate);
    map->setMapType(kKRVTypeNormal);
    window->addSubview(map);
    window->makeKeyAndVisible();
  }

  // Runs the main loop while manual time moves on, until the condition holds or that much
  // manual time has passed.
  bool runUntil(const std::function<bool()>& condition, double manualSeconds,
                double stepMillis = kStepMillis) {
    for (double passed = 0; passed < manualSeconds; passed += stepMillis / 1000) {
      if (condition()) return true;
      time.advanceMillis(stepMillis);
      platform::RunLoop::main()->runUntil(condition, 0.005);
    }
    return condition();
  }
  void runFor(double manualSeconds, double stepMillis = kStepMillis) {
    runUntil([] { return false; }, manualSeconds, stepMillis);
  }

  // Ready, and the picture shows the island's land and the sea around it.
  bool completes(double manualSeconds) {
    if (!runUntil([&] { return delegate->ready; }, manualSeconds)) {
      for (const auto& line : maps.log()) MESSAGE(line);
      return false;
    }
    return showsIsland();
  }

  // The picture shows the island's land and the sea around it.
  bool showsIsland() {
    auto image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
    auto pixel = [&](double lat, double lng) {
      const auto p = map->projection().pointForCoordinate({lat, lng});
      return image->rgbaAt(static_cast<int>(p.x * image->scale()),
                           static_cast<int>(p.y * image->scale()));
    };
    constexpr int kTolerance = 2;
    return Near(pixel(-5, -5), tile_maker::kLandColor, kTolerance) &&
           Near(pixel(6, -6), tile_maker::kLandColor, kTolerance) &&
           Near(pixel(-12.5, -12.5), tile_maker::kWaterColor, kTolerance) &&
           Near(pixel(0, 13), tile_maker::kWaterColor, kTolerance);
  }

  size_t failureReports() const {
    size_t count = 0;
    for (const auto& line : log.lines()) count += line.find(kFailureReport) != std::string::npos;
    return count;
  }

  platform::testing::ScratchRoot root;
  platform::ManualTimeScope time;
  platform::ScopedLogCapture log;
  // Declared before the server, which stops first: its handlers reach the map server.
  map_server::MapServer maps{IslandGeodata(), ""};
  std::unique_ptr<braid_server::BraidTestServer> server;
  int port = 0;
  std::mutex fetchedMutex;
  std::vector<platform::URL> fetched;
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, kSize, kSize});
  std::shared_ptr<ReadyDelegate> delegate = std::make_shared<ReadyDelegate>();
  std::shared_ptr<KRVGraphMapViewServices> services;
  std::shared_ptr<KRVMapView> map;
};

// Builds the graph the map will share (held by the fixture) and runs until the style tables of
// its map styles are active.
bool StylesActive(FaultyServerMap& f) {
  f.services = KRVGraphMapViewServices::sharedGraphServices();
  auto styles = f.services->styleTableService();
  return styles && f.runUntil([&] { return styles->enabled() && styles->hasActiveEpoch(); }, 60);
}

struct Fault {
  const char* name;
  std::function<void(ReplyFaults&)> server;
  // The tile bytes themselves are damaged (by the map server) instead.
  bool flipTileBytes = false;
};

// Faults of the reply as a whole: its status, type, version and ids.
const std::vector<Fault>& ReplyFaultKinds() {
  static const std::vector<Fault> faults = {
      {"HTTP 500", [](ReplyFaults& f) { f.httpStatus = 500; }},
      {"wrong content type", [](ReplyFaults& f) { f.contentType = "text/html"; }},
      {"wrong protocol version", [](ReplyFaults& f) { f.version = 23; }},
      {"wrong request ids", [](ReplyFaults& f) { f.echoedIDs = {{kTileRequestID, 109}}; }},
  };
  return faults;
}

// Faults of the bytes and of the connection.
const std::vector<Fault>& BodyFaultKinds() {
  static const std::vector<Fault> faults = {
      {"cut body", [](ReplyFaults& f) { f.truncateInsideResponse = 0; }},
      {"undecodable frames", [](ReplyFaults& f) { f.badCompressedFrames = {kTileRequestID}; }},
      {"garbage", [](ReplyFaults& f) { f.garbageBody = true; }},
      {"reset", [](ReplyFaults& f) { f.drop = ReplyFaults::Drop::BeforeBody; }},
      {"cut connection", [](ReplyFaults& f) { f.drop = ReplyFaults::Drop::InsideResponse; }},
      {"flipped tile bytes", nullptr, true},
  };
  return faults;
}

// Faults every tile batch after `spared` good ones; answers until the faults end how many
// batches were faulted so far.
std::function<size_t()> StartFault(FaultyServerMap& f, const Fault& fault, size_t spared) {
  if (fault.flipTileBytes) {
    f.maps.setFlipTileBytes(true, spared);
    return [&f] { return f.maps.stats().tilesFlipped; };
  }
  ReplyFaults faults;
  fault.server(faults);
  faults.onlyBatchesWith = kTileRequestID;
  faults.sparedBatches = spared;
  f.server->setFaults(faults);
  return [&f] { return f.server->faultedBatchCount(); };
}

void EndFault(FaultyServerMap& f) {
  f.maps.setFlipTileBytes(false);
  f.server->setFaults(ReplyFaults());
}

// A fault while the map asks for its tiles (after `spared` good tile batches), for 10 s of
// manual time once it was first hit; then the map must complete, with one report.
void CheckRecoveryFromEachFault(const std::vector<Fault>& faults, size_t spared) {
  for (const Fault& fault : faults) {
    CAPTURE(fault.name);
    FaultyServerMap f;
    REQUIRE(StylesActive(f));
    auto faulted = StartFault(f, fault, spared);
    f.makeMap();
    REQUIRE(f.runUntil([&] { return faulted() > 0; }, 60));
    f.runFor(10);
    // Before any tile nothing can be drawn yet.
    if (spared == 0) CHECK_FALSE(f.delegate->ready);
    EndFault(f);
    // The longest back-off is 64 s.
    CHECK(f.completes(90));
    // A report per tile provider (and per good answer in between), however many frames and
    // failed batches the fault lasted.
    CHECK(f.failureReports() >= 1);
    CHECK(f.failureReports() <= 4);
  }
}

}  // namespace

TEST_CASE("A map made before the style tables arrive is ready only with its tiles drawn") {
  FaultyServerMap f;
  // No waiting for the graph: the map asks for tiles while fetches still wait for styles.
  f.makeMap();
  CHECK(f.completes(60));
}

TEST_CASE("A map completes after each fault of the reply that begins before any tile") {
  CheckRecoveryFromEachFault(ReplyFaultKinds(), 0);
}

TEST_CASE("A map completes after each fault of the bytes that begins before any tile") {
  CheckRecoveryFromEachFault(BodyFaultKinds(), 0);
}

TEST_CASE("A map completes after each fault of the reply that begins while tiles load") {
  CheckRecoveryFromEachFault(ReplyFaultKinds(), 1);
}

TEST_CASE("A map completes after each fault of the bytes that begins while tiles load") {
  CheckRecoveryFromEachFault(BodyFaultKinds(), 1);
}

TEST_CASE("A map completes when its server, killed in a tile answer, is back 2 s later") {
  FaultyServerMap f;
  REQUIRE(StylesActive(f));
  ReplyFaults cut;
  cut.drop = ReplyFaults::Drop::InsideResponse;
  cut.onlyBatchesWith = kTileRequestID;
  f.server->setFaults(cut);
  f.makeMap();
  REQUIRE(f.runUntil([&] { return f.server->faultedBatchCount() > 0; }, 60));
  f.stopServer();
  f.runFor(2);
  f.startServer();
  CHECK(f.completes(90));
}

TEST_CASE("A map draws when its server comes up 135 s after the process started") {
  FaultyServerMap f;
  f.stopServer();
  f.makeMap();
  // The client parameters spend their attempts (1 to 64 s apart) meanwhile.
  f.runFor(135, FaultyServerMap::kServerDownStepMillis);
  CHECK_FALSE(f.showsIsland());
  // Nothing is known of what to draw while the server is away: no frame is complete.
  CHECK_FALSE(f.delegate->ready);
  f.startServer();
  // Asked again at the longest interval, 64 s, after the attempts ran out. The picture is
  // looked at once a second.
  bool drawn = false;
  for (int second = 0; second < 150 && !drawn; ++second) {
    f.runFor(1);
    drawn = f.showsIsland();
  }
  CHECK(drawn);
}

TEST_CASE("A graph on the map server sends no request to any other host") {
  FaultyServerMap f;
  f.makeMap();
  CHECK(f.completes(60));
  auto asked = [&] {
    for (const auto& line : f.maps.log()) {
      if (line == "update check") return true;
    }
    return false;
  };
  // The once-per-process update check goes to the map server, which answers its version.
  CHECK(f.runUntil(asked, 10));
  std::lock_guard lock(f.fetchedMutex);
  REQUIRE_FALSE(f.fetched.empty());
  for (const platform::URL& url : f.fetched) {
    CAPTURE(url.absoluteString());
    CHECK(url.host() == "127.0.0.1");
  }
}
