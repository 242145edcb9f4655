// The panorama data service against the local BRAID server through the real connection, with
// its caches in a scratch caches directory: merging, cache roads, statuses and the store.

#include "panoramas/kerbline_service.h"

#include <doctest/doctest.h>

#include <map>
#include <mutex>
#include <vector>

#include "base/foreground_dispatch_queue.h"
#include "panoramas/kerbline_panorama_data.h"
#include "panoramas/kerbline_tile_data.h"
#include "panoramas/panorama_test_fixture.h"
#include "platform/foundation/device.h"
#include "platform/foundation/directories.h"
#include "proto/messages/kerbline.pb.h"
#include "tileservice/cache_storage_descriptor.h"
#include "tileservice/persistent_object_data_cache.h"

using panoramas_test::WaitFor;

namespace {

// Records every result with the thread it arrived on.
struct Recorder : KRVKerblineServiceListener {
  // Every callback takes the mutex because tile results may arrive on several threads at once.
  // allOnMain folds the thread of each panorama result into one flag, and that flag stays false
  // once any panorama result has arrived off the main thread.
  void panoramaRequestSucceeded(const KRVKerblinePanoramaRequestPtr&,
                                const std::shared_ptr<const KRVKerblinePanoramaData>& data) override {
    std::lock_guard lock(mutex);
    panoramas.push_back(data->panoramaID());
    allOnMain = allOnMain && platform::RunLoop::isMainThread();
  }
  void panoramaRequestFailed(const KRVKerblinePanoramaRequestPtr&,
                             const std::optional<platform::Error>& error) override {
    std::lock_guard lock(mutex);
    failures.push_back(error);
    allOnMain = allOnMain && platform::RunLoop::isMainThread();
  }
  // Tile results keep one flag per arrival instead of folding into allOnMain. A tile can come on
  // the main queue (out of the panorama cache) or off it (from the tile queue), and the tests
  // compare the exact sequence.
  void tileRequestSucceeded(const KRVKerblineTileRequestPtr&,
                            const std::shared_ptr<const KRVKerblineTileData>& tile) override {
    std::lock_guard lock(mutex);
    tiles.push_back(tile);
    tilesOnMain.push_back(platform::RunLoop::isMainThread());
  }
  // Tile failures share the failures vector with panorama failures and record no thread, so
  // calls() counts them but nothing checks where they arrived.
  void tileRequestFailed(const KRVKerblineTileRequestPtr&,
                         const std::optional<platform::Error>& error) override {
    std::lock_guard lock(mutex);
    failures.push_back(error);
  }
  // Counts the results heard so far across the three result vectors; tilesOnMain is left out
  // because it has one entry per tile. Tests poll this through WaitFor because delivery is
  // asynchronous.
  size_t calls() {
    std::lock_guard lock(mutex);
    return panoramas.size() + failures.size() + tiles.size();
  }

  std::mutex mutex;
  std::vector<std::string> panoramas;
  std::vector<std::optional<platform::Error>> failures;
  std::vector<std::shared_ptr<const KRVKerblineTileData>> tiles;
  std::vector<bool> tilesOnMain;
  bool allOnMain = true;
};

// Builds a service on the shared services' connection, with both caches under the store name
// Kerbline in the Caches directory. Every delivered (key, status) pair is recorded through the
// status observer.
struct ServiceFixture : panoramas_test::PanoramaFixture {
  ServiceFixture() {
    graph = KRVServices::sharedServicesSync();
    descriptor = std::make_shared<KRVCacheStorageDescriptor>(
        "Kerbline", std::nullopt,
        *platform::Directories::directory(platform::Directories::Kind::Caches));
    service = KRVKerblineService::create(graph->connection(), descriptor);
    // The observer can be called from the tile queue as well as the main queue, so it appends
    // under the fixture's own mutex.
    service->setStatusObserver([this](const std::string& key, KRVKerblineStatus status) {
      std::lock_guard lock(mutex);
      statuses.emplace_back(key, status);
    });
  }
  // Draining the cache queues lets pending cache writes finish before the fixture goes away. The
  // result is not checked, so a slow drain cannot fail the test from inside a destructor.
  ~ServiceFixture() { service->waitForQueueWithTimeout(10); }

