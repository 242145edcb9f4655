#pragma once

// The end-to-end tests' set-up (included by tests only): the service graph pointed at the demo's
// map server on loopback, nothing leaving the machine, in a scratch root, on real time.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "base/file_io_queue.h"
#include "fetcher/session_fetcher.h"
#include "mapview/graph_map_view_services.h"
#include "mapview/map_view.h"
#include "mapview/map_view_delegate.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/image.h"
#include "services/services.h"
#include "services/loopback_fetches_test_support.h"
#include "tests/support/test_paths.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/style_table_service.h"
#include "tileservice/tile_crypt.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/map_server/map_server.h"
#include "tools/tile_maker/geodata.h"

namespace end_to_end {

// The demo's geodata (Natural Earth and GeoNames from the project's npm folder), read once.
inline std::shared_ptr<const tile_maker::Geodata> RealGeodata() {
  static const auto geodata = std::make_shared<const tile_maker::Geodata>(
      tile_maker::Geodata::Load(krv_testing::RepoRoot() + "/tools/wirecheck/node_modules"));
  return geodata;
}

class ReadyDelegate : public KRVMapViewDelegate {
 public:
  void mapViewSnapshotReady(KRVMapView&) override { ready = true; }
  // Whether the map has announced a ready snapshot and still stands by it. A callback covers one
  // settled state only: labels that a finished labelling pass brings later withdraw the
  // readiness until their glyphs are drawn, and the flag of the callback stays set meanwhile.
  bool readyNow(const KRVMapView& map) const { return ready && map.isSnapshotReady(); }
  bool ready = false;
};

struct MapServerGraph {
  explicit MapServerGraph(std::shared_ptr<const tile_maker::Geodata> geodata)
      : maps(std::move(geodata), "") {
    krvcore::cachestorage::KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
    maps.install(server);
    server.start();
    platform::UserDefaults::resetStandardUserDefaults();
    platform::Bundle::setMainBundlePath(krv_testing::BuildRoot());
    KRVServices::setDefaultServerURLForTesting(platform::URL::fromString(server.batchURL()));
    KRVServices::setAllowsLoopbackServerURLOverrideForTesting(true);
    services_testing::KeepFetchesOnLoopback();
  }
  ~MapServerGraph() {
    services.reset();
    KRVServices::resetForTest();
    KRVx_QXBSessionFetcher::setGlobalTestBlock(nullptr);
    KRVServices::setAllowsLoopbackServerURLOverrideForTesting(false);
    KRVWaitForFileIOQueueWithTimeout(10);
  }

  // Builds the graph the map views will share and runs until the style tables of its map styles
  // are active. Before that the tile providers hold their network fetches back, and a map made
  // earlier waits for them with its tiles missing.
  void startWithActiveStyles() {
    services = KRVGraphMapViewServices::sharedGraphServices();
    auto styles = services->styleTableService();
    REQUIRE(styles);
    // The map server's tiles use the global styles: the service turns on with the client
    // parameters and has an epoch once the first tables arrived.
    REQUIRE(platform::RunLoop::main()->runUntil(
        [&] { return styles->enabled() && styles->hasActiveEpoch(); }, 60));
  }

  // Runs the main loop until the condition holds, for at most a minute; when it does not hold,
  // the map server's log goes into the test's messages to say why.
  bool runUntil(const std::function<bool()>& condition) {
    const bool met = platform::RunLoop::main()->runUntil(condition, 60);
    if (!met) {
      for (const auto& line : maps.log()) MESSAGE(line);
    }
    return met;
  }

  platform::testing::ScratchRoot root;
  // Declared before the server, which stops first: its handlers reach the map server.
  map_server::MapServer maps;
  braid_server::BraidTestServer server;
  // Held from startWithActiveStyles until the test ends.
  std::shared_ptr<KRVGraphMapViewServices> services;
};

// Each channel of 0xRRGGBBAA against an ARGB colour.
inline bool Near(uint32_t rgba, uint32_t argb, int tolerance) {
  for (int shift : {8, 16, 24}) {
    const int drawn = static_cast<int>((rgba >> shift) & 0xFF);
    const int wanted = static_cast<int>((argb >> (shift - 8)) & 0xFF);
    if (std::abs(drawn - wanted) > tolerance) return false;
  }
  return true;
}

// The share of a picture's pixels that are near one of the colours (ARGB).
inline double ShareNear(const platform::Image& image, std::initializer_list<uint32_t> colours,
                        int tolerance) {
  size_t count = 0;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      for (uint32_t argb : colours) {
        if (Near(image.rgbaAt(x, y), argb, tolerance)) {
          ++count;
          break;
        }
      }
    }
  }
  return static_cast<double>(count) /
         (static_cast<double>(image.pixelWidth()) * image.pixelHeight());
}

}  // namespace end_to_end
