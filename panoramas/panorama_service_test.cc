// The public panorama service against the local BRAID server: the coordinate cache, errors of
// its own domain, and the one shared data service.

#include "panoramas/panorama_service.h"

#include <doctest/doctest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "panoramas/kerbline_panorama_data.h"
#include "panoramas/kerbline_service.h"
#include "panoramas/panorama.h"
#include "panoramas/panorama_test_fixture.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/user_defaults.h"
#include "services/graph_tile_layer.h"
#include "tileservice/cache_storage_descriptor.h"

using panoramas_test::WaitFor;

namespace {

// Filled once by the callback from Into; done is the flag WaitFor polls.
struct Answer {
  bool done = false;
  std::shared_ptr<KRVPanorama> panorama;
  std::optional<platform::Error> error;
  bool onMain = false;
};

// Captures the Answer by reference, so the Answer must outlive the request. It also records
// whether the answer arrived on the main thread.
KRVPanoramaService::Callback Into(Answer& answer) {
  return [&answer](std::shared_ptr<KRVPanorama> panorama, std::optional<platform::Error> error) {
    answer.done = true;
    answer.onMain = platform::RunLoop::isMainThread();
    answer.panorama = std::move(panorama);
    answer.error = std::move(error);
  };
}

}  // namespace

TEST_CASE("A repeated search goes out by identifier and a cached record needs no request") {
  panoramas_test::PanoramaFixture f;
  KRVPanoramaService service;
  Answer first;
  // The first search has no cache entry, so it goes to the server with the default radius of 50
  // and finds pano-a, just south at latitude 10.0.
  service.requestPanoramaNearCoordinate({10.00001, 20.0}, Into(first));
  REQUIRE(WaitFor([&] { return first.done; }));
  REQUIRE(first.panorama != nullptr);
  CHECK_FALSE(first.error);
  CHECK(first.onMain);
  CHECK(first.panorama->panoramaID() == "pano-a");
  CHECK(first.panorama->coordinate().latitude == doctest::Approx(10.0));
  REQUIRE(first.panorama->links().size() == 1);
  CHECK(first.panorama->links()[0]->panoramaID() == "pano-b");
  CHECK(first.panorama->links()[0]->heading() == doctest::Approx(-90).epsilon(1e-5));
  // The maps arrive as the server framed them: zlib for the depth map, gzip for the other.
  const auto& record = *first.panorama->panoramaData();
  CHECK(braid_server::Inflate(record.depthMapData().toString()) == "depth of pano-a");
  CHECK(braid_server::Inflate(record.panoMapData().toString()) == "pano of pano-a");
  // 0x1f is the first gzip magic byte, so the pano map keeps the gzip framing the fixture gave it.
  CHECK(static_cast<uint8_t>(record.panoMapData().bytes()[0]) == 0x1f);
  CHECK(record.maxZoomLevel() == 4);
  CHECK(record.streetName() == "Test Street");
  // 1.5707964 is the fixture's 90-degree pano yaw in radians.
  CHECK(record.vehicleYaw() == doctest::Approx(1.5707964f));
  REQUIRE(f.panoramas.requests().size() == 1);
  CHECK(f.panoramas.requests()[0].searchRadiusMeters == 50);
  // Waiting for the data service's queue lets its work on the first answer finish before the
  // repeat.
  REQUIRE(service.kerblineService()->waitForQueueWithTimeout(10));

  Answer second;
  // The explicit radius 50 makes the same key as the default, so the cache gives pano-a's id and
  // the record comes back without a second server request.
  service.requestPanoramaNearCoordinate({10.00001, 20.0}, 50, Into(second));
  REQUIRE(WaitFor([&] { return second.done; }));
  REQUIRE(second.panorama != nullptr);
  CHECK(*second.panorama == *first.panorama);
  CHECK(f.panoramas.requestCount() == 1);

  // Radius 51 is another search.
  Answer wider;
  // Radius 51 makes another key, so this is a fresh search that carries no panorama id.
  service.requestPanoramaNearCoordinate({10.00001, 20.0}, 51, Into(wider));
  REQUIRE(WaitFor([&] { return wider.done; }));
  REQUIRE(f.panoramas.requestCount() == 2);
  CHECK(f.panoramas.requests()[1].searchRadiusMeters == 51);
  CHECK_FALSE(f.panoramas.requests()[1].panoramaID);
}

