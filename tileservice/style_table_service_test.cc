/*
 * Tests of KRVStyleTableService run against an in-process server with resource and
 * client-parameter handlers and a real "Objects" store. Each test builds a Fixture, whose epoch 12
 * names tables for styles 5, 8 and 9. Services are made only after the client parameters are
 * fetched. Tests drive the main run loop until answers or notifications arrive, then wait for the
 * service's caches before reading the store through separate persistent caches of object type 7
 * (epoch resources) or 8 (tables), keyed by names such as the table URL.
 */
#include "tileservice/style_table_service.h"

#include <doctest/doctest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "fetcher/data_zlib_additions.h"
#include "platform/foundation/run_loop.h"
#include "proto/messages/p_x_h_user_event3.pb.h"
#include "proto/messages/user_event3.pb.h"
#include "proto/messages/visual_element_lite.pb.h"
#include "services/braid_connection_test_support.h"
#include "services/core_client_parameters.h"
#include "services/user_event3_logger.h"
#include "services/user_event3_logger_defaults.h"
#include "tiles/style_table.h"
#include "tileservice/cache_test_support.h"
#include "tileservice/core_client_parameters_style_source.h"
#include "tileservice/external_cache_adapter.h"
#include "tileservice/external_cache_style_table_loader.h"
#include "tileservice/persistent_object_data_cache.h"
#include "tileservice/stub_external_cache.h"
#include "tileservice/style_table_test_support.h"
#include "tools/braid_server/client_parameters_handler.h"
#include "tools/braid_server/resource_handler.h"

namespace {

using tileservice_test::FetchedClientParameters;
using tileservice_test::StyleTableBytes;

// Paths under 12 belong to epoch 12. kTable13 is the style-5 table of epoch 13, which only the
// application cache below supplies.
constexpr const char kTable5[] = "https://tables.test/12/5.sty";
constexpr const char kTable8[] = "https://tables.test/12/8.sty";
constexpr const char kTable13[] = "https://tables.test/13/5.sty";

// Gives the main run loop at most 30 seconds to make the condition true; callers REQUIRE the
// result, so a stall fails the test instead of hanging it.
bool RunUntil(const std::function<bool()>& condition) {
  return platform::RunLoop::main()->runUntil(condition, 30);
}

// The server with request 39 and 75 handlers, client parameters fetched from it, and the
// "Objects" store.
struct Fixture : tileservice_test::CacheStoreFixture {
  Fixture() {
    resources.install(net.server);
    parameters.install(net.server);
    parameters.setUnifiedWireFormatTiles(true);
    // Style 9's URL has no resource on the server. The first test checks that it is never fetched,
    // and the reset subcase uses it for a request that stays open.
    parameters.setEpochResources(
        braid_server::EpochResourcesSettings{12, {{5, kTable5}, {8, kTable8}, {9, "unused"}}, "c1"});
    resources.setResource(kTable5, {StyleTableBytes(5)});
    resources.setResource(kTable8, {StyleTableBytes(8)});
    objects = descriptor("Objects");
    // The observer passes a null object, so it counts updates from every service. The first test
    // expects two after loading styles 5 and 8.
    epochObserver = platform::NotificationCenter::defaultCenter()->addObserver(
        kKRVStyleTableServiceActiveEpochUpdate, nullptr, nullptr,
        [this](const platform::Notification&) { ++epochUpdates; });
  }
  // The observer's block captures this, so it must go before the fixture does.
  ~Fixture() { platform::NotificationCenter::defaultCenter()->removeObserver(epochObserver); }

  // Fetching first gives the service a paint group as soon as it starts. The REQUIREs stop the
  // test if either the fetch or create fails.
  std::shared_ptr<KRVStyleTableService> makeService(std::vector<int32_t> mapStyles) {
    REQUIRE(clientParameters->fetch(net.connection));
    auto service = KRVStyleTableService::create(net.connection, clientParameters, objects,
                                                std::move(mapStyles));
    REQUIRE(service);
    return service;
  }