  // Returns a copy, so callers inspect it without holding the lock while deliveries go on.
  std::vector<std::pair<std::string, KRVKerblineStatus>> seenStatuses() {
    std::lock_guard lock(mutex);
    return statuses;
  }
  // A search by coordinate with no identifier. Its key comes from the coordinate to six decimals
  // plus the radius, for example (10.000000,20.000000,50).
  KRVKerblinePanoramaRequestPtr Search(double lat, double lng, uint64_t radius) {
    return std::make_shared<const KRVKerblinePanoramaRequest>(std::nullopt, KRVCoordinate{lat, lng},
                                                              radius);
  }
  // The identifier alone becomes the key, as the "abc" row of the key test shows, so the invalid
  // coordinate and the zero radius take no part.
  KRVKerblinePanoramaRequestPtr ByID(const std::string& id) {
    return std::make_shared<const KRVKerblinePanoramaRequest>(id, kKRVCoordinateInvalid, 0);
  }
  // Looks a panorama up by id and waits until its reply is stored.
  void Prime(const std::string& id) {
    auto recorder = std::make_shared<Recorder>();
    service->requestPanoramaForRequest(ByID(id), recorder);
    // The result comes first and then the cache queues are drained, so a later lookup by the same
    // identifier can find the stored reply.
    REQUIRE(WaitFor([&] { return recorder->calls() == 1; }));
    REQUIRE(service->waitForQueueWithTimeout(10));
  }

  std::shared_ptr<KRVServices> graph;
  std::shared_ptr<KRVCacheStorageDescriptor> descriptor;
  std::shared_ptr<KRVKerblineService> service;
  std::mutex mutex;
  std::vector<std::pair<std::string, KRVKerblineStatus>> statuses;
};

}  // namespace

// Keys decide both merging and caching. Coordinates are rounded to six decimals, so 10.0000001 and
// 10.0000002 give the same key. Negative zero keeps its sign, and a coordinate with either part
// invalid yields an empty key.
TEST_CASE("Panorama request keys: identifier, six decimals in the C locale, radius") {
  struct Row {
    std::optional<std::string> id;
    KRVCoordinate coordinate;
    uint64_t radius;
    const char* key;
  } rows[] = {
      {"abc", {1, 2}, 5, "abc"},
      {std::nullopt, {10.0000001, -20.5}, 50, "(10.000000,-20.500000,50)"},
      {std::nullopt, {10.0000002, -20.5}, 50, "(10.000000,-20.500000,50)"},
      {std::nullopt, {-0.0, 0}, 0, "(-0.000000,0.000000,0)"},
      {std::nullopt, kKRVCoordinateInvalid, 50, ""},
      {std::nullopt, {1, kKRVCoordinateInvalid.longitude}, 50, ""},
  };
  for (const auto& row : rows) {
    CAPTURE(row.key);
    // Each row builds its request directly, with no service, so this case checks only key
    // formation.
    const KRVKerblinePanoramaRequest request(row.id, row.coordinate, row.radius);
    CHECK(request.stringValue() == row.key);
  }
  // The same rounding decides equality: the two coordinates that round alike compare equal, while
  // radii 50 and 51 do not.
  CHECK(KRVKerblinePanoramaRequest(std::nullopt, {10.0000001, 1}, 50) ==
        KRVKerblinePanoramaRequest(std::nullopt, {10.0000002, 1}, 50));
  CHECK_FALSE(KRVKerblinePanoramaRequest(std::nullopt, {1, 1}, 50) ==
              KRVKerblinePanoramaRequest(std::nullopt, {1, 1}, 51));
  // A thumbnail request never shares a key with the search at its coordinate.
  const auto thumbnail = KRVKerblinePanoramaRequest::thumbnailRequest({1, 1}, 40, 30);
  CHECK_FALSE(*thumbnail == KRVKerblinePanoramaRequest(std::nullopt, {1, 1}, 0));
  // Two thumbnails at one coordinate still differ when their sizes differ, so 40x30 and 80x60 are
  // never merged.
  CHECK_FALSE(*thumbnail == *KRVKerblinePanoramaRequest::thumbnailRequest({1, 1}, 80, 60));
}

