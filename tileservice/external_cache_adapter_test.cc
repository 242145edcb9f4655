/*
 * Tests the external cache adapter against a fake application cache that holds tiles by zoom, x
 * and y and answers asynchronously. The fixture puts two tiles in the fake and sets one serial
 * test queue as the callback queue, which the adapter passes on to the fake. Each case drains that
 * queue and the adapter's group before it checks what the completions recorded: loads, checks
 * translated in both directions, and deletions that change nothing.
 */
#include "tileservice/external_cache_adapter.h"

#include <doctest/doctest.h>

#include <map>
#include <mutex>
#include <tuple>

#include "platform/foundation/dispatch_queue.h"
#include "proto/messages/paint_parameters.pb.h"
#include "tileservice/cache_test_support.h"
#include "tileservice/stub_external_cache.h"

namespace external_cache_adapter_cases {

using namespace tileservice_test;

namespace {

// An application cache holding tiles by (zoom, x, y); it answers on its callback queue.
class FakeExternalCache : public KRVStubExternalCache {
 public:
  using Key = std::tuple<int32_t, int32_t, int32_t>;
  // Keyed by zoom, x and y only, so any coordinates with the same three numbers find the tile.
  std::map<Key, platform::Data> tiles;
  // Returned as is for every epoch; nullopt until a test sets it.
  std::optional<platform::Data> epochResources;
  // Objects the application reports missing although it never got them.
  KRVExternalCacheTileCoordsSet strangers;

  void checkTileCoordsSet(
      const KRVExternalCacheTileCoordsSet& coordsSet,
      std::function<bool(const KRVExternalCacheTileCoordsPtr&)> predicate,
      std::function<void(bool, const std::optional<KRVExternalCacheTileCoordsSet>&)> completion)
      override {
    // Captures this, so the fixture must outlive every queued answer; drain ensures it does.
    callbackQueue()->async([this, coordsSet, predicate, completion] {
      bool passed = true;
      std::optional<KRVExternalCacheTileCoordsSet> missing;
      for (const auto& coords : coordsSet) {
        // The predicate runs only for held tiles, and the && stops calling it after the first
        // false.
        if (tiles.count(KeyOf(*coords)) > 0) {
          passed = passed && predicate(coords);
        } else {
          // The missing set is created only when something is absent, so it stays nullopt when
          // every tile is held.
          if (!missing) missing.emplace();
          missing->insert(coords);
        }
      }
      // Strangers are added only when there is a missing set, so an all-held check never reports
      // them.
      if (missing) missing->insert(strangers.begin(), strangers.end());
      completion(passed, missing);
    });
  }
  void loadTileForTileCoords(
      const KRVExternalCacheTileCoordsPtr& coords,
      std::function<void(bool, const std::optional<platform::Data>&)> completion) override {
    callbackQueue()->async([this, coords, completion] {
      auto found = tiles.find(KeyOf(*coords));
      // Unknown tiles answer not found with no bytes.
      if (found == tiles.end()) return completion(false, std::nullopt);
      completion(true, found->second);
    });
  }
  std::optional<platform::Data> epochResourcesForEpoch(int32_t) override { return epochResources; }