  // Asks for a table; the answer lands in `answers`.
  void load(KRVStyleTableService& service, int32_t mapStyle, int32_t epoch) {
    // Handlers run on the serial queue `queue`, not the test thread, so answers is only touched
    // under mutex, as answerCount does.
    service.loadStyleTableForMapStyle(mapStyle, epoch, queue,
                                      [this](std::shared_ptr<KRVStyleTable> table) {
                                        std::lock_guard lock(mutex);
                                        answers.push_back(std::move(table));
                                      });
  }
  size_t answerCount() {
    std::lock_guard lock(mutex);
    return answers.size();
  }

  services_test::ConnectionFixture net;
  braid_server::ResourceHandler resources;
  braid_server::ClientParametersHandler parameters;
  std::shared_ptr<FetchedClientParameters> clientParameters =
      std::make_shared<FetchedClientParameters>();
  std::shared_ptr<KRVCacheStorageDescriptor> objects;
  std::shared_ptr<platform::DispatchQueue> queue =
      platform::DispatchQueue::createSerial("test.tables");
  std::mutex mutex;
  std::vector<std::shared_ptr<KRVStyleTable>> answers;
  std::atomic<int> epochUpdates{0};
  platform::NotificationObserverToken epochObserver = 0;
};

}  // namespace

// The first service lives in its own scope, so it is gone before a reader and a second service
// open the same store.
TEST_CASE("The current epoch's tables are fetched, stored raw-deflated and activate the epoch") {
  Fixture f;
  {
    auto service = f.makeService({5, 8});
    REQUIRE(RunUntil([&] { return f.epochUpdates.load() == 2; }));
    CHECK(service->enabled());
    CHECK(service->activeEpoch() == 12);
    REQUIRE(service->waitForCachesWithTimeout(30));
    // Only the service's map styles are fetched, as the server resource refresh. (Under a heavily
    // loaded machine a table's store can still be in flight when the second activation asks for
    // it, which fetches it once more; the count is therefore not pinned to one here.)
    CHECK(f.resources.requestCount(kTable5) >= 1);
    CHECK(f.resources.requestCount(kTable8) >= 1);
    CHECK(f.resources.requestCount("unused") == 0);
    // Only the first request's referer is checked.
    CHECK(f.resources.requests().front().referer == "serverResManRefresh");
  }

  // The stored bytes are the server's table, raw-deflated.
  auto tables = KRVPersistentObjectDataCache::create(f.objects, 8, f.queue, "reader");
  tables->startWithCompletionHandler(nullptr);
  std::optional<platform::Data> stored;
  tables->loadObjectDataWithName(kTable8,
                                 [&](const std::optional<platform::Data>& data, int32_t,
                                     const std::optional<platform::Date>&) { stored = data; });
  REQUIRE(tables->waitForQueueWithTimeout(30));
  REQUIRE(stored);
  // The stored bytes must inflate back to exactly what the server sent.
  CHECK(tileservice_test::ZlibRawInflate(*stored) == StyleTableBytes(8));

  // A second service over the same store starts with the epoch active and takes its tables from
  // the store.
  const size_t fetchedBefore = f.resources.requestCount(kTable5);
  auto again = f.makeService({5, 8});
  // The epoch becomes 12 without any new table fetch, because the stored active epoch is read at
  // start.
  REQUIRE(RunUntil([&] { return again->activeEpoch() == 12; }));
  f.load(*again, 5, 12);
  REQUIRE(RunUntil([&] { return f.answerCount() == 1; }));
  auto table = f.answers.front();
  REQUIRE(table);
  CHECK(table->isGlobalTable());
  CHECK(table->globalMapStyle() == 5);
  CHECK(f.resources.requestCount(kTable5) == fetchedBefore);

  // Style 6 has no table in epoch 12. Epoch 14 is newer than the active 12, so its miss makes the
  // client parameters expect 14. Epoch 11 is older.
  SUBCASE("a newer epoch without a table for the style asks for the client parameters again") {
    f.load(*again, 6, 14);
    f.load(*again, 6, 11);
    REQUIRE(RunUntil(
        [&] { return f.answerCount() == 3 && !f.clientParameters->expectedEpochs.empty(); }));
    CHECK_FALSE(f.answers[1]);
    CHECK_FALSE(f.answers[2]);
    // Only the newer one: an older epoch is answered with nothing and asks for nothing.
    CHECK(f.clientParameters->expectedEpochs == std::vector<int32_t>{14});
  }

  SUBCASE("a reset forgets the epoch and answers waiting callers with nothing") {
    // The reload after the reset finds no table, so nothing activates an epoch again.
    f.resources.setResource(kTable5, {"", "text/plain", 503});
    f.resources.setResource(kTable8, {"", "text/plain", 503});
    // The table of style 9 is in no store; its request is held at the server.
    f.net.server.setPacing({0, 0, 1});
    f.load(*again, 9, 12);
    // The held style-9 load is answered with null by the reset itself, before any reply, which
    // makes the second answer.
    again->clearAndReset();
    CHECK(again->activeEpoch() == 0);
    REQUIRE(RunUntil([&] { return f.answerCount() == 2; }));
    CHECK_FALSE(f.answers[1]);
    // Releasing the held reply means nothing is left in flight when the caches are drained.
    f.net.server.setPacing({});
    f.net.server.releaseReply();
    REQUIRE(again->waitForCachesWithTimeout(30));
    // The store keeps 0 as the active epoch.
    auto fresh = f.makeService({7});
    REQUIRE(fresh->waitForCachesWithTimeout(30));
    CHECK(fresh->activeEpoch() == 0);
    CHECK(again->activeEpoch() == 0);
  }
}