// The first two searches round to one key and share a server request. The third differs only in
// radius and sends its own, so three listeners give two requests.
TEST_CASE("Searches with one key share one request while it is out and another radius does not") {
  ServiceFixture f;
  auto first = std::make_shared<Recorder>();
  auto second = std::make_shared<Recorder>();
  auto third = std::make_shared<Recorder>();
  f.service->requestPanoramaForRequest(f.Search(10.0000001, 20.0, 50), first);
  f.service->requestPanoramaForRequest(f.Search(10.0000002, 20.0, 50), second);
  f.service->requestPanoramaForRequest(f.Search(10.0000001, 20.0, 60), third);
  // The total is three, one per listener, because each listener hears exactly one result for each
  // request it was given with.
  REQUIRE(WaitFor([&] { return first->calls() + second->calls() + third->calls() == 3; }));
  CHECK(f.panoramas.requestCount() == 2);
  for (auto* recorder : {first.get(), second.get(), third.get()}) {
    REQUIRE(recorder->panoramas.size() == 1);
    CHECK(recorder->panoramas[0] == "pano-a");
    // Panorama results are delivered on the main queue, including the ones that come from the
    // server.
    CHECK(recorder->allOnMain);
  }
  // What went out: a search with the record and its zoom-0 tile, and the radius.
  const auto requests = f.panoramas.requests();
  std::set<int32_t> radii;
  for (const auto& request : requests) {
    CHECK_FALSE(request.panoramaID);
    // 10.0000001 becomes 10000000 in millionths of a degree, matching the six-decimal key. So the
    // merged search sends the same coordinate whichever listener asked first.
    CHECK(request.latitudeE6 == 10000000);
    CHECK(request.longitudeE6 == 20000000);
    CHECK(request.metadata);
    CHECK(request.fetchDepthMap);
    CHECK(request.fetchPanoMap);
    // Each panorama request also asks for the single zoom-0 tile at (0,0), at 512 pixels. That
    // tile is what later lets zoom-0 tiles be answered from a cached panorama reply.
    CHECK(request.zoom == 0);
    CHECK(request.tileSize == 512);
    CHECK(request.tileIndices == std::vector<std::pair<int32_t, int32_t>>{{0, 0}});
    CHECK(request.imageFormats == std::vector<int32_t>{0, 3, 2, 1});
    CHECK_FALSE(request.thumbnail);
    // value_or(-1) makes a request sent without a radius show up as -1, which fails the set
    // comparison below.
    radii.insert(request.searchRadiusMeters.value_or(-1));
  }
  CHECK(radii == std::set<int32_t>{50, 60});
}

