/*
 * Exercises the observer against a scripted tile service and a real request coordinator. A
 * recording subclass logs each hook as a string such as +16/1/1, -16/1/1, finished or waiting.
 * Each observer is built through make with starting zoom 15 and cache capacity 8, then switched to
 * a base type so that it obtains its service. The tests drive viewport changes, answer requests by
 * hand through the service and advance a manual clock. They check held changes, pausing, tombstone
 * lifetimes, style-gate blocking, following the base type and expiry.
 */
#include "vector/tile_fetching_tile_observer.h"

#include <doctest/doctest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/application.h"
#include "platform/foundation/time_source.h"
#include "vector/tile_observer_test_service.h"

namespace tile_fetching_tile_observer_cases {

namespace {

using Coords = KRVTileObserver::Coords;
using CoordsSet = KRVTileObserver::CoordsSet;
using Log = std::vector<std::string>;

Coords C(int z, int x, int y) { return std::make_shared<KRVTileCoords>(z, x, y); }
CoordsSet Set(std::initializer_list<Coords> coords) { return CoordsSet(coords); }

// Logs what the observer tells its subclass; fails the extraction for coordinates it is told to.
class RecordingObserver : public KRVTileFetchingTileObserver {
 public:
  using KRVTileFetchingTileObserver::KRVTileFetchingTileObserver;

  Log log;
  Coords failExtractionFor;

 protected:
  std::shared_ptr<void> metadataFromTile(const std::shared_ptr<KRVTile>& tile) override {
    // Throwing here drives the observer's exception path: the coordinate becomes dead and nothing
    // is cached for it.
    if (failExtractionFor && tile->coords()->isEqual(failExtractionFor.get())) {
      throw std::runtime_error("unreadable");
    }
    // The metadata is a string naming the coordinates, which the first test reads back from the
    // observer's cache.
    return std::make_shared<std::string>("meta " + ScriptedTileService::Name(tile->coords()));
  }
  void addedTileCoords(const Coords& coords, const std::shared_ptr<void>& metadata) override {
    // A null metadata pointer is logged separately, because cache hits are reported with whatever
    // was stored.
    log.push_back("+" + ScriptedTileService::Name(coords) + (metadata ? "" : " without metadata"));
  }
  void removedTileCoords(const Coords& coords) override {
    log.push_back("-" + ScriptedTileService::Name(coords));
  }
  void addRemoveFinished(bool finished) override {
    log.push_back(finished ? "finished" : "waiting");
  }
};

// A style gate whose enabled flag and epoch the tests set. It names itself as notification sender,
// so a post must carry this object for the observer to react.
class Gate : public KRVGlobalStyleGate {
 public:
  bool enabled() const override { return on; }
  int32_t activeEpoch() const override { return epoch; }
  const void* notificationSender() const override { return this; }
  bool on = true;
  // Epoch 0 with the gate enabled blocks network fetches for globally styled types.
  int32_t epoch = 0;
};

struct ObserverFixture {
  platform::ManualTimeScope time;
  std::shared_ptr<KRVTileType> type = KRVTileTypeIndoor();
  std::shared_ptr<ScriptedTileService> service = std::make_shared<ScriptedTileService>(type);
  std::shared_ptr<KRVTileRequestCoordinator> coordinator = KRVTileRequestCoordinator::create(16);
  std::vector<std::shared_ptr<KRVTileType>> asked;
  std::shared_ptr<RecordingObserver> observer;