TEST_CASE("Table requests are merged and retried three times without a body") {
  Fixture f;
  // The service loads map style 7 eagerly, which the epoch does not name: only the callers below
  // make requests.
  auto service = f.makeService({7});

  // Both loads are made before the first answer, so the second joins the first one's request. Both
  // handlers get the same table pointer.
  SUBCASE("two loads of one key while it loads make one fetch and share the table") {
    f.load(*service, 5, 12);
    f.load(*service, 5, 12);
    REQUIRE(RunUntil([&] { return f.answerCount() == 2; }));
    REQUIRE(f.answers[0]);
    CHECK(f.answers[0] == f.answers[1]);
    CHECK(f.resources.requestCount(kTable5) == 1);
    // Decoded tables stay in memory.
    f.load(*service, 5, 12);
    REQUIRE(RunUntil([&] { return f.answerCount() == 3; }));
    CHECK(f.answers[2] == f.answers[0]);
    CHECK(f.resources.requestCount(kTable5) == 1);
  }

  SUBCASE("a server answering 503 three times gets three requests and every caller nothing") {
    SUBCASE("in the resource response") {
      f.resources.setResource(kTable5, {"", "text/plain", 503});
    }
    SUBCASE("as the HTTP status") {
      braid_server::ReplyFaults faults;
      faults.httpStatus = 503;
      f.net.server.setFaults(faults);
    }
    f.load(*service, 5, 12);
    f.load(*service, 5, 12);
    REQUIRE(RunUntil([&] { return f.answerCount() == 2; }));
    CHECK_FALSE(f.answers[0]);
    CHECK_FALSE(f.answers[1]);
    // Three requests, not six: the merged callers share one try sequence of kMaxTries.
    CHECK(f.resources.requestCount(kTable5) == 3);
  }
}