// Prime leaves one lookup by identifier, with no radius, in the server log and its reply in the
// panorama cache. doctest runs the case once per subcase, so each subcase starts from a freshly
// primed service.
TEST_CASE("Lookups by identifier read the panorama cache and searches never do") {
  ServiceFixture f;
  f.Prime("pano-a");
  REQUIRE(f.panoramas.requestCount() == 1);
  CHECK(f.panoramas.requests()[0].panoramaID == "pano-a");
  CHECK_FALSE(f.panoramas.requests()[0].searchRadiusMeters);

  SUBCASE("by identifier: status 1 on the main queue, nothing sent") {
    auto recorder = std::make_shared<Recorder>();
    f.service->requestPanoramaForRequest(f.ByID("pano-a"), recorder);
    REQUIRE(WaitFor([&] { return recorder->calls() == 1; }));
    CHECK(recorder->panoramas == std::vector<std::string>{"pano-a"});
    CHECK(recorder->allOnMain);
    // The observer sees the identifier itself as the key, matching the identifier row of the key
    // test.
    CHECK(f.seenStatuses().back() == std::make_pair(std::string("pano-a"), KRVKerblineStatusFromCache));
    CHECK(f.panoramas.requestCount() == 1);
  }
  SUBCASE("the zoom-0 tile comes out of the cached panorama reply") {
    auto recorder = std::make_shared<Recorder>();
    // A null timer and a null counter are allowed, because the listener helpers skip whichever one
    // is absent.
    f.service->requestTileForPanoramaID("pano-a", 0, 0, 0, nullptr, nullptr, recorder);
    REQUIRE(WaitFor([&] { return recorder->calls() == 1; }));
    REQUIRE(recorder->tiles.size() == 1);
    // Tile keys take the form id:zoom:x:y, here pano-a, zoom 0, x 0, y 0.
    CHECK(recorder->tiles[0]->index().stringValue() == "pano-a:0:0:0");
    // Out of the panorama cache, whose answers come on the main queue.
    CHECK(recorder->tilesOnMain == std::vector<bool>{true});
    const auto& jpeg = recorder->tiles[0]->tileImageData();
    REQUIRE(jpeg.size() > 2);
    // 0xFF 0xD8 is the JPEG start-of-image marker, so the image bytes were taken from the stored
    // reply intact.
    CHECK(jpeg.bytes()[0] == 0xFF);
    CHECK(jpeg.bytes()[1] == 0xD8);
    CHECK(f.seenStatuses().back().second == KRVKerblineStatusFromCache);
    CHECK(f.panoramas.requestCount() == 1);
  }
  SUBCASE("a search near the cached panorama asks the server") {
    auto recorder = std::make_shared<Recorder>();
    // The primed reply is for pano-a near this place, but a search is never looked up in the
    // panorama cache, which stores records by panorama id. So the count reaches two and the status
    // is OK, not FromCache.
    f.service->requestPanoramaForRequest(f.Search(10.0, 20.0, 50), recorder);
    REQUIRE(WaitFor([&] { return recorder->calls() == 1; }));
    CHECK(recorder->panoramas == std::vector<std::string>{"pano-a"});
    CHECK(f.seenStatuses().back().second == KRVKerblineStatusOK);
    CHECK(f.panoramas.requestCount() == 2);
  }
}

// Each row sets one kind of failed reply. Two lookups of one id merge into one request, both
// listeners hear the failure with a null error, and the observer records the row's status.
TEST_CASE("Failed replies reach every listener with their status and are never cached") {
  ServiceFixture f;
  struct Row {
    braid_server::PanoramaReplyKind kind;
    KRVKerblineStatus status;
  } rows[] = {
      // A reply holding only throttled = false still throttles.
      {braid_server::PanoramaReplyKind::Throttled, KRVKerblineStatusThrottled},
      {braid_server::PanoramaReplyKind::Empty, KRVKerblineStatusEmpty},
  };
  // Counts the server requests so far. Each row adds exactly one, because its two lookups merge.
  size_t sent = 0;
  for (const auto& row : rows) {
    CAPTURE(static_cast<int>(row.status));
    f.panoramas.setReplyKind(row.kind);
    auto recorder = std::make_shared<Recorder>();
    auto other = std::make_shared<Recorder>();
    f.service->requestPanoramaForRequest(f.ByID("pano-b"), recorder);
    f.service->requestPanoramaForRequest(f.ByID("pano-b"), other);
    REQUIRE(WaitFor([&] { return recorder->calls() + other->calls() == 2; }));
    // The pre-increment means the first row expects 1 request and the second row expects 2.
    CHECK(f.panoramas.requestCount() == ++sent);
    REQUIRE(recorder->failures.size() == 1);
    // Empty and throttled replies fail with no error value, as the listener interface states.
    CHECK_FALSE(recorder->failures[0]);
    CHECK(other->failures.size() == 1);
    CHECK(f.seenStatuses().back() == std::make_pair(std::string("pano-b"), row.status));
  }
  // Nothing was kept: the next lookup goes to the server again and succeeds.
  f.panoramas.setReplyKind(braid_server::PanoramaReplyKind::Normal);
  // Draining first means that any cache write a failed reply had started would already be visible
  // when Prime looks again.
  REQUIRE(f.service->waitForQueueWithTimeout(10));
  f.Prime("pano-b");
  // One request more than the failure rows shows that neither failed reply was kept in the
  // panorama cache.
  CHECK(f.panoramas.requestCount() == sent + 1);
  CHECK(f.seenStatuses().back().second == KRVKerblineStatusOK);
}

