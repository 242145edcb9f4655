#pragma once

// Test support (included by tests only): the service graph talking to the local BRAID server,
// which answers client parameters and serves made-up panoramas for request 40, with the SDK's
// directories in a scratch folder.

#include <doctest/doctest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "base/file_io_queue.h"
#include "fetcher/session_fetcher.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/user_defaults.h"
#include "proto/messages/client_parameters.pb.h"
#include "services/client_parameters_test_support.h"
#include "services/services.h"
#include "services/loopback_fetches_test_support.h"
#include "tests/support/test_paths.h"
#include "tileservice/cache_work_queue.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/braid_server/braid_wire.h"
#include "tools/braid_server/panorama_server.h"

namespace panoramas_test {

inline bool WaitFor(const std::function<bool()>& condition) {
  return platform::RunLoop::main()->runUntil(condition, 20.0);
}

// Two panoramas 10 m apart that link to each other, with maps in both framings.
inline braid_server::TestPanorama MakePanorama(const std::string& id, int32_t latitudeE6,
                                               int32_t longitudeE6, const std::string& linkTo) {
  braid_server::TestPanorama p;
  p.id = id;
  p.latitudeE6 = latitudeE6;
  p.longitudeE6 = longitudeE6;
  p.maxZoomLevel = 3;
  p.panoYawDegreeE6 = 90000000;
  p.streetName = "Test Street";
  p.links.push_back({linkTo, -90000000, "Next"});
  p.depthMap = braid_server::Compress("depth of " + id, braid_server::FrameCompression::Zlib);
  p.panoMap = braid_server::Compress("pano of " + id, braid_server::FrameCompression::Gzip);
  return p;
}

struct PanoramaFixture {
  PanoramaFixture() {
    platform::UserDefaults::resetStandardUserDefaults();
    platform::Bundle::setMainBundlePath(krv_testing::BuildRoot());
    server.setMessageHandler(75, [](const std::string& bytes) {
      auto request = KRVx_PXHClientParametersRequestProto::parseFromData(
          platform::Data::fromString(bytes), static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
      return services_test::ClientParametersReply(services_test::AskedTypes(*request), true)
          ->data()
          .toString();
    });
    panoramas.install(server);
    panoramas.addPanorama(MakePanorama("pano-a", 10000000, 20000000, "pano-b"));
    panoramas.addPanorama(MakePanorama("pano-b", 10000090, 20000000, "pano-a"));
    server.start();
    KRVServices::setDefaultServerURLForTesting(platform::URL::fromString(server.batchURL()));
    services_testing::KeepFetchesOnLoopback();
  }
  ~PanoramaFixture() {
    KRVServices::resetForTest();
    KRVx_QXBSessionFetcher::setGlobalTestBlock(nullptr);
    KRVWaitForFileIOQueueWithTimeout(10);
    // The graph's caches may still be starting when it goes: their stores open and close before
    // the scratch root is removed, not inside a root made again after it.
    platform::RunLoop::main()->runUntilIdle();
    KRVCacheWorkQueue::waitForAllCachesWithTimeout(10);
  }

  platform::testing::ScratchRoot root;
  platform::ManualTimeScope time{static_cast<double>(std::time(nullptr)), 1000.0};
  braid_server::PanoramaServer panoramas;
  braid_server::BraidTestServer server;
};

}  // namespace panoramas_test