TEST_CASE("A cached table that inflates beyond the cap is dropped, not decoded") {
  Fixture f;
  // A table whose style is followed by a field of zeros that takes it just past the cap, so it
  // would decode if it were inflated; raw-deflated and stored as the table of style 5.
  std::string table = StyleTableBytes(5);
  // Padding exactly the cap with zeros, plus the table and the field header, makes the inflated
  // size just over kMaxInflatedTableBytes.
  size_t padding = KRVStyleTableService::kMaxInflatedTableBytes;
  table.push_back(0x7A);  // field 15, length-delimited
  // Writes padding as a base-128 varint: low seven bits per byte, with the high bit set while more
  // follow. For 300 that gives 0xAC 0x02. For the 64 MiB cap (2^26) it gives 0x80 0x80 0x80 0x20.
  for (size_t n = padding; n != 0; n >>= 7) {
    table.push_back(static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
  }
  table.append(padding, '\0');
  // Deflating the long run of zeros keeps the stored entry small, even though it inflates past the
  // cap.
  auto bomb = KRVx_qxb_dataByRawDeflatingData(platform::Data::fromString(table));
  REQUIRE(bomb);
  auto tables = KRVPersistentObjectDataCache::create(f.objects, 8, f.queue, "writer");
  tables->startWithCompletionHandler(nullptr);
  // Stored under kTable5's URL in object type 8, where the service looks before asking the server.
  tables->storeObjectDataWithName(kTable5, 0, *bomb, nullptr);
  REQUIRE(tables->waitForQueueWithTimeout(30));

  // Style 7 is not in epoch 12, so no eager load touches the planted entry. Only the load below
  // reads it.
  auto service = f.makeService({7});
  f.load(*service, 5, 12);
  // Inflating up to the cap writes 64 MiB: seconds under ThreadSanitizer on a loaded machine.
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return f.answerCount() == 1; }, 120));
  CHECK_FALSE(f.answers[0]);
  REQUIRE(service->waitForCachesWithTimeout(30));
  std::optional<platform::Data> left;
  tables->loadObjectDataWithName(kTable5,
                                 [&](const std::optional<platform::Data>& data, int32_t,
                                     const std::optional<platform::Date>&) { left = data; });
  REQUIRE(tables->waitForQueueWithTimeout(30));
  // The over-cap entry was also removed from the store, not just refused.
  CHECK_FALSE(left);
}

TEST_CASE("The active epoch is stored as plain digits and read back strictly") {
  // The round trip covers zero, a negative and both 32-bit extremes.
  for (int32_t epoch : {0, 12, -3, INT32_MAX, INT32_MIN}) {
    CHECK(KRVStyleTableService::DecodeActiveEpoch(KRVStyleTableService::EncodeActiveEpoch(epoch)) ==
          epoch);
  }
  // Each string here is rejected. They include a lone sign, leading zeros, "-0", a plus sign,
  // surrounding spaces, exponent notation and one past INT32_MAX.
  for (const char* bad :
       {"", "-", "012", "-0", "+12", " 12", "12 ", "1e3", "2147483648", "bplist00"}) {
    CAPTURE(bad);
    CHECK_FALSE(KRVStyleTableService::DecodeActiveEpoch(platform::Data::fromString(bad)));
  }
  CHECK(KRVStyleTableService::TableKey(12, 5) == "12/5");
}