TEST_CASE("A failed BRAID request reaches the listeners with its error, status -3") {
  ServiceFixture f;
  // Let the connection settle first, so that only the panorama request meets the failure.
  f.Prime("pano-a");
  braid_server::ReplyFaults faults;
  // An HTTP 400 fails the whole BRAID request. The service reports that as status -3 with a real
  // error value, unlike empty or throttled replies.
  faults.httpStatus = 400;
  f.server.setFaults(faults);
  auto recorder = std::make_shared<Recorder>();
  f.service->requestPanoramaForRequest(f.ByID("pano-b"), recorder);
  // pano-b was never primed, so both the lookup and the zoom-1 tile go to the failing server.
  f.service->requestTileForPanoramaID("pano-b", 1, 0, 0, nullptr, nullptr, recorder);
  REQUIRE(WaitFor([&] { return recorder->calls() == 2; }));
  REQUIRE(recorder->failures.size() == 2);
  CHECK(recorder->failures[0].has_value());
  CHECK(recorder->failures[1].has_value());
  const auto statuses = f.seenStatuses();
  // Only the last two statuses are checked, because Prime recorded an OK status before them.
  CHECK(statuses[statuses.size() - 1].second == KRVKerblineStatusError);
  CHECK(statuses[statuses.size() - 2].second == KRVKerblineStatusError);
  f.server.setFaults({});
}

// A reply without the asked-for tile is reported as Empty with a null error. Since failures are
// not cached, the same tile key goes to the server again once replies are normal.
TEST_CASE("A tile reply without a tile fails and is asked for again") {
  ServiceFixture f;
  f.panoramas.setReplyKind(braid_server::PanoramaReplyKind::NoTile);
  auto recorder = std::make_shared<Recorder>();
  f.service->requestTileForPanoramaID("pano-a", 2, 1, 1, nullptr, nullptr, recorder);
  REQUIRE(WaitFor([&] { return recorder->calls() == 1; }));
  CHECK(recorder->tiles.empty());
  REQUIRE(recorder->failures.size() == 1);
  CHECK_FALSE(recorder->failures[0]);
  CHECK(f.seenStatuses().back() ==
        std::make_pair(std::string("pano-a:2:1:1"), KRVKerblineStatusEmpty));
  // The drain makes sure no cache write from the failed reply is still pending before the second
  // request looks.
  REQUIRE(f.service->waitForQueueWithTimeout(10));

  f.panoramas.setReplyKind(braid_server::PanoramaReplyKind::Normal);
  auto again = std::make_shared<Recorder>();
  f.service->requestTileForPanoramaID("pano-a", 2, 1, 1, nullptr, nullptr, again);
  REQUIRE(WaitFor([&] { return again->calls() == 1; }));
  REQUIRE(again->tiles.size() == 1);
  CHECK(again->tiles[0]->index().stringValue() == "pano-a:2:1:1");
  // Two requests, the failed one and the retry, show that the retry was not answered from any
  // cache.
  CHECK(f.panoramas.requestCount() == 2);
  const auto request = f.panoramas.requests().back();
  CHECK(request.panoramaID == "pano-a");
  // Unlike a panorama request, a tile request carries no metadata flag and asks for just the one
  // index at its zoom.
  CHECK_FALSE(request.metadata);
  CHECK(request.zoom == 2);
  CHECK(request.tileIndices == std::vector<std::pair<int32_t, int32_t>>{{1, 1}});
}

