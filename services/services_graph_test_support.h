#pragma once

// Test support (included by tests only): the service graph against a local BRAID server on
// loopback, with nothing leaving the machine, under manual time in a scratch root, reading the
// resource bundle the build assembled.

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "base/file_io_queue.h"
#include "fetcher/session_fetcher.h"
#include "fetcher/session_fetcher_service.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/user_defaults.h"
#include "proto/messages/client_parameters.pb.h"
#include "services/client_parameters_test_support.h"
#include "services/braid_request_ids.h"
#include "services/services.h"
#include "services/loopback_fetches_test_support.h"
#include "services/skylog_logger.h"
#include "tests/support/test_paths.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/braid_server/resource_handler.h"

namespace services_testing {

// Answers request 75 with every group it asks for, request 39 from its resources (404 for
// others), takes the map views' billing reports, and counts the requests 75 and 125.
struct GraphServer {
  GraphServer() {
    server.setMessageHandler(75, [this](const std::string& bytes) {
      ++parameterRequests;
      auto request = KRVx_PXHClientParametersRequestProto::parseFromData(
          platform::Data::fromString(bytes), static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
      if (failParameters) return std::string("\xff\xff");
      auto reply = services_test::ClientParametersReply(services_test::AskedTypes(*request), true);
      return reply->data().toString();
    });
    server.setHandler(125, [this](braid_server::WireReader& request, braid_server::WireWriter&) {
      const std::string frame = request.frame();
      std::lock_guard lock(mutex);
      userEvents.push_back(frame);
    });
    // A billing report is 28 bytes with nothing coming back.
    server.setHandler(kKRVBRAIDRequestIDBillingPoint,
                      [](braid_server::WireReader& request, braid_server::WireWriter&) {
                        request.bytes(28);
                      });
    resources.install(server);
    server.start();
  }
  std::vector<std::string> userEventBatches() {
    std::lock_guard lock(mutex);
    return userEvents;
  }

  braid_server::BraidTestServer server;
  braid_server::ResourceHandler resources;
  std::atomic<int> parameterRequests{0};
  std::atomic<bool> failParameters{false};
  std::mutex mutex;
  std::vector<std::string> userEvents;
};

struct GraphFixture {
  GraphFixture() {
    platform::UserDefaults::resetStandardUserDefaults();
    platform::Bundle::setMainBundlePath(krv_testing::BuildRoot());
    KRVServices::setDefaultServerURLForTesting(platform::URL::fromString(server.server.batchURL()));
    // The usage-log uploader of this test: logs in the scratch root, uploads to the server.
    usageLogger->setLogDirectory(root / "YQPSkylogLogger");
    usageLogger->setServerURL(*platform::URL::fromString(server.server.usageLogURL()));
    auto uploads = KRVx_QXBSessionFetcherService::create();
    uploads->setAllowLocalhostRequest(true);
    usageLogger->setFetcherService(uploads);
    KRVx_YQPSkylogLogger::setSharedInstance(usageLogger);
    services_testing::KeepFetchesOnLoopback([this] { ++updateChecks; });
  }
  ~GraphFixture() {
    // Counts of interface uses wait on the main queue, holding the graph, until their delay has
    // passed: they are written now, into this test's root, and not by a graph that outlived it.
    time.advanceSeconds(KRVServices::kAPIEventFlushDelaySeconds);
    platform::RunLoop::main()->runUntilIdle();
    KRVx_YQPSkylogLogger::setSharedInstance(nullptr);
    KRVServices::resetForTest();
    KRVx_QXBSessionFetcher::setGlobalTestBlock(nullptr);
    KRVWaitForFileIOQueueWithTimeout(10);
    // Events logged while the graph went down are written on the logger's queue; they land
    // before the scratch root is removed, not into a directory made again after it.
    usageLogger->queue()->sync([] {});
  }

  platform::testing::ScratchRoot root;
  platform::ManualTimeScope time{static_cast<double>(std::time(nullptr)), 1000.0};
  GraphServer server;
  std::shared_ptr<KRVx_YQPSkylogLogger> usageLogger =
      KRVx_YQPSkylogLogger::createWithoutRegisteringObservers();
  std::atomic<int> updateChecks{0};
};

}  // namespace services_testing