 private:
  // Strips everything but zoom, x and y.
  static Key KeyOf(const KRVExternalCacheTileCoords& c) { return {c.zoom(), c.x(), c.y()}; }
};

struct AdapterFixture {
  std::shared_ptr<FakeExternalCache> application = std::make_shared<FakeExternalCache>();
  // Built from the fake before the queue is set, so setCallbackQueue in the constructor reaches
  // the fake too.
  KRVExternalCacheAdapter adapter{application};
  std::shared_ptr<platform::DispatchQueue> queue =
      platform::DispatchQueue::createSerial("test.external.callbacks");
  AdapterFixture() {
    application->tiles[{9, 1, 2}] = platform::Data::fromString("offline tile");
    application->tiles[{9, 3, 4}] = platform::Data::fromString("another");
    // Sets the callback queue of both the adapter and the fake.
    adapter.setCallbackQueue(queue);
  }
  // The application's completions are not in the adapter's group: wait on its queue as well.
  void drain() {
    // An empty sync block on the serial queue returns only after every answer queued before it has
    // run.
    queue->sync([] {});
    Drain(adapter);
  }
};

}  // namespace

TEST_CASE("The adapter loads from the application's cache as store data that needs no check") {
  AdapterFixture fixture;
  // Proves the adapter passed its callback queue on to the application's cache.
  CHECK(fixture.application->callbackQueue() == fixture.queue);
  LoadAnswer answer;
  auto load = [&](const KRVTileCoordsPtr& coords) {
    // The data version 7 is ignored by the adapter.
    fixture.adapter.loadTileForTileCoords(
        coords, 7,
        [&answer](bool found, const auto& data, bool store, int32_t epoch, int32_t serverEpoch,
                  int64_t time) { answer = {found, data, store, epoch, serverEpoch, time}; });
    fixture.drain();
    return answer;
  };
  answer = load(Coords(9, 1, 2));
  CHECK(answer.found);
  CHECK(answer.data->toString() == "offline tile");
  CHECK(answer.isTileStoreData);
  CHECK(answer.perTileEpoch == -1);
  CHECK(answer.serverPerTileEpoch == -1);
  // INT64_MAX / 2, that is 9223372036854775807 / 2 rounded down.
  CHECK(answer.validationTime == 4611686018427387903);
  answer = load(Coords(9, 9, 9));
  CHECK_FALSE(answer.found);
  CHECK_FALSE(answer.data);
  CHECK_FALSE(answer.isTileStoreData);
  // A missing tile gets the invalid time, which this test expects to be -1.
  CHECK(answer.validationTime == -1);
}

TEST_CASE("The adapter translates checks both ways") {
  AdapterFixture fixture;
  const auto a = Coords(9, 1, 2);
  const auto b = Coords(9, 3, 4);
  const auto c = Coords(9, 5, 6);
  std::optional<bool> passed;
  std::optional<KRVTileCoordsSet> missing;
  int predicateCalls = 0;
  auto check = [&](const KRVTileCoordsSet& set) {
    passed.reset();
    fixture.adapter.checkTileCoordsSet(
        set,
        [&](const KRVTileCoordsPtr& coords, int32_t epoch, int64_t time) {
          ++predicateCalls;
          CHECK(epoch == -1);
          CHECK(time == -1);
          // Only b fails the predicate.
          return !coords->isEqual(b.get());
        },
        [&](bool allPassed, const std::optional<KRVTileCoordsSet>& answer) {
          passed = allPassed;
          missing = answer;
        });
    fixture.drain();
  };
  check({a});
  CHECK(passed == true);
  CHECK_FALSE(missing);
  // Only a is held, so the predicate runs once and nothing is missing.
  CHECK(predicateCalls == 1);
  // Missing objects come back as the caller's very coordinates; strangers are dropped.
  fixture.application->strangers.insert(
      std::make_shared<const KRVExternalCacheTileCoords>(KRVTileCoords(9, 7, 7)));
  // c is absent, so the missing set holds c and the stranger; a still passes.
  check({a, c});
  CHECK(passed == true);
  REQUIRE(missing);
  REQUIRE(missing->size() == 1);
  // Compares pointers: the answer is the caller's own object, and the stranger was dropped.
  CHECK(*missing->begin() == c);
  check({a, b});
  // b is held and fails the predicate, so not all passed.
  CHECK(passed == false);
}

TEST_CASE("The adapter never changes the application's cache") {
  AdapterFixture fixture;
  std::vector<bool> answers;
  int completions = 0;
  // All four calls complete through the adapter's queue, in call order on the serial callback
  // queue.
  fixture.adapter.deleteTileWithCoords(Coords(9, 1, 2), [&](bool ok) { answers.push_back(ok); });
  fixture.adapter.deleteTileCoordsSet({Coords(9, 3, 4)}, [&](bool ok) { answers.push_back(ok); });
  fixture.adapter.deleteTileDataCacheWithCompletionHandler([&] { ++completions; });
  fixture.adapter.runWhenStarted([&] { ++completions; });
  fixture.drain();
  CHECK(answers == std::vector<bool>{false, false});
  CHECK(completions == 2);
  // Both tiles are still there: no deletion reached the fake.
  CHECK(fixture.application->tiles.size() == 2);

  SUBCASE("epoch resources parse or count as missing") {
    // epochResources is still nullopt, so there is nothing to parse.
    CHECK_FALSE(fixture.adapter.epochResourcesForEpoch(3));
    fixture.application->epochResources = platform::Data::fromString("\xff\xff\xff not a message");
    // Bytes that do not parse give null rather than an exception.
    CHECK_FALSE(fixture.adapter.epochResourcesForEpoch(3));
    auto message = KRVx_TVBEpochResources::message();
    message->setCurrentPaintEpoch(12);
    // The serialised bytes of a real message, which must parse back to the same paint epoch.
    fixture.application->epochResources = message->data();
    auto parsed = fixture.adapter.epochResourcesForEpoch(12);
    REQUIRE(parsed);
    CHECK(parsed->currentPaintEpoch() == 12);
    // The fake leaves these two look-ups to its stub base; the test expects nothing back from
    // either.
    CHECK_FALSE(fixture.adapter.styleTableForURLString("https://x/table"));
    CHECK_FALSE(fixture.adapter.imageForStringURL("https://x/icon.png", false));
  }
}

}  // namespace external_cache_adapter_cases