TEST_CASE("Loading waits for epoch resources and the enabled state") {
  Fixture f;

  SUBCASE("a paint group without epoch resources loads nothing until it is updated") {
    // The paint group now carries no epoch resources, so the service has no URLs to load.
    f.parameters.setEpochResources(std::nullopt);
    auto service = f.makeService({5, 8});
    REQUIRE(service->waitForCachesWithTimeout(30));
    CHECK(service->enabled());
    CHECK(f.resources.requests().empty());
    CHECK_FALSE(service->hasActiveEpoch());

    // The new settings reach the service only through the client-parameter fetch that follows.
    f.parameters.setEpochResources(braid_server::EpochResourcesSettings{12, {{5, kTable5}}, "c2"});
    REQUIRE(f.clientParameters->fetch(f.net.connection));
    REQUIRE(RunUntil([&] { return service->activeEpoch() == 12; }));
    CHECK(f.resources.requestCount(kTable5) == 1);
    REQUIRE(service->waitForCachesWithTimeout(30));
  }

  SUBCASE("a disabled service keeps its stored epoch while tables arrive outside a load") {
    auto epochs = KRVPersistentObjectDataCache::create(f.objects, 7, f.queue, "writer");
    epochs->startWithCompletionHandler(nullptr);
    // Plants "12" under the active-epoch key in object type 7, in the exact digit form
    // DecodeActiveEpoch accepts.
    epochs->storeObjectDataWithName("ActiveEpochKey", 0, platform::Data::fromString("12"), nullptr);
    REQUIRE(epochs->waitForQueueWithTimeout(30));

    // With unified wire format tiles off, the service reports itself disabled.
    f.parameters.setUnifiedWireFormatTiles(false);
    auto service = f.makeService({5, 8});
    REQUIRE(service->waitForCachesWithTimeout(30));
    CHECK_FALSE(service->enabled());
    CHECK(service->activeEpoch() == 12);
    CHECK(f.resources.requests().empty());

    // An explicit load still fetches and decodes while disabled. Afterwards the active epoch and
    // its stored digits are both unchanged.
    f.load(*service, 5, 12);
    REQUIRE(RunUntil([&] { return f.answerCount() == 1; }));
    CHECK(f.answers[0]);
    REQUIRE(service->waitForCachesWithTimeout(30));
    CHECK(service->activeEpoch() == 12);
    std::optional<platform::Data> stored;
    epochs->loadObjectDataWithName("ActiveEpochKey",
                                   [&](const std::optional<platform::Data>& data, int32_t,
                                       const std::optional<platform::Date>&) { stored = data; });
    REQUIRE(epochs->waitForQueueWithTimeout(30));
    REQUIRE(stored);
    CHECK(stored->toString() == "12");

    // Turning the feature on loads the current epoch.
    int stateChanges = 0;
    // Listens only to this service's state changes.
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        kKRVStyleTableServiceStateChange, service.get(), nullptr,
        [&](const platform::Notification&) { ++stateChanges; });
    f.parameters.setUnifiedWireFormatTiles(true);
    REQUIRE(f.clientParameters->fetch(f.net.connection));
    CHECK(service->enabled());
    // Checked without running the loop, so the change has been posted by the time the fetch
    // returns.
    CHECK(stateChanges == 1);
    // Waits on style 8, the table the earlier load of style 5 did not bring in.
    REQUIRE(RunUntil([&] { return f.resources.requestCount(kTable8) == 1; }));
    REQUIRE(service->waitForCachesWithTimeout(30));
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
  }
}

TEST_CASE(
    "The application's cache supplies epoch resources and tables the server is not asked for") {
  // An application cache holding epoch 13 and its table of style 5.
  class AppCache : public KRVStubExternalCache {
   public:
    // Only epoch 13 is answered. Its resources name kTable13 as the style-5 table.
    std::optional<platform::Data> epochResourcesForEpoch(int32_t epoch) override {
      if (epoch != 13) return std::nullopt;
      return platform::Data::fromString(
          braid_server::EncodeEpochResources({13, {{5, kTable13}}, "app"}));
    }
    std::optional<platform::Data> styleTableForURLString(const std::string& url) override {
      if (url != kTable13) return std::nullopt;
      // Plain table bytes, not deflated; the store check below shows the service deflates them
      // itself.
      return platform::Data::fromString(StyleTableBytes(5));
    }
  };
  Fixture f;
  auto service = f.makeService({7});
  // The loader is installed after create, as the header prescribes.
  service->setResourceLoader(std::make_shared<KRVExternalCacheStyleTableLoader>(
      std::make_shared<KRVExternalCacheAdapter>(std::make_shared<AppCache>())));
  // Epoch 13 is not in the server's paint group, so any server request here would show up in
  // resources.requests().
  f.load(*service, 5, 13);
  REQUIRE(RunUntil([&] { return f.answerCount() == 1; }));
  REQUIRE(f.answers[0]);
  CHECK(f.answers[0]->globalMapStyle() == 5);
  CHECK(f.resources.requests().empty());

  // Both went into the store on the way.
  REQUIRE(service->waitForCachesWithTimeout(30));
  auto epochs = KRVPersistentObjectDataCache::create(f.objects, 7, f.queue, "reader");
  auto tables = KRVPersistentObjectDataCache::create(f.objects, 8, f.queue, "reader");
  epochs->startWithCompletionHandler(nullptr);
  tables->startWithCompletionHandler(nullptr);
  std::optional<platform::Data> epoch;
  std::optional<platform::Data> table;
  // Epoch resources are stored under "Epoch 13", in object type 7.
  epochs->loadObjectDataWithName("Epoch 13",
                                 [&](const std::optional<platform::Data>& data, int32_t,
                                     const std::optional<platform::Date>&) { epoch = data; });
  tables->loadObjectDataWithName(kTable13,
                                 [&](const std::optional<platform::Data>& data, int32_t,
                                     const std::optional<platform::Date>&) { table = data; });
  REQUIRE(epochs->waitForQueueWithTimeout(30));
  REQUIRE(tables->waitForQueueWithTimeout(30));
  CHECK(epoch);
  REQUIRE(table);
  CHECK(tileservice_test::ZlibRawInflate(*table) == StyleTableBytes(5));
}

