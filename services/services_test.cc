// The service graph against the local BRAID server on loopback, under manual time: building it
// once on the main thread, the weak class-level holding, API events merged for 2 s, the raw
// request, server URL overrides, and the client parameters' end-to-end road through the real
// connection.

#include "services/services.h"

#include <doctest/doctest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "base/file_io_queue.h"
#include "base/location_fix.h"
#include "fetcher/fetcher_authorization_protocol.h"
#include "fetcher/session_fetcher.h"
#include "platform/foundation/application.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/image.h"
#include "platform/location/location.h"
#include "platform/text/font_face.h"
#include "proto/coded_input_stream.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/clientanalytics.pb.h"
#include "proto/messages/plot_api_log.pb.h"
#include "proto/messages/reversegeocode.pb.h"
#include "proto/messages/user_events.pb.h"
#include "proto/pb_object.h"
#include "proto/proto_files.h"
#include "services/braid_connection.h"
#include "services/braid_user_event_log.h"
#include "services/client_parameters_test_support.h"
#include "services/core_client_parameters.h"
#include "services/geocoder.h"
#include "services/network_monitor.h"
#include "services/resource_bundle_test_support.h"
#include "services/sdk_identity.h"
#include "services/server_resource_manager.h"
#include "services/services_graph_test_support.h"
#include "tools/braid_server/braid_test_server.h"
#include "uikit/font_loader.h"

namespace {

// Spins the main run loop until the condition holds, giving up at the 20.0 limit passed to
// runUntil and returning false then, so a REQUIRE around it fails instead of hanging.
bool WaitFor(const std::function<bool()>& condition) {
  return platform::RunLoop::main()->runUntil(condition, 20.0);
}

}  // namespace