TEST_CASE("Failed searches answer an error of the service's domain and are not remembered") {
  panoramas_test::PanoramaFixture f;
  KRVPanoramaService service;
  // Throttled and empty replies both end as an error of the service's domain with code 0 and no
  // panorama.
  for (auto kind : {braid_server::PanoramaReplyKind::Throttled, braid_server::PanoramaReplyKind::Empty}) {
    f.panoramas.setReplyKind(kind);
    Answer answer;
    service.requestPanoramaNearCoordinate({10.0, 20.0}, Into(answer));
    REQUIRE(WaitFor([&] { return answer.done; }));
    CHECK(answer.panorama == nullptr);
    REQUIRE(answer.error.has_value());
    CHECK(answer.error->domain == "com.orvane.maps.KRVPanoramaService");
    CHECK(answer.error->code == 0);
  }
  f.panoramas.setReplyKind(braid_server::PanoramaReplyKind::Normal);
  Answer found;
  service.requestPanoramaNearCoordinate({10.0, 20.0}, Into(found));
  REQUIRE(WaitFor([&] { return found.done; }));
  CHECK(found.panorama != nullptr);
  // Still a search: the failures left nothing in the coordinate cache.
  REQUIRE(f.panoramas.requestCount() == 3);
  CHECK_FALSE(f.panoramas.requests()[2].panoramaID);

  Answer missing;
  // An unknown id also answers with an error and no panorama.
  service.requestPanoramaWithID("no-such", Into(missing));
  REQUIRE(WaitFor([&] { return missing.done; }));
  CHECK(missing.panorama == nullptr);
  CHECK(missing.error.has_value());
}

TEST_CASE("Coordinate cache keys compare the bytes of coordinate and radius") {
  const auto key = KRVPanoramaService::coordinateCacheKey;
  CHECK(key({1.5, 2.5}, 50) == key({1.5, 2.5}, 50));
  CHECK(key({1.5, 2.5}, 50) != key({1.5, 2.5}, 51));
  // 0.0 and -0.0 compare equal as doubles but differ in the sign bit, so they make different keys;
  // the same holds for values one ulp apart.
  CHECK(key({0.0, 2.5}, 50) != key({-0.0, 2.5}, 50));
  CHECK(key({1.5, 2.5}, 50) != key({std::nextafter(1.5, 2.0), 2.5}, 50));
}

TEST_CASE("Services alive at once share one data service and a new one follows the last release") {
  panoramas_test::PanoramaFixture f;
  std::weak_ptr<KRVKerblineService> shared;
  {
    auto first = std::make_unique<KRVPanoramaService>();
    // With two services alive at once, the second finds the first's data service through the
    // shared weak pointer.
    auto second = std::make_unique<KRVPanoramaService>();
    CHECK(first->kerblineService() == second->kerblineService());
    shared = first->kerblineService();
    // Drains the queue so no pending work keeps the data service alive past the block.
    first->kerblineService()->waitForQueueWithTimeout(10);
  }
  // Only the services held it strongly, so once both are gone it is freed, and a third service
  // makes a fresh one.
  CHECK(shared.expired());
  KRVPanoramaService third;
  CHECK(third.kerblineService() != nullptr);
  CHECK(third.kerblineService() != shared.lock());

  bool threw = false;
  // The constructor throws before touching the graph when not on the main thread; the join lets
  // the main thread read threw after the thread ends.
  std::thread([&] {
    try {
      KRVPanoramaService offMain;
    } catch (const platform::Exception& e) {
      threw = e.name() == "KRVThreadException";
    }
  }).join();
  CHECK(threw);
}