TEST_CASE("With the service graph's client parameters the current epoch becomes active") {
  Fixture f;
  // Uses the service graph's own client-parameter object through a style-source adapter, instead
  // of the fixture's FetchedClientParameters.
  auto core = KRVCoreClientParameters::create(f.net.connection, "", KRVSystemClock::create());
  bool started = false;
  core->startWithCompletionHandler([&](std::optional<platform::Error> error) {
    CHECK_FALSE(error);
    started = true;
  });
  REQUIRE(RunUntil([&] { return started; }));
  auto service = KRVStyleTableService::create(
      f.net.connection, std::make_shared<KRVCoreClientParametersStyleSource>(core), f.objects,
      {5, 8});
  REQUIRE(RunUntil([&] { return service->activeEpoch() == 12 && f.epochUpdates.load() == 2; }));
  CHECK(service->enabled());
  CHECK(f.resources.requestCount(kTable5) == 1);
  CHECK(f.resources.requestCount(kTable8) == 1);
  REQUIRE(service->waitForCachesWithTimeout(30));
  // Stops the core parameters from updating on their own after the test ends.
  core->stopAutoUpdates();
}

TEST_CASE("With a user-event logger the service logs its fetches and the tile fetching state") {
  Fixture f;
  auto logger = std::make_shared<KRVUserEvent3Logger>(
      f.net.connection, KRVSystemClock::create(),
      std::make_shared<KRVUserEvent3LoggerDefaults>(
          std::make_shared<platform::UserDefaults>("styleTableService.test")));
  std::multiset<int32_t> logged;
  // Records the leaf element's UI type of every queued user event; a multiset keeps repeated
  // types.
  auto token = platform::NotificationCenter::defaultCenter()->addObserver(
      KRVUserEvent3Logger::kDidQueueEventNotification, nullptr, nullptr,
      [&](const platform::Notification& notification) {
        auto event = std::static_pointer_cast<KRVx_PXHUserEvent3>(notification.object);
        logged.insert(event->loggedUe3()->userInteraction()->clientLeafVe()->uiType());
      });
  // Style 8 fails with 503 on every try, while style 5 succeeds.
  f.resources.setResource(kTable8, {"", "text/plain", 503});
  REQUIRE(f.clientParameters->fetch(f.net.connection));
  auto service =
      KRVStyleTableService::create(f.net.connection, f.clientParameters, f.objects, {5, 8}, logger);
  // Style 5 arrives and unblocks tile fetching; style 8 is tried three times in vain.
  REQUIRE(RunUntil([&] { return logged.count(12324) == 1 && logged.count(9875) == 1; }));
  REQUIRE(service->waitForCachesWithTimeout(30));
  platform::RunLoop::main()->runUntilIdle();
  // The full multiset of logged types, with two types logged twice.
  CHECK(logged == std::multiset<int32_t>{9874, 9870, 9870, 12319, 9875, 12325, 12325, 12324});
  platform::NotificationCenter::defaultCenter()->removeObserver(token);
}