TEST_CASE("A record kept without its zoom-0 tile leaves that tile to the server") {
  ServiceFixture f;
  // A NoTile reply while priming stores the panorama record without its zoom-0 tile, so zoom-0
  // tile requests cannot be answered from that record.
  f.panoramas.setReplyKind(braid_server::PanoramaReplyKind::NoTile);
  f.Prime("pano-a");
  f.panoramas.setReplyKind(braid_server::PanoramaReplyKind::Normal);
  // The second attempt also reaches the server (count 3), so a zoom-0 tile fetched from the server
  // is not served from the tile cache on the next request.
  for (int attempt = 0; attempt < 2; ++attempt) {
    CAPTURE(attempt);
    auto recorder = std::make_shared<Recorder>();
    f.service->requestTileForPanoramaID("pano-a", 0, 0, 0, nullptr, nullptr, recorder);
    REQUIRE(WaitFor([&] { return recorder->calls() == 1; }));
    REQUIRE(recorder->tiles.size() == 1);
    CHECK(recorder->tiles[0]->index().stringValue() == "pano-a:0:0:0");
    CHECK(f.panoramas.requestCount() == 2 + static_cast<size_t>(attempt));
    const auto request = f.panoramas.requests().back();
    CHECK(request.panoramaID == "pano-a");
    CHECK_FALSE(request.metadata);
    CHECK(request.zoom == 0);
    CHECK(request.tileIndices == std::vector<std::pair<int32_t, int32_t>>{{0, 0}});
    // Draining between attempts lets any cache write from the first attempt finish, so the second
    // attempt reaching the server is not a timing accident.
    REQUIRE(f.service->waitForQueueWithTimeout(10));
  }
}

// Two listeners on one tile merge into one request, and the server reply arrives on the tile
// queue. Once the cache write drains, a third request hits the tile cache, also off the main
// thread, and gets identical bytes.
TEST_CASE("Tile requests merge while out, answer from the tile cache, and run off the main thread") {
  ServiceFixture f;
  auto recorders = std::vector<std::shared_ptr<Recorder>>{std::make_shared<Recorder>(),
                                                          std::make_shared<Recorder>()};
  for (const auto& recorder : recorders) {
    f.service->requestTileForPanoramaID("pano-b", 3, 2, 0, nullptr, nullptr, recorder);
  }
  REQUIRE(WaitFor([&] { return recorders[0]->calls() + recorders[1]->calls() == 2; }));
  CHECK(f.panoramas.requestCount() == 1);
  // Server replies and tile-cache hits come on the concurrent tile queue.
  CHECK(recorders[0]->tilesOnMain == std::vector<bool>{false});
  CHECK(recorders[1]->tilesOnMain == std::vector<bool>{false});
  // The tile-cache write must finish before the third request, or that request would miss and go
  // to the server.
  REQUIRE(f.service->waitForQueueWithTimeout(10));

  auto cached = std::make_shared<Recorder>();
  f.service->requestTileForPanoramaID("pano-b", 3, 2, 0, nullptr, nullptr, cached);
  REQUIRE(WaitFor([&] { return cached->calls() == 1; }));
  REQUIRE(cached->tiles.size() == 1);
  CHECK(cached->tiles[0]->tileImageData() == recorders[0]->tiles[0]->tileImageData());
  CHECK(cached->tilesOnMain == std::vector<bool>{false});
  // FromCache here comes from the tile cache, unlike the zoom-0 case, where it came from the
  // panorama cache on the main queue.
  CHECK(f.seenStatuses().back().second == KRVKerblineStatusFromCache);
  CHECK(f.panoramas.requestCount() == 1);
}