TEST_CASE("A service of a new graph does not share the data service an earlier graph's holds") {
  // The earlier graph goes while a panorama service made on it lives on. Its fixture stays to
  // the end: that graph's caches keep working in its scratch root until the service has gone.
  panoramas_test::PanoramaFixture first;
  auto earlier = std::make_unique<KRVPanoramaService>();
  REQUIRE(earlier->kerblineService()->waitForQueueWithTimeout(10));
  // Drops the first graph while earlier still holds its data service. The request count is taken
  // so that any request reaching the old server would show.
  KRVServices::resetForTest();
  const size_t earlierRequests = first.panoramas.requests().size();

  panoramas_test::PanoramaFixture second;
  KRVPanoramaService later;
  // The new graph's connection differs from the one the shared data service uses, so a new data
  // service is made.
  CHECK(later.kerblineService() != earlier->kerblineService());
  // The search goes to the new graph's server, not to the earlier graph's.
  Answer answer;
  later.requestPanoramaNearCoordinate({10.00001, 20.0}, Into(answer));
  REQUIRE(WaitFor([&] { return answer.done; }));
  CHECK_FALSE(answer.error);
  REQUIRE(answer.panorama);
  CHECK(answer.panorama->panoramaID() == "pano-a");
  CHECK(second.panoramas.requests().size() == 1);
  CHECK(first.panoramas.requests().size() == earlierRequests);
  // Panorama services made on the new graph share its data service again.
  KRVPanoramaService another;
  CHECK(another.kerblineService() == later.kerblineService());
  // The data service is kept past earlier's release so its queue can be drained before the
  // fixtures go.
  auto earlierData = earlier->kerblineService();
  earlier.reset();
  CHECK(earlierData->waitForQueueWithTimeout(10));
}

TEST_CASE(
    "The data service keeps its records in the graph's Kerbline store, wiped across 2.0.0.0") {
  panoramas_test::PanoramaFixture f;
  // What a release before 2.0.0.0 left in the store's place.
  platform::UserDefaults::standard()->setObject(KRVServices::kCoreLastVersionKey,
                                                std::string("1.9.0"));
  // The Kerbline store's path under the caches directory and bundle id. A stale file put there,
  // together with the recorded 1.9.0 last version, is to be wiped when the graph starts.
  const std::string storeDirectory =
      *platform::Directories::directory(platform::Directories::Kind::Caches) + "/" +
      platform::Bundle::mainBundle()->bundleIdentifier().value_or("") +
      ".KRVCacheStorage/KRVCacheStorage-Kerbline";
  std::filesystem::create_directories(storeDirectory);
  platform::testing::WriteTextFile(storeDirectory + "/stale", "old release");

  // Building the service builds the graph, whose tile layer supplies the Kerbline store descriptor
  // the data service is given.
  KRVPanoramaService service;
  std::shared_ptr<KRVGraphTileLayer> layer = KRVServices::sharedServicesSync()->tileLayer();
  REQUIRE(layer);
  const auto& descriptor = layer->kerblineStorageDescriptor();
  REQUIRE(descriptor);
  CHECK(service.kerblineService()->cacheStorageDescriptor() == descriptor);
  CHECK(descriptor->name() == "Kerbline");
  CHECK(descriptor->persistentStoreDirectory() == storeDirectory);
  CHECK_FALSE(std::filesystem::exists(storeDirectory + "/stale"));

  // A found panorama is written into that store.
  Answer answer;
  service.requestPanoramaWithID("pano-a", Into(answer));
  REQUIRE(WaitFor([&] { return answer.done; }));
  REQUIRE(answer.panorama);
  // The write to the store happens on the data service's queue, so the queue is drained before the
  // directory is checked.
  REQUIRE(service.kerblineService()->waitForQueueWithTimeout(10));
  CHECK_FALSE(std::filesystem::is_empty(storeDirectory));
}