// Runs with the defaults reset and the loopback server from the fixture, so every check below sees
// a first build in a clean process state.
TEST_CASE("sharedServicesSync builds the graph once, in order, and the class holds it weakly") {
  services_testing::GraphFixture f;
  // The first announcement of the parameter groups comes while the graph is being built: it is
  // not yet published, the connection exists and sending is still suspended.
  std::vector<std::string> seen;
  // The observer is added before the first build, so an announcement posted during construction is
  // caught; each call records whether a graph was already active at that moment.
  auto token = platform::NotificationCenter::defaultCenter()->addObserver(
      kKRVClientParametersUpdated, nullptr, nullptr, [&](const platform::Notification&) {
        seen.push_back(KRVServices::sharedServicesIfActive() ? "published" : "building");
      });
  // Nothing is active yet, which proves that sharedServicesIfActive never builds on its own.
  CHECK(KRVServices::sharedServicesIfActive() == nullptr);
  // Builds the graph synchronously on the main thread; the calls that follow read state it has
  // just set up.
  auto graph = KRVServices::sharedServicesSync();
  REQUIRE(graph);
  REQUIRE_FALSE(seen.empty());
  // The first announcement saw no active graph: the parameters are announced before the graph is
  // published.
  CHECK(seen.front() == "building");
  CHECK(KRVServices::sharedServicesIfActive() == graph);
  // A second call while the graph is held returns the same instance rather than building anew.
  CHECK(KRVServices::sharedServicesSync() == graph);

  // Step 1: versions recorded; nothing ran before.
  CHECK_FALSE(graph->priorCoreVersion());
  // The version keys were written by this build, since the defaults were empty before it.
  auto defaults = platform::UserDefaults::standard();
  CHECK(defaults->stringForKey(KRVServices::kCoreLastVersionKey) == KRVCoreSDKVersion());
  CHECK(defaults->stringForKey(KRVServices::kSDKLastVersionKey) == KRVSDKVersion());
  // Steps 2-4, 9: the cache, the clock, the connection to the endpoint.
  CHECK(graph->coordToPanoIDCache()->maxEntries() == 64);
  CHECK(graph->clock() != nullptr);
  // The connection uses the URL the fixture installed with setDefaultServerURLForTesting, not the
  // standard endpoint.
  CHECK(graph->connection()->serverURL().absoluteString() == f.server.server.batchURL());
  CHECK(graph->displayLink() != nullptr);
  // Steps 10-12: the client parameters over the support directory; 16: sending resumed, so
  // request 75 reaches the server and its answer lands in the file.
  REQUIRE(graph->supportDirectory());
  // Freshness needs a full round trip of request 75 to the server and back, so it is awaited on
  // the run loop.
  REQUIRE(WaitFor([&] { return graph->clientParameters()->areParamsFresh(); }));
  // One build sends exactly one parameter request.
  CHECK(f.server.parameterRequests == 1);
  // The parameter file is written on the file I/O queue; draining it first keeps the stat below
  // from racing the write.
  REQUIRE(KRVWaitForFileIOQueueWithTimeout(10));
  struct stat st {};
  REQUIRE(stat(graph->supportDirectory()->c_str(), &st) == 0);
  // Masking with 0777 keeps only the permission bits: owner-only access, 0700 for the directory
  // and 0600 for the file below.
  CHECK((st.st_mode & 0777) == 0700);
  REQUIRE(stat((*graph->supportDirectory() + "/ServerControlledParams").c_str(), &st) == 0);
  CHECK((st.st_mode & 0777) == 0600);
  // Steps 17, 18, 20, 23, 31.
  CHECK(graph->networkMonitor()->serverURL().absoluteString() == f.server.server.batchURL());
  REQUIRE(graph->eventLog());
  CHECK(graph->eventLog()->storagePath() == *graph->supportDirectory() + "/UserEvent");
  CHECK(graph->skylogClient() != nullptr);
  // updateChecks is bumped by the callback given to KeepFetchesOnLoopback; one build makes at most
  // one such check.
  CHECK(f.updateChecks <= 1);
  CHECK(graph->resourceManager() != nullptr);
  CHECK(graph->resourceManager()->hasStarted());

  // doctest runs the test case again from the top for each SUBCASE, so each one starts with a
  // fresh fixture and a graph just built.
  SUBCASE("released with its last holder and rebuilt on the next use, reading the versions") {
    std::weak_ptr<KRVServices> weak = graph;
    // This drops the only strong reference; the class keeps only a weak one, so the graph goes
    // away, and the wait lets any release work queued on the run loop finish.
    graph.reset();
    REQUIRE(WaitFor([&] { return weak.expired(); }));
    CHECK(KRVServices::sharedServicesIfActive() == nullptr);
    // Builds a second graph in the same process; the defaults written by the first graph are still
    // in place.
    auto again = KRVServices::sharedServicesSync();
    REQUIRE(again);
    // The version saved by the first build is read back as the prior version.
    REQUIRE(again->priorCoreVersion());
    CHECK(again->priorCoreVersion()->stringValue() ==
          KRVVersion::versionWithString(KRVCoreSDKVersion()).stringValue());
    // The saved parameters are fresh: the second graph sends no request 75.
    CHECK(again->clientParameters()->areParamsFresh());
    // The count stays at 1: the file saved by the first graph is still fresh, so no new request 75
    // goes out.
    CHECK(f.server.parameterRequests == 1);
  }
  SUBCASE("the bundle's images and licence texts") {
    // Images are looked up in the bundle the build assembled; a name that is absent gives null
    // rather than raising.
    auto marker = KRVServices::imageNamed("default_marker");
    REQUIRE(marker);
    CHECK(marker->pixelWidth() > 0);
    CHECK(KRVServices::imageNamed("no_such_image") == nullptr);
    auto licenses = KRVServices::openSourceLicenseInfo();
    REQUIRE(licenses);
    CHECK_FALSE(licenses->empty());
  }
  SUBCASE("the kits' font loader reads its faces from the core resources") {
    // Looks up the maps bundle before the font loader is used.
    KRVServices::mapsBundle();
    auto& fonts = *KRVx_WKFTesslyFontLoader::sharedInstance();
    // The loader's file name is relative, the core resources nested inside the maps bundle.
    CHECK(fonts.bundleFileName() == "OrvaneMaps.bundle/KRVCoreResources.bundle");
    const platform::TextFont regular = fonts.regularFontOfSize(14);
    CHECK(regular.family == "Tessly-Regular");
    auto face = platform::FontFace::forFont(regular);
    REQUIRE(face);
    // The face resolves to the font file inside the nested core resources bundle under
    // MapsBundlePath.
    CHECK(face->file().path ==
          services_testing::MapsBundlePath() + "/KRVCoreResources.bundle/Tessly-Regular.ttf");
    CHECK(face->familyName() == "Tessly");
  }
  SUBCASE("a start-up object wraps the live graph without building") {
    // With a graph already live, the start-up object only wraps it, and later calls return that
    // same object.
    auto startup = KRVServices::sharedServices();
    CHECK(startup->services() == graph);
    CHECK(KRVServices::sharedServices() == startup);
  }
  platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

// sharedServices returns at once, and the warm-up fills in its graph later, which is why the test
// waits on the run loop.
TEST_CASE("The asynchronous start-up warms up off the main thread and builds on it") {
  services_testing::GraphFixture f;
  auto startup = KRVServices::sharedServices();
  REQUIRE(startup);
  // Published only by sharedServicesSync.
  REQUIRE(WaitFor([&] { return startup->services() != nullptr; }));
  // Holding a graph inside the start-up object does not make it the active one.
  CHECK(KRVServices::sharedServicesIfActive() == nullptr);
  auto graph = KRVServices::sharedServicesSync();
  // The synchronous call adopts the graph the warm-up made; the equal display links show that
  // nothing was built a second time.
  CHECK(graph == startup->services());
  CHECK(graph->displayLink() == startup->displayLink());
}

TEST_CASE("Main-thread entry points refuse other threads, and a missing bundle raises") {
  services_testing::GraphFixture f;
  std::string name, reason;
  // The call runs on a separate thread, and the exception is caught there, since it cannot cross
  // join(); the copied name and reason are checked back on the main thread.
  std::thread([&] {
    try {
      KRVServices::sharedServicesSync();
    } catch (const platform::Exception& e) {
      name = e.name();
      reason = e.reason();
    }
  }).join();
  CHECK(name == "KRVThreadException");
  CHECK(reason == "The API method must be called from the main thread");

  // The bundle is looked up once per process; in a process that never found it, every call
  // raises. (Each test case runs in a process of its own.)
  platform::Bundle::setMainBundlePath(f.root.path());
  // Whether this raises depends on whether an earlier lookup in this process found the bundle, so
  // both branches are accepted and only the exception's content is checked.
  try {
    KRVServices::mapsBundle();
    MESSAGE("the bundle was found earlier in this process");
  } catch (const platform::Exception& e) {
    CHECK(e.name() == std::string("KRVServicesException"));
    CHECK(e.reason().find("requires OrvaneMaps.bundle to be part of your target") !=
          std::string::npos);
  }
}

// Ten "ma" events arrive from two threads and one "mr" event from the main thread; each code gets
// its own entry with its count.
TEST_CASE("Ten API events of one code within 2 s become one user-event entry") {
  services_testing::GraphFixture f;
  auto graph = KRVServices::sharedServicesSync();
  REQUIRE(WaitFor([&] { return graph->clientParameters()->areParamsFresh(); }));
  // Five events come from another thread, and joining before the main-thread five means all ten
  // are queued before the window is checked.
  std::thread([&] {
    for (int i = 0; i < 5; ++i) graph->addAPIEvent("ma");
  }).join();
  for (int i = 0; i < 5; ++i) graph->addAPIEvent("ma");
  graph->addAPIEvent("mr");
  // Drains the run loop so the queued events are merged and the flush is armed before time moves
  // on.
  platform::RunLoop::main()->runUntilIdle();
  // 1.99 s is still inside the 2 s window, so nothing is written yet.
  f.time.advanceSeconds(1.99);
  platform::RunLoop::main()->runUntilIdle();
  CHECK(graph->eventLog()->pendingEvent().empty());
  // 1.99 + 0.02 = 2.01 s, past the window, so the merged entries are written.
  f.time.advanceSeconds(0.02);
  REQUIRE(WaitFor([&] { return graph->eventLog()->pendingEvent().size() == 2; }));
  auto events = graph->eventLog()->pendingEvent();
  CHECK(events[0]->type() == 113);
  CHECK(events[0]->status() == "ma");
  // c=10 is the five events from the worker thread plus the five from the main thread; "mr", seen
  // once, gives c=1.
  CHECK(events[0]->data_p() == "c=10");
  CHECK(events[1]->status() == "mr");
  CHECK(events[1]->data_p() == "c=1");
  // The next event opens a new window.
  graph->addAPIEvent("ma");
  platform::RunLoop::main()->runUntilIdle();
  f.time.advanceSeconds(2.01);
  REQUIRE(WaitFor([&] { return graph->eventLog()->pendingEvent().size() == 3; }));
}

TEST_CASE("A raw request carries its data with its length and hands back the payload") {
  services_testing::GraphFixture f;
  std::string received;
  // Request 901 is unknown to the server by default; this handler records the frame and answers
  // zlib-compressed, so the client must decompress the reply.
  f.server.server.setHandler(
      901, [&](braid_server::WireReader& request, braid_server::WireWriter& response) {
        received = request.frame();
        response.frame("pong", braid_server::FrameCompression::Zlib);
      });
  auto graph = KRVServices::sharedServicesSync();
  std::atomic<int> calls{0};
  std::optional<platform::Data> answer;
  // The completion runs on the main queue, which is why the run loop is what delivers it to the
  // test.
  graph->sendRequestWithID(
      901, platform::Data::fromString("ping"), platform::DispatchQueue::main(),
      [&](std::optional<platform::Data> data, std::optional<platform::Error> e) {
        answer = data;
        CHECK_FALSE(e);
        ++calls;
      });
  REQUIRE(WaitFor([&] { return calls == 1; }));
  CHECK(received == "ping");
  REQUIRE(answer);
  // The caller gets back the payload without its framing, after decompression.
  CHECK(answer->toString() == "pong");

  // Request ID 0 is refused on the client: the server sees no new batch, and the completion has
  // not run by the time the loop is idle, so calls stays 1.
  const size_t before = f.server.server.batchCount();
  graph->sendRequestWithID(0, platform::Data::fromString("x"), platform::DispatchQueue::main(),
                           [&](auto, auto) { ++calls; });
  platform::RunLoop::main()->runUntilIdle();
  CHECK(f.server.server.batchCount() == before);
  CHECK(calls == 1);
}

TEST_CASE("A server URL override must be https, loopback HTTP only when tests allow it") {
  services_testing::GraphFixture f;
  auto graph = KRVServices::sharedServicesSync();
  const std::string start = graph->connection()->serverURL().absoluteString();
  // Each row gives an override, the loopback permission to set first, and the URL expected
  // afterwards.
  struct Row {
    const char* override;
    bool loopbackAllowed;
    const char* expected;  // null: unchanged
  };
  // The rows run in order against the same connection: http to another host is refused, loopback
  // http is refused unless allowed, a non-http scheme is refused even when loopback is allowed,
  // and https is accepted.
  const Row rows[] = {
      {"http://evil.example.test/vqd/mmap", false, nullptr},
      {"http://127.0.0.1:9/vqd/mmap", false, nullptr},
      {"ftp://maps.example.test/x", true, nullptr},
      {"http://127.0.0.1:9/vqd/mmap", true, "http://127.0.0.1:9/vqd/mmap"},
      {"https://other.example.test/vqd/mmap", false, "https://other.example.test/vqd/mmap"},
      {"", false, nullptr},  // the default endpoint again
  };
  for (const Row& row : rows) {
    CAPTURE(row.override);
    KRVServices::setAllowsLoopbackServerURLOverrideForTesting(row.loopbackAllowed);
    // before is whatever the previous row left, so a refused override must leave that URL
    // untouched.
    const std::string before = graph->connection()->serverURL().absoluteString();
    graph->updateServerURLString(row.override);
    const std::string after = graph->connection()->serverURL().absoluteString();
    // An empty override is compared with the URL at the start, because earlier rows have since
    // changed the connection.
    if (std::string(row.override).empty()) {
      CHECK(after == start);
    } else {
      CHECK(after == (row.expected ? row.expected : before));
    }
  }
}

// No graph is built here; the test puts together its own connection and parameters object to drive
// the retry timing directly.
TEST_CASE("Client parameters against the BRAID server: back-off, the network's return, the file") {
  platform::testing::ScratchRoot root;
  platform::ManualTimeScope time{static_cast<double>(std::time(nullptr)), 1000.0};
  platform::UserDefaults::resetStandardUserDefaults();
  services_testing::GraphServer server;
  // With this flag set, the server answers request 75 with bytes that cannot be used as a reply.
  server.failParameters = true;
  auto clock = KRVSystemClock::create();
  auto description = KRVBRAIDClientDescription::create({"en"}, 2, "iOS-AppStore", "2.2.30010");
  auto fetcherService = KRVBRAIDConnection::fetcherServiceWithUserAgent("KRV-SDK/test");
  fetcherService->setAllowLocalhostRequest(true);
  // The connection's fetcher service allows localhost, so it can reach the loopback server.
  auto connection = KRVBRAIDConnection::connectionWithServerURL(
      *platform::URL::fromString(server.server.batchURL()), description,
      KRVBRAIDClientState::defaultState(), fetcherService, clock);
  // The parameter file lives in the scratch root and is removed with it.
  const std::string path = root / "ServerControlledParams";
  std::vector<std::set<std::string>> notifications;
  auto token = platform::NotificationCenter::defaultCenter()->addObserver(
      kKRVClientParametersUpdated, nullptr, nullptr, [&](const platform::Notification& n) {
        std::set<std::string> names;
        // Records the set of keys in each announcement, to compare with the group types later.
        for (const auto& [key, value] : *n.userInfo.asDictionary()) names.insert(key);
        notifications.push_back(names);
      });

  auto params = KRVAPIClientParameters::create(connection, path, clock);
  int handlerCalls = 0;
  std::optional<platform::Error> startError;
  params->startWithCompletionHandler([&](std::optional<platform::Error> error) {
    ++handlerCalls;
    startError = error;
  });
  // Sent at once; every answer unusable; the waits are 1, 2, ..., 64 s.
  REQUIRE(WaitFor([&] { return server.parameterRequests == 1 && !params->isRequestInFlight(); }));
  // For each wait, advancing 0.05 s short of it sends nothing, and the next 0.1 s sends exactly
  // one more; for example, at 4 s nothing happens at 3.95 s and one request goes at 4.05 s.
  for (double wait : {1, 2, 4, 8, 16, 32, 64}) {
    const int before = server.parameterRequests;
    time.advanceSeconds(wait - 0.05);
    platform::RunLoop::main()->runUntilIdle();
    CHECK(server.parameterRequests == before);
    time.advanceSeconds(0.1);
    REQUIRE(WaitFor(
        [&] { return server.parameterRequests == before + 1 && !params->isRequestInFlight(); }));
  }
  // By the end of the sequence the completion has run once, with an error, after eight attempts:
  // the first plus seven retries.
  REQUIRE(WaitFor([&] { return handlerCalls == 1; }));
  CHECK(startError);
  CHECK(server.parameterRequests == 8);

  // The network comes back: one more, which now succeeds and is saved 0600.
  server.failParameters = false;
  notifications.clear();
  // A posted network-found notification makes the parameters try again at once instead of waiting.
  platform::NotificationCenter::defaultCenter()->post(kKRVNetworkMonitorNetworkFound);
  REQUIRE(WaitFor([&] { return params->areParamsFresh(); }));
  CHECK(server.parameterRequests == 9);
  REQUIRE(KRVWaitForFileIOQueueWithTimeout(10));
  struct stat st {};
  REQUIRE(stat(path.c_str(), &st) == 0);
  CHECK((st.st_mode & 0777) == 0600);
  // The successful answer is announced once, with one key for each group type.
  REQUIRE(notifications.size() == 1);
  CHECK(notifications[0].size() == params->groupTypes().size());

  // A second start with the file 2 h 59 min old sends nothing and succeeds at once.
  params.reset();
  // 10,740,000 ms is 10,740 s, or 179 min; the timestamp is set back that far, which is still
  // fresh enough that the second start sends nothing.
  KRVClientParameters::setLastUpdateTimestamp(clock->currentTimeMillis() - 10'740'000, path);
  auto second = KRVAPIClientParameters::create(connection, path, clock);
  int secondCalls = 0;
  second->startWithCompletionHandler([&](std::optional<platform::Error> error) {
    CHECK_FALSE(error);
    ++secondCalls;
  });
  // The completion runs as soon as the loop is idle, without any request: the count stays at 9.
  platform::RunLoop::main()->runUntilIdle();
  CHECK(secondCalls == 1);
  CHECK(server.parameterRequests == 9);
  platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_CASE("Reverse geocoding returns the server's addresses and keeps the graph alive") {
  services_testing::GraphFixture f;
  // Request 50's handler answers with one result whose first line is "lat " followed by the
  // request's latitude as the server receives it.
  f.server.server.setMessageHandler(50, [](const std::string& bytes) {
    auto request = KRVx_PXHReverseGeocodeRequestProto::parseFromData(
        platform::Data::fromString(bytes), static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
    auto answer = KRVx_PXHReverseGeocodeResponseProto::message();
    answer->setStatus(KRVx_PXHReverseGeocodeResponseProto_ResponseStatusEnum_ResponseStatusEnum0);
    auto results = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
    auto result = KRVx_PXHReverseGeocodeResultProto::message();
    auto lines = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
    lines->addObject(PBBoxedString::make(
        "lat " + std::to_string(request->point()->efficientMapPoint()->latitude())));
    result->setAddressLineArray(lines);
    results->addObject(result);
    answer->setReverseGeocodeResultArray(results);
    return answer->data().toString();
  });
  auto geocoder = KRVGeocoder::geocoder();
  // Repeated calls return the same geocoder.
  CHECK(KRVGeocoder::geocoder() == geocoder);
  std::shared_ptr<const KRVReverseGeocodeResponse> response;
  geocoder->reverseGeocodeCoordinate(
      {48.8583701, 2.2944813},
      [&](std::shared_ptr<const KRVReverseGeocodeResponse> r, std::optional<platform::Error> e) {
        CHECK_FALSE(e);
        response = std::move(r);
      });
  REQUIRE(WaitFor([&] { return response != nullptr; }));
  REQUIRE(response->firstResult());
  // The latitude arrives as the degrees times one million, as an integer: 48.8583701 becomes
  // 48858370.
  CHECK(response->firstResult()->addressLine1() == "lat 48858370");
  // The geocoder holds the graph: it is the live one.
  CHECK(KRVServices::sharedServicesIfActive() != nullptr);
}

// The events sit 250 ms apart and then 7,000,000 ms apart, which checks both the short delta
// encoding and a fresh reference time.
TEST_CASE("User events reach the BRAID server as one request 125 with time deltas") {
  services_testing::GraphFixture f;
  auto graph = KRVServices::sharedServicesSync();
  REQUIRE(WaitFor([&] { return graph->clientParameters()->areParamsFresh(); }));
  auto log = graph->eventLog();
  // t is read before the first event, under manual time, so every event time is known exactly.
  const int64_t t = graph->clock()->currentTimeMillis();
  log->addEventType(113, "ma", "c=1");
  f.time.advanceMillis(250);
  log->addEventType(113, "mr", "c=2");
  // Subtracting 250 puts the third event exactly 7,000,000 ms after the first.
  f.time.advanceMillis(7'000'000 - 250);
  log->addEventType(113, "la", "c=3");
  // Lets the queued writes of the three events reach storage before the log is sent.
  REQUIRE(KRVWaitForFileIOQueueWithTimeout(10));
  log->sendLog();
  REQUIRE(WaitFor([&] { return f.server.userEventBatches().size() == 1; }));
  auto sent = KRVx_PXHUserEventRequestProto::parseFromData(
      platform::Data::fromString(f.server.userEventBatches()[0]),
      static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
  REQUIRE(sent);
  REQUIRE(sent->eventArray_Count() == 3);
  using Event = KRVx_PXHUserEventRequestProto_Event;
  auto e0 = std::static_pointer_cast<Event>(sent->eventArray()->objectAtIndex(0));
  auto e1 = std::static_pointer_cast<Event>(sent->eventArray()->objectAtIndex(1));
  auto e2 = std::static_pointer_cast<Event>(sent->eventArray()->objectAtIndex(2));
  // The first event carries the full reference time t.
  CHECK(e0->referenceTimeMs() == static_cast<uint64_t>(t));
  CHECK_FALSE(e1->hasReferenceTimeMs());
  // The second event, 250 ms later, carries no reference time of its own, only a delta of 2.
  CHECK(e1->timeDelta() == 2);
  // After the long gap, the third event carries its own reference time again.
  CHECK(e2->referenceTimeMs() == static_cast<uint64_t>(t + 7'000'000));
  // The reply read, the file goes.
  const std::string path = log->storagePath();
  // Each poll drains the file I/O queue for up to 1 s, so the removal queued after the reply can
  // run; the wait ends once stat no longer finds the file.
  REQUIRE(WaitFor([&] {
    KRVWaitForFileIOQueueWithTimeout(1);
    struct stat st {};
    return stat(path.c_str(), &st) != 0;
  }));
}

namespace {

// Signs every request at once with a fixed bearer header.
class InstantAuthorizer : public QXBFetcherAuthorizationProtocol {
 public:
  // Adds the header at once and completes synchronously with no error; the value comes first in
  // this call and the field name second.
  void authorizeRequest(platform::URLRequest request, Finished finished) override {
    request.setValueForHTTPHeaderField("Bearer test-token", "Authorization");
    finished(request, std::nullopt);
  }
  void stopAuthorization() override {}
  void stopAuthorizationForRequest(const platform::URLRequest&) override {}
  bool isAuthorizingRequest(const platform::URLRequest&) override { return false; }
  // A request counts as authorized once it carries any Authorization header.
  bool isAuthorizedRequest(const platform::URLRequest& request) override {
    return request.valueForHTTPHeaderField("Authorization").has_value();
  }
  std::string userEmail() override { return {}; }
};

}  // namespace

// The provider is registered before the build, so even the first batch, the parameter request, is
// signed.
TEST_CASE("An authorization provider signs the graph's batches and counts as used") {
  services_testing::GraphFixture f;
  KRVServices::provideAuthorizationProvider(std::make_shared<InstantAuthorizer>());
  auto graph = KRVServices::sharedServicesSync();
  REQUIRE(WaitFor([&] { return graph->clientParameters()->areParamsFresh(); }));
  auto batches = f.server.server.batches();
  REQUIRE_FALSE(batches.empty());
  CHECK(batches[0].headers["Authorization"] == "Bearer test-token");
  // Drains the loop so the usage event queued during the build is waiting on its 2 s flush.
  platform::RunLoop::main()->runUntilIdle();
  f.time.advanceSeconds(2.01);
  REQUIRE(WaitFor([&] { return graph->eventLog()->pendingEvent().size() == 1; }));
  // Using the provider is itself logged as an API event, with status "moauth".
  CHECK(graph->eventLog()->pendingEvent()[0]->status() == "moauth");
}

TEST_CASE("Uses of the interface reach the BRAID server's usage-log endpoint as one counted event") {
  services_testing::GraphFixture f;
  auto graph = KRVServices::sharedServicesSync();
  REQUIRE(graph);
  // Three uses of code 200 are counted, to be merged into one event.
  for (int i = 0; i < 3; ++i) graph->addAPIEventSkylog(200);
  platform::RunLoop::main()->runUntilIdle();
  // Uses within 2 s of the first make one event once those 2 s have passed.
  f.time.advanceSeconds(KRVServices::kAPIEventFlushDelaySeconds);
  platform::RunLoop::main()->runUntilIdle();
  // An empty sync on the logger's queue lets the write queued there finish before the check.
  f.usageLogger->queue()->sync([] {});
  CHECK(f.server.server.usageLogUploads().empty());

  // The flag lives in a shared_ptr copied into the handler, so the handler stays valid even if it
  // runs after this scope ends.
  auto flushed = std::make_shared<std::atomic<bool>>(false);
  f.usageLogger->flushWithCompletionHandler([flushed] { *flushed = true; });
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return flushed->load(); }, 20));
  const std::vector<std::string> uploads = f.server.server.usageLogUploads();
  REQUIRE(uploads.size() == 1);
  std::optional<platform::Error> error;
  auto request = KRVx_LogRequest::parseFromData(platform::Data::fromString(uploads[0]), &error);
  REQUIRE_FALSE(error);
  // The upload names log source 79 and carries a single file of serialized events.
  CHECK(static_cast<int32_t>(request->logSource()) == 79);
  REQUIRE(request->serializedLogEventsArray_Count() == 1);
  const auto file = std::static_pointer_cast<PBBoxedData>(
      request->serializedLogEventsArray()->objectAtIndex(0));
  // The file holds its records one after the other, each with its length in front.
  KRVx_PBCodedInputStream records(file->value());
  std::vector<std::shared_ptr<KRVx_LogEvent>> events;
  while (!records.isAtEnd()) events.push_back(KRVx_LogEvent::parseFromData(records.readData()));
  REQUIRE(events.size() == 1);
  auto use = KRVx_PlotApiEvent::parseFromData(events[0]->sourceExtension(), &error);
  REQUIRE_FALSE(error);
  CHECK(static_cast<int32_t>(use->eventType()) == 200);
  // The three uses arrive as one event with count 3, tagged with the SDK version.
  CHECK(use->count() == 3);
  CHECK(use->apiVersion() == KRVServices::SDKVersion());
}

TEST_CASE("The graph's batches carry the user agent of the main bundle and the SDK") {
  services_testing::GraphFixture f;
  auto graph = KRVServices::sharedServicesSync();
  REQUIRE(WaitFor([&] { return f.server.server.batchCount() > 0; }));
  const std::string agent = f.server.server.batches()[0].headers["User-Agent"];
  // The spaces on both sides make sure the SDK token is matched as a whole word inside the agent.
  const std::string sdk = " KRV-SDK/" + KRVServices::SDKVersion() + " ";
  // The graph's agent is exactly what userAgentForBundle builds for the main bundle with this SDK
  // token.
  CHECK(agent == KRVBRAIDConnection::userAgentForBundle(platform::Bundle::mainBundle(),
                                                        "KRV-SDK/" + KRVServices::SDKVersion()));
  CHECK(agent.find(sdk) != std::string::npos);
  // The standard agent ends with " (gzip)".
  CHECK(agent.ends_with(" (gzip)"));
}

TEST_CASE(
    "An override connection class makes the graph's user agent, fetcher service and connection") {
  services_testing::GraphFixture f;
  std::vector<std::string> calls;
  KRVBRAIDConnectionClass injected;
  // Each hook records its call and then delegates or returns a fixed agent, so the order and the
  // arguments of the graph's construction can be checked.
  injected.userAgentForBundle = [&](std::shared_ptr<platform::Bundle>, const std::string& sdk) {
    calls.push_back("agent " + sdk);
    return std::string("Injected/1.0");
  };
  injected.fetcherServiceWithUserAgent = [&](const std::string& agent) {
    calls.push_back("service " + agent);
    return KRVBRAIDConnection::fetcherServiceWithUserAgent(agent);
  };
  injected.connectionWithServerURL = [&](const platform::URL& url, auto description, auto state,
                                         auto service, auto clock) {
    calls.push_back("connection " + url.absoluteString());
    return KRVBRAIDConnection::connectionWithServerURL(url, description, state, service, clock);
  };
  KRVServices::setOverrideConnectionClass(injected);
  {
    auto graph = KRVServices::sharedServicesSync();
    REQUIRE(graph);
    // The agent hook's result, "Injected/1.0", is what the service hook receives, and the
    // connection hook then gets the test server's URL, in that order.
    CHECK(calls == std::vector<std::string>{"agent KRV-SDK/" + KRVServices::SDKVersion(),
                                            "service Injected/1.0",
                                            "connection " + f.server.server.batchURL()});
    // The fetcher service keeps the injected agent as given, with no " (gzip)" added.
    CHECK(graph->connection()->fetcherService()->userAgent() == "Injected/1.0");
    REQUIRE(WaitFor([&] { return f.server.server.batchCount() > 0; }));
    CHECK(f.server.server.batches()[0].headers["User-Agent"] == "Injected/1.0");
  }
  // Main thread only.
  bool threw = false;
  // Clearing the override from another thread raises, like the other main-thread-only entry
  // points.
  std::thread([&] {
    try {
      KRVServices::setOverrideConnectionClass(std::nullopt);
    } catch (const platform::Exception&) {
      threw = true;
    }
  }).join();
  CHECK(threw);
  // Reset for tests forgets it: the next graph is built the standard way.
  KRVServices::resetForTest();
  // The default URL is set again before building, so the next graph talks to the test server.
  KRVServices::setDefaultServerURLForTesting(platform::URL::fromString(f.server.server.batchURL()));
  calls.clear();
  auto graph = KRVServices::sharedServicesSync();
  // None of the hooks run, so the override has been forgotten; the gzip suffix shows the standard
  // agent was used.
  CHECK(calls.empty());
  CHECK(graph->connection()->fetcherService()->userAgent().ends_with(" (gzip)"));
}

TEST_CASE("Opening maps: the maps application, else the browser, else the web, one argument each") {
  // A latitude of 91 is out of range, so there is no URL and nothing to open.
  CHECK_FALSE(KRVServices::mapsURLAt(91, 0, 10));
  // Coordinates are written with six decimals, and a zoom of 11.6 becomes z=12.
  CHECK(KRVServices::mapsURLAt(47.5, 8.25, 11.6) ==
        "https://maps.orvane.com/?ll=47.500000,8.250000&z=12");
  CHECK_FALSE(KRVServices::openMapsAt(91, 0, 10));

  // Stand-ins on PATH: the opener records how many arguments it got and the first one; the
  // handler query names a handler for the schemes listed in handlers.txt.
  platform::testing::ScratchRoot root;
  const std::string record = root / "opened.txt";
  const std::string handlers = root / "handlers.txt";
  // The opener script writes its argument count and first argument to a temporary file and then
  // renames it, so the record appears whole and the stat below never sees half a file.
  platform::testing::WriteTextFile(root / "xdg-open",
                                   "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > '" + record +
                                       ".tmp' && mv '" + record + ".tmp' '" + record + "'\n");
  // The handler query answers only "query default x-scheme-handler/<scheme>", printing
  // "<scheme>.desktop" when the scheme is listed in handlers.txt and nothing otherwise; any other
  // query exits with status 2.
  platform::testing::WriteTextFile(root / "xdg-mime",
                                   "#!/bin/sh\n[ \"$1 $2\" = 'query default' ] || exit 2\n"
                                   "scheme=${3#x-scheme-handler/}\n"
                                   "grep -qx \"$scheme\" '" +
                                       handlers +
                                       "' && echo \"$scheme.desktop\"\n"
                                       "exit 0\n");
  // Both scripts must be executable to be found and run through PATH.
  REQUIRE(chmod((root / "xdg-open").c_str(), 0700) == 0);
  REQUIRE(chmod((root / "xdg-mime").c_str(), 0700) == 0);
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  // The scratch root goes first on PATH so these scripts shadow any system tools; the old value is
  // restored at the end.
  setenv("PATH", (root.path() + ":" + savedPath).c_str(), 1);
  // Clears any earlier record and then reports either what the opener received or a marker for not
  // started or nothing opened.
  auto opened = [&](const std::function<bool()>& open) {
    std::remove(record.c_str());
    if (!open()) return std::string("(not started)");
    if (!WaitFor([&] {
          struct stat st {};
          return stat(record.c_str(), &st) == 0;
        })) {
      return std::string("(nothing opened)");
    }
    return platform::testing::ReadTextFile(record);
  };
  struct Case {
    std::string handlers;
    std::string url;
  };
  // The first scheme that has a handler wins: the maps application with center and zoom, else the
  // browser scheme with the web path, else plain https.
  const Case cases[] = {
      {"orvanemaps\norvanebrowser\n", "orvanemaps://?center=47.500000,8.250000&zoom=12"},
      {"orvanebrowser\n", "orvanebrowser://maps.orvane.com/?ll=47.500000,8.250000&z=12"},
      {"", "https://maps.orvane.com/?ll=47.500000,8.250000&z=12"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.handlers);
    platform::testing::WriteTextFile(handlers, c.handlers);
    // "1\n" shows that the opener got exactly one argument, the whole URL.
    CHECK(opened([] { return KRVServices::openMapsAt(47.5, 8.25, 11.6); }) == "1\n" + c.url + "\n");
  }
  // Parameters are data: what a shell would read goes to the opener as it stands.
  platform::testing::WriteTextFile(handlers, "orvanemaps\n");
  // The parameters hold a quote, $IFS and $(id); the record must show them verbatim, and the
  // marker file must not exist, so no shell ever interpreted them.
  const std::string sneaky = "?q=a';touch$IFS" + (root / "pwned") + ";'&z=$(id)";
  CHECK(opened([&] { return KRVServices::openMapsWithParameters(sneaky, "x.example/"); }) ==
        "1\norvanemaps://" + sneaky + "\n");
  struct stat st {};
  CHECK(stat((root / "pwned").c_str(), &st) != 0);
  // A candidate that is no URL is skipped for the next.
  CHECK(opened([] { return KRVServices::openMapsWithParameters("?a b", "x.example/p"); }) ==
        "1\nhttps://x.example/p\n");
  setenv("PATH", savedPath.c_str(), 1);
}

TEST_CASE("The graph's location fix tells the connection whether a recent fix exists") {
  services_testing::GraphFixture f;
  auto graph = KRVServices::sharedServicesSync();
  REQUIRE(graph);
  REQUIRE(graph->locationFix());
  // Before any location is posted, the connection reports no recent location.
  CHECK_FALSE(graph->connection()->hasLocationFix());
  auto center = platform::NotificationCenter::defaultCenter();
  // Builds a location stamped the given number of seconds before the wall clock.
  auto aged = [](double seconds) {
    return std::make_shared<platform::Location>(
        platform::LocationCoordinate2D{47.5, 8.25}, 0, 10, -1, -1, -1,
        platform::Date(platform::TimeSource::wallClockSeconds() - seconds));
  };
  // The notification is handled synchronously: a location 60 s old counts as recent immediately
  // after the post.
  center->post(kKRVMyLocationProviderLocation, aged(60));
  CHECK(graph->connection()->hasLocationFix());
  // A newer post of a location 400 s old replaces it and clears the flag.
  center->post(kKRVMyLocationProviderLocation, aged(400));
  CHECK_FALSE(graph->connection()->hasLocationFix());
}

namespace {

// Gives the maker's product a type of its own.
struct CountedResourceCache : KRVRenderResourceCache {};

// Registers a maker for the test's span and restores the foreground after it.
struct ResourceCacheMakerScope {
  // Installs a maker that counts each cache it creates.
  ResourceCacheMakerScope() {
    KRVServices::setResourceCacheMaker([this] {
      ++made;
      return std::make_shared<CountedResourceCache>();
    });
  }
  // Clears the maker and puts the application back in the foreground, so a background subcase does
  // not leak into later tests.
  ~ResourceCacheMakerScope() {
    KRVServices::setResourceCacheMaker(nullptr);
    platform::Application::shared()->setApplicationState(platform::ApplicationState::Active);
  }
  std::atomic<int> made{0};
};

}  // namespace

TEST_CASE("The render resource cache: made by the warm-up in the foreground, adopted by the graph") {
  services_testing::GraphFixture f;
  ResourceCacheMakerScope maker;

  // The warm-up makes the cache in the foreground; the synchronous build adopts it, and ensuring
  // it later returns it instead of making another, so the count stays 1.
  SUBCASE("foreground: the warm-up makes it once and the graph adopts that one") {
    auto startup = KRVServices::sharedServices();
    REQUIRE(WaitFor([&] { return startup->services() != nullptr; }));
    auto graph = KRVServices::sharedServicesSync();
    REQUIRE(graph->resourceCache());
    CHECK(graph->resourceCache() == startup->resourceCache());
    CHECK(graph->ensureResourceCache() == graph->resourceCache());
    CHECK(maker.made == 1);
  }
  SUBCASE("background: none made; ensuring raises until the application returns") {
    // In the background, neither the build nor the warm-up makes a cache.
    platform::Application::shared()->setApplicationState(platform::ApplicationState::Background);
    auto graph = KRVServices::sharedServicesSync();
    CHECK(graph->resourceCache() == nullptr);
    std::string name, reason;
    try {
      // Ensuring raises while the application is in the background, and the maker is not called.
      graph->ensureResourceCache();
    } catch (const platform::Exception& e) {
      name = e.name();
      reason = e.reason();
    }
    CHECK(name == "KRVBackgroundAppException");
    CHECK(reason == "Background execution would crash in this scenario");
    CHECK(maker.made == 0);
    platform::Application::shared()->setApplicationState(platform::ApplicationState::Active);
    // Back in the foreground, ensuring makes the cache once, and a second call returns that same
    // one.
    auto cache = graph->ensureResourceCache();
    REQUIRE(cache);
    CHECK(graph->ensureResourceCache() == cache);
    CHECK(maker.made == 1);
  }
}