TEST_CASE("Requests without listeners, silenced listeners and thumbnails") {
  ServiceFixture f;
  SUBCASE("no listener: sent and heard by nobody") {
    // With a null listener the request is still sent, and only the status observer hears its
    // result.
    f.service->requestPanoramaForRequest(f.ByID("pano-a"), nullptr);
    REQUIRE(WaitFor([&] { return !f.seenStatuses().empty(); }));
    CHECK(f.panoramas.requestCount() == 1);
    CHECK(f.seenStatuses()[0].second == KRVKerblineStatusOK);
    CHECK(f.service->requestPanoramaForRequest(nullptr, std::make_shared<Recorder>()) == nullptr);
  }
  SUBCASE("a removed listener hears nothing, the other one does") {
    auto silenced = std::make_shared<Recorder>();
    auto kept = std::make_shared<Recorder>();
    f.service->requestPanoramaForRequest(f.ByID("pano-a"), silenced);
    f.service->requestTileForPanoramaID("pano-a", 1, 0, 0, nullptr, nullptr, silenced);
    f.service->requestPanoramaForRequest(f.ByID("pano-a"), kept);
    // removeListener runs before the results come, so silenced hears neither its merged lookup nor
    // its tile, while the shared lookup still reaches kept.
    f.service->removeListener(silenced);
    // Two statuses, one for the merged lookup and one for the tile, show that both requests
    // finished despite the removal, so silenced's zero calls is not a matter of timing.
    REQUIRE(WaitFor([&] { return kept->calls() == 1 && f.seenStatuses().size() == 2; }));
    CHECK(silenced->calls() == 0);
  }
  SUBCASE("a thumbnail has its own request beside a search at the same place") {
    std::shared_ptr<const KRVKerblineThumbnailData> thumbnail;
    std::optional<platform::Error> thumbnailError;
    int handlerCalls = 0;
    auto search = std::make_shared<Recorder>();
    // A radius-0 search and a 40x30 thumbnail at one coordinate have different keys, so two
    // requests go out and neither merges with the other.
    f.service->requestPanoramaForRequest(f.Search(10.0, 20.0, 0), search);
    f.service->requestThumbnailForCoordinate(
        {10.0, 20.0}, 40, 30,
        [&](std::shared_ptr<const KRVKerblineThumbnailData> t, std::optional<platform::Error> e) {
          ++handlerCalls;
          thumbnail = std::move(t);
          thumbnailError = std::move(e);
        });
    REQUIRE(WaitFor([&] { return handlerCalls == 1 && search->calls() == 1; }));
    CHECK(f.panoramas.requestCount() == 2);
    REQUIRE(thumbnail != nullptr);
    CHECK_FALSE(thumbnailError);
    CHECK(thumbnail->width() == 40);
    CHECK(thumbnail->height() == 30);
    CHECK(thumbnail->panoramaID() == "pano-a");
    // The thumbnail request, sent second, carries the requested width and height.
    CHECK(f.panoramas.requests()[1].thumbnail == std::make_pair(40, 30));

    // Nothing found: the handler gets an error, never two nulls.
    f.service->requestThumbnailForCoordinate(
        {-40.0, 20.0}, 40, 30,
        [&](std::shared_ptr<const KRVKerblineThumbnailData> t, std::optional<platform::Error> e) {
          ++handlerCalls;
          thumbnail = std::move(t);
          thumbnailError = std::move(e);
        });
    REQUIRE(WaitFor([&] { return handlerCalls == 2; }));
    CHECK(thumbnail == nullptr);
    CHECK(thumbnailError.has_value());
  }
}