  // The registry records each type it is asked for and has a service only for type. A non-base
  // observer's switch to the base type picks the service of its first handled type; a base-only
  // observer gets none, because the base type is not handled.
  explicit ObserverFixture(bool onlyBase = false,
                           std::shared_ptr<const KRVGlobalStyleGate> gate = nullptr) {
    observer = KRVTileFetchingTileObserver::make<RecordingObserver>(
        15, 8, onlyBase, KRVTileObserver::TileTypeSet{type},
        [this](const std::shared_ptr<KRVTileType>& t) -> std::shared_ptr<KRVTileService> {
          asked.push_back(t);
          return t == type ? service : nullptr;
        },
        std::move(gate), coordinator);
    observer->didSwitchToBaseTileType(KRVTileTypeBase());
  }
  void Change(const CoordsSet& added, const CoordsSet& removed) {
    observer->viewportTilesAdded(added, removed, type,
                                 krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D());
  }
  Log TakeLog() { return std::exchange(observer->log, {}); }
};

}  // namespace

TEST_CASE_FIXTURE(ObserverFixture,
                  "Tiles in view are fetched, reported with metadata, and dropped") {
  // The non-base observer asked the registry once, for its handled type.
  REQUIRE(observer->tileService() == service);
  REQUIRE(asked == std::vector<std::shared_ptr<KRVTileType>>{type});
  CHECK(observer->dispatchQueue()->label() ==
        "com.orvane.Maps.TileFetchingTileObserver-NonBase-" + type->name());
  service->PutInMemory(C(16, 1, 1), service->MakeTile(C(16, 1, 1)));

  Change(Set({C(16, 1, 1), C(16, 2, 2), C(14, 0, 0)}), {});
  // The cached tile reports at once; the miss goes to the network; zoom 14 is ignored.
  CHECK(TakeLog() == Log{"+16/1/1", "waiting"});
  // 16/2/2 missed in the service's memory and was forwarded to the coordinator; both zoom-16
  // coordinates were looked up in the cache first.
  CHECK(service->NetworkRequests() == Log{"16/2/2"});
  CHECK(service->CacheLookups().size() == 2);
  // waiting was reported because 16/2/2 is still outstanding.
  CHECK(observer->outstandingRequestCount() == 1);

  // A sent notice keeps the request open and reports nothing.
  service->Answer(C(16, 2, 2), KRVTileRequestStatus::kRequestSent);
  CHECK(TakeLog().empty());
  service->Answer(C(16, 2, 2), KRVTileRequestStatus::kTile, service->MakeTile(C(16, 2, 2)));
  // The tile ends the last request, so finished follows its add.
  CHECK(TakeLog() == Log{"+16/2/2", "finished"});
  REQUIRE(observer->cachedMetadataTile(C(16, 2, 2)));
  CHECK(*std::static_pointer_cast<std::string>(
            observer->cachedMetadataTile(C(16, 2, 2))->metadata()) == "meta 16/2/2");

  // Back in view, the metadata comes from the observer's own cache.
  Change({}, Set({C(16, 2, 2), C(14, 0, 0)}));
  CHECK(TakeLog() == Log{"-16/2/2", "finished"});
  Change(Set({C(16, 2, 2)}), {});
  CHECK(TakeLog() == Log{"+16/2/2", "finished"});
  CHECK(service->NetworkRequests().size() == 1);

  SUBCASE("coordinates added and removed in one change are refreshed") {
    // 16/1/1 has metadata in the observer's cache from its first answer, so the refresh reports it
    // back at once.
    Change(Set({C(16, 1, 1)}), Set({C(16, 1, 1)}));
    CHECK(TakeLog() == Log{"-16/1/1", "+16/1/1", "finished"});
  }
  SUBCASE("a memory warning empties the metadata cache") {
    // The test expects the handler to have run by the time post returns.
    platform::NotificationCenter::defaultCenter()->post(
        platform::kApplicationDidReceiveMemoryWarningNotification);
    CHECK_FALSE(observer->cachedMetadataTile(C(16, 2, 2)));
  }
  SUBCASE("removing the observer forgets the visible coordinates") {
    observer->didRemoveTileObserver();
    CHECK(observer->visibleTileCoords().empty());
    CHECK_FALSE(observer->tileService());
    // With no service, the change is dropped without even a finished report.
    Change(Set({C(16, 5, 5)}), {});
    CHECK(TakeLog().empty());
  }
}

TEST_CASE_FIXTURE(ObserverFixture,
                  "Held changes are delivered once no request is outstanding, however it ended") {
  Change(Set({C(16, 1, 1), C(16, 2, 2)}), {});
  TakeLog();
  // Both coordinates missed the cache and are outstanding at the coordinator.
  REQUIRE(observer->outstandingRequestCount() == 2);
  // Held while requests are open: a plain add, and an add-and-remove that replays as a refresh.
  Change(Set({C(16, 3, 3)}), Set({C(16, 1, 1)}));
  Change(Set({C(16, 1, 1)}), Set({C(16, 1, 1)}));
  // Nothing is reported while requests are open. The pending adds are now {16/3/3, 16/1/1} and the
  // pending removes {16/1/1}.
  CHECK(TakeLog().empty());

  SUBCASE("the last request fails") {
    service->Answer(C(16, 2, 2), KRVTileRequestStatus::kTile, service->MakeTile(C(16, 2, 2)));
    // No finished yet, because 16/1/1 is still outstanding.
    CHECK(TakeLog() == Log{"+16/2/2"});
    // A network failure gives 16/1/1 a short-term tombstone and, as the last request, replays the
    // held changes.
    service->Answer(C(16, 1, 1), KRVTileRequestStatus::kFailed);
  }
  SUBCASE("the last request is not found") {
    // Not found ends this request long-term, but 16/2/2 is still open, so nothing replays yet.
    service->Answer(C(16, 1, 1), KRVTileRequestStatus::kNotFound);
    CHECK(TakeLog().empty());
    service->Answer(C(16, 2, 2), KRVTileRequestStatus::kTile, service->MakeTile(C(16, 2, 2)));
    // The add comes first, and the replayed changes follow in the same log.
    CHECK(observer->log.front() == "+16/2/2");
  }
  const Log log = TakeLog();
  REQUIRE(!log.empty());
  // The refresh of 16/1/1 (dead now, so not asked for again) and the new 16/3/3.
  CHECK(std::count(log.begin(), log.end(), "-16/1/1") == 1);
  CHECK(std::count(log.begin(), log.end(), "+16/1/1") == 0);
  // Only 16/3/3 is outstanding after the replay, so the applied change ended with waiting.
  CHECK(observer->outstandingRequestCount() == 1);
  CHECK(service->NetworkRequests().back() == "16/3/3");
  // 16/1/1 stays visible: the refresh re-inserts it even though the dead coordinate was not
  // reported as added.
  CHECK(observer->visibleTileCoords().count(C(16, 1, 1)) == 1);
  CHECK(observer->visibleTileCoords().count(C(16, 3, 3)) == 1);
}

TEST_CASE_FIXTURE(ObserverFixture, "A paused observer reports nothing until it resumes") {
  observer->setPauseUpdates(true);
  Change(Set({C(16, 1, 1), C(16, 2, 2)}), {});
  Change(Set({C(16, 3, 3)}), Set({C(16, 2, 2)}));
  // The changes are held while paused even though no request is outstanding.
  CHECK(TakeLog().empty());
  CHECK(service->CacheLookups().empty());
  // Tiles placed in memory now are answered synchronously once the held change is applied.
  service->PutInMemory(C(16, 1, 1), service->MakeTile(C(16, 1, 1)));
  service->PutInMemory(C(16, 3, 3), service->MakeTile(C(16, 3, 3)));
  observer->setPauseUpdates(false);
  Log log = TakeLog();
  // Sorted because the order of the held sets is not fixed. 16/2/2 is reported removed even though
  // it was never added.
  std::sort(log.begin(), log.end());
  CHECK(log == Log{"+16/1/1", "+16/3/3", "-16/2/2", "finished"});
  observer->setPauseUpdates(false);  // resuming twice delivers nothing more
  CHECK(TakeLog().empty());
}

TEST_CASE_FIXTURE(ObserverFixture, "Dead coordinates come back only after their tombstone") {
  service->MarkNotFound(C(16, 7, 7));
  // The not-found answer arrives inside the change, so the finished report is the one
  // applyViewportChange sends.
  Change(Set({C(16, 7, 7)}), {});
  CHECK(TakeLog() == Log{"finished"});  // a not-found cache answer: dead for 20 minutes
  Change({}, Set({C(16, 7, 7)}));
  Change(Set({C(16, 7, 7)}), {});
  // The re-add makes no look-up because the coordinate is tombstoned.
  CHECK(service->CacheLookups().size() == 1);
  // At 19 minutes the tombstone still holds.
  platform::TimeSource::advanceSeconds(19 * 60);
  Change({}, Set({C(16, 7, 7)}));
  Change(Set({C(16, 7, 7)}), {});
  CHECK(service->CacheLookups().size() == 1);
  // At 21 minutes in all the not-found tombstone has lapsed, so the cache is asked again.
  platform::TimeSource::advanceSeconds(2 * 60);
  Change({}, Set({C(16, 7, 7)}));
  Change(Set({C(16, 7, 7)}), {});
  CHECK(service->CacheLookups().size() == 2);

  SUBCASE("a failed network answer is dead for five minutes") {
    Change(Set({C(16, 8, 8)}), {});
    service->Answer(C(16, 8, 8), KRVTileRequestStatus::kFailed);
    // Four minutes after a failed network answer no second request is made; at six minutes one is.
    platform::TimeSource::advanceSeconds(4 * 60);
    Change({}, Set({C(16, 8, 8)}));
    Change(Set({C(16, 8, 8)}), {});
    CHECK(service->NetworkRequests() == Log{"16/8/8"});
    platform::TimeSource::advanceSeconds(2 * 60);
    Change({}, Set({C(16, 8, 8)}));
    Change(Set({C(16, 8, 8)}), {});
    CHECK(service->NetworkRequests() == Log{"16/8/8", "16/8/8"});
  }
  SUBCASE("a tile whose metadata cannot be read is dead, and held changes go on") {
    observer->failExtractionFor = C(16, 9, 9);
    Change(Set({C(16, 9, 9)}), {});
    // 16/10/10 is held as a pending change because 16/9/9 is still outstanding.
    Change(Set({C(16, 10, 10)}), {});
    TakeLog();
    // The throwing extraction leaves nothing cached, tombstones 16/9/9 long-term and replays the
    // held add of 16/10/10.
    service->Answer(C(16, 9, 9), KRVTileRequestStatus::kTile, service->MakeTile(C(16, 9, 9)));
    CHECK_FALSE(observer->cachedMetadataTile(C(16, 9, 9)));
    CHECK(service->NetworkRequests().back() == "16/10/10");
    Change({}, Set({C(16, 9, 9)}));
    Change(Set({C(16, 9, 9)}), {});
    const Log lookups = service->CacheLookups();
    // Only the first look-up is seen, because the re-add finds the coordinate dead.
    CHECK(std::count(lookups.begin(), lookups.end(), "16/9/9") == 1);
  }
}

TEST_CASE("Network fetches of globally styled tiles wait for an active style epoch") {
  auto gate = std::make_shared<Gate>();
  // The fixture is built with the gate, but its observer is not used; this test makes its own
  // base-only observer of the base type, which uses global styles.
  ObserverFixture f(false, gate);
  f.type = KRVTileTypeBase();
  REQUIRE(f.type->useGlobalStyles());
  // An observer of a globally styled type.
  auto service = std::make_shared<ScriptedTileService>(f.type);
  auto observer = KRVTileFetchingTileObserver::make<RecordingObserver>(
      15, 8, true, KRVTileObserver::TileTypeSet{f.type},
      [&](const std::shared_ptr<KRVTileType>&) -> std::shared_ptr<KRVTileService> {
        return service;
      },
      gate, f.coordinator);
  // The switch obtains the service, and with an enabled gate at epoch 0 fetches are blocked.
  observer->didSwitchToBaseTileType(f.type);
  CHECK(observer->blockNetworkFetches());
  observer->viewportTilesAdded(Set({C(16, 1, 1)}), {}, f.type,
                               krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D());
  // The cache miss does not go to the network while blocked; the coordinates are dead.
  CHECK(service->NetworkRequests().empty());
  CHECK(observer->outstandingRequestCount() == 0);

  // Posting the epoch update with the gate as its object matches the gate's notificationSender, so
  // the observer recomputes the block.
  gate->epoch = 4;
  platform::NotificationCenter::defaultCenter()->post(kKRVGlobalStyleActiveEpochUpdateNotification,
                                                      std::shared_ptr<void>(gate));
  CHECK_FALSE(observer->blockNetworkFetches());
  // The tombstones went with the block.
  observer->viewportTilesAdded({}, Set({C(16, 1, 1)}), f.type,
                               krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D());
  // The re-add now goes from the cache miss to the coordinator.
  observer->viewportTilesAdded(Set({C(16, 1, 1)}), {}, f.type,
                               krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D());
  CHECK(service->NetworkRequests() == Log{"16/1/1"});

  SUBCASE("without a style gate nothing is ever blocked") {
    auto ungated = KRVTileFetchingTileObserver::make<RecordingObserver>(
        15, 8, true, KRVTileObserver::TileTypeSet{f.type},
        [&](const std::shared_ptr<KRVTileType>&) -> std::shared_ptr<KRVTileService> {
          return service;
        },
        nullptr, f.coordinator);
    // With no gate, startObserving registers no style notifications and the block is always false.
    ungated->didSwitchToBaseTileType(f.type);
    CHECK_FALSE(ungated->blockNetworkFetches());
  }
}

TEST_CASE("An observer of base tiles follows the map's base tile type") {
  ObserverFixture f(true);
  CHECK_FALSE(f.observer->tileService());  // the base type is not one it handles
  // Switching to the handled type obtains its service.
  f.observer->didSwitchToBaseTileType(f.type);
  CHECK(f.observer->tileService() == f.service);
  f.observer->viewportTilesAdded(Set({C(16, 1, 1)}), {}, f.type,
                                 krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D());
  CHECK(f.observer->outstandingRequestCount() == 1);
  f.observer->didSwitchToBaseTileType(f.type);  // the same type: nothing changes
  CHECK(f.observer->outstandingRequestCount() == 1);
  // A null type drops the service and forgets the outstanding request.
  f.observer->didSwitchToBaseTileType(nullptr);
  CHECK_FALSE(f.observer->tileService());
  CHECK(f.observer->outstandingRequestCount() == 0);
}

TEST_CASE("Expired metadata is dropped and its tile asked for again") {
  ObserverFixture f;
  // A service whose expirations give the indoor type a period; the fixture's own observer stays on
  // the old service.
  f.service = std::make_shared<ScriptedTileService>(
      f.type, std::make_shared<KRVTileTypeExpirations>(
                  KRVTileTypeExpirations::ExpirationDict{{f.type, 60000}}, std::nullopt, -1));
  auto observer = KRVTileFetchingTileObserver::make<RecordingObserver>(
      15, 8, false, KRVTileObserver::TileTypeSet{f.type},
      [&](const std::shared_ptr<KRVTileType>&) -> std::shared_ptr<KRVTileService> {
        return f.service;
      },
      nullptr, f.coordinator);
  observer->didSwitchToBaseTileType(KRVTileTypeBase());
  f.service->PutInMemory(C(16, 1, 1), f.service->MakeTile(C(16, 1, 1)));
  auto change = [&](const CoordsSet& added, const CoordsSet& removed) {
    observer->viewportTilesAdded(added, removed, f.type,
                                 krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D());
  };
  change(Set({C(16, 1, 1)}), {});
  // The first add looks the tile up in the service's memory and caches its metadata.
  REQUIRE(f.service->CacheLookups().size() == 1);
  change({}, Set({C(16, 1, 1)}));
  f.time.advanceSeconds(30);
  change(Set({C(16, 1, 1)}), {});  // still good: from the observer's own cache
  CHECK(f.service->CacheLookups().size() == 1);
  change({}, Set({C(16, 1, 1)}));
  // At 61 seconds in all the entry is past the period, so cachedTileForCoords evicts it and the
  // tile is looked up again.
  f.time.advanceSeconds(31);
  change(Set({C(16, 1, 1)}), {});  // past the type's period: asked for again
  CHECK(f.service->CacheLookups().size() == 2);
}

}  // namespace tile_fetching_tile_observer_cases