TEST_CASE("The Kerbline store holds whole replies by panorama id and by tile key, version 1") {
  ServiceFixture f;
  // These check the store layout: capacity 64 for panoramas, tile capacity, the cache name, object
  // type 5 for tiles and both queue labels.
  CHECK(f.service->panoramaCache()->maxCount() == 64);
  // 126 is the capacity on any idiom other than Pad; the next case switches to Pad to get 422.
  CHECK(f.service->panoramaTileCache()->maxCount() == 126);
  CHECK(f.service->panoramaCache()->cacheName() == "KerblinePanoramaCache");
  CHECK(f.service->panoramaTileCache()->objectType() == 5);
  CHECK(f.service->tilesDispatchQueue()->label() == "com.orvane.Maps.KerblineService.tiles");
  CHECK(f.service->glForegroundDispatchQueue()->label() ==
        "com.orvane.Maps.KerblineService.foreground");
  f.Prime("pano-a");
  auto recorder = std::make_shared<Recorder>();
  f.service->requestTileForPanoramaID("pano-a", 2, 3, 1, nullptr, nullptr, recorder);
  REQUIRE(WaitFor([&] { return recorder->calls() == 1; }));
  REQUIRE(f.service->waitForQueueWithTimeout(10));

  // A new cache on the same descriptor and object type sees the service's records. Starting it
  // gives the names, and loading one name gives its bytes and version.
  auto read = [&](int32_t type, const std::string& name) {
    auto cache = KRVPersistentObjectDataCache::create(f.descriptor, type,
                                                      platform::DispatchQueue::main(), "check");
    std::optional<std::vector<std::string>> names;
    std::optional<platform::Data> data;
    int32_t version = -1;
    bool loaded = false;
    cache->startWithCompletionHandler([&](const std::optional<std::vector<std::string>>& n) { names = n; });
    cache->loadObjectDataWithName(name, [&](const std::optional<platform::Data>& d, int32_t v,
                                            const std::optional<platform::Date>&) {
      data = d;
      version = v;
      loaded = true;
    });
    REQUIRE(WaitFor([&] { return loaded; }));
    REQUIRE(data.has_value());
    // Version 1 is the service's cache version, stored with each record.
    CHECK(version == 1);
    return std::make_pair(names.value_or(std::vector<std::string>{}), *data);
  };
  // Object type 4 is the panorama cache. Its one record is named by panorama id and holds the
  // whole reply, metadata included.
  const auto [panoramaNames, panoramaBytes] = read(4, "pano-a");
  CHECK(panoramaNames == std::vector<std::string>{"pano-a"});
  auto reply = KRVx_PXHKerblineResponseProto::parseFromData(
      panoramaBytes, static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
  REQUIRE(reply != nullptr);
  CHECK(reply->hasMetadata());
  // Type 5 holds tile replies by tile key. Only the zoom-2 tile is there, because the zoom-0 tile
  // stays inside the panorama record.
  const auto [tileNames, tileBytes] = read(5, "pano-a:2:3:1");
  // The zoom-0 tile of the record came with it; tile replies from the server are stored apart.
  CHECK(tileNames == std::vector<std::string>{"pano-a:2:3:1"});
  CHECK(tileBytes.size() > 0);
}

TEST_CASE("The tile cache holds 422 tiles on the tablet idiom") {
  ServiceFixture f;
  auto device = platform::Device::current();
  const auto idiom = device->userInterfaceIdiom();
  // The tile capacity is chosen from the device idiom when the service is created, so the idiom is
  // Pad only for that one call.
  device->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
  auto pad = KRVKerblineService::create(f.graph->connection(), f.descriptor);
  // The idiom is restored right after create and before the check, so a failing check cannot leave
  // the device set to Pad for later tests.
  device->setUserInterfaceIdiom(idiom);
  CHECK(pad->panoramaTileCache()->maxCount() == 422);
  // This second service's queues are drained too, as the fixture destructor does for its own
  // service.
  pad->waitForQueueWithTimeout(10);
}
