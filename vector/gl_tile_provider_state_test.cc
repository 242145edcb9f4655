// The provider state over a real GL tile provider, a scripted tile service and the real request
// coordinator: which tiles enter and leave, copyrights, expiry and ancestor prefetch.

#include "vector/gl_tile_provider_state.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <set>

#include "platform/foundation/time_source.h"
#include "tiles/tile_type_expirations.h"
#include "tiles/zoom_table_quad_tree_test_support.h"
#include "vector/described_gl_tile_test_support.h"
#include "vector/gl_image_tile.h"
#include "vector/gl_tile_provider_test_support.h"
#include "vector/vector_map_resources.h"

namespace gl_tile_provider_state_cases {

using namespace gl_tile_provider_test;
using Road = ScriptedTileService::Road;
using Strings = std::set<std::string>;

namespace {

// Overrides nothing; each fixture binds one to the provider before asking for a frame.
class Consumer : public KRVGLTileProviderConsumer {};

// A satellite provider with one-to-one zoom levels, a coordinator with 16 slots and one extra
// tracked token. The renderer is attached with a null camera, so the first Update counts as
// changed.
struct StateFixture {
  platform::ManualTimeScope time{1.0e6, 1000};
  std::shared_ptr<ScriptedTileService> service =
      std::make_shared<ScriptedTileService>(KRVTileTypeSatellite());
  std::shared_ptr<KRVTileRequestCoordinator> coordinator = KRVTileRequestCoordinator::create(16);
  std::shared_ptr<DescribedTileProvider> provider = KRVGLTileProvider::make<DescribedTileProvider>(
      "state", service, KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels(), coordinator,
      false);
  std::shared_ptr<Consumer> consumer = std::make_shared<Consumer>();
  BlockCamera camera;
  krvcore::base::reffed_ptr<krvcore::vector::MutableState> extraToken =
      krvcore::base::MakeReffed<krvcore::vector::MutableState>();
  std::unique_ptr<KRVGLTileProviderState> state;

  // The defaults give a base provider with fallback and parent prefetch; passing false first gives
  // the non-base provider for the base-tiles-only case.
  explicit StateFixture(bool isBase = true, bool fallback = true, bool prefetch = true) {
    provider->bindConsumer(consumer);
    state = std::make_unique<KRVGLTileProviderState>(provider, isBase, fallback, prefetch,
                                                     std::vector{extraToken});
    state->didCreateRenderer(nullptr, std::make_shared<KRVGLTileResources>(nullptr, nullptr),
                             nullptr);
  }
  // Drains entity builds still queued and drops the service's pending requests before the members
  // go.
  ~StateFixture() {
    provider->glForegroundDispatchQueue()->empty();
    service->clearRequests();
  }

  uint64_t Update(bool navigation = false, bool baseOnly = false) {
    return UpdateWith(camera, navigation, baseOnly);
  }
  uint64_t UpdateWith(const KRVTileCoordsGeneratorCamera& cam, bool navigation, bool baseOnly);
  void Deliver(const Coords& coords, const std::string& text) {
    service->answer(Road::kCached, coords, Status::kTile,
                    ImageTile(coords, platform::Data::fromString(text), KRVTileTypeSatellite(),
                              platform::TimeSource::wallClockSeconds() * 1000));
    provider->glForegroundDispatchQueue()->empty();
  }
  // Compared as sets of coordinate strings, so the order of the tile arrays does not matter.
  static Strings Names(const KRVGLTileProviderState::GLTileArray& tiles) {
    Strings names;
    for (const auto& t : tiles) names.insert(t->coords()->stringValue());
    return names;
  }
};

uint64_t StateFixture::UpdateWith(const KRVTileCoordsGeneratorCamera& cam, bool navigation,
                                  bool baseOnly) {
  return state->updateTilesForCamera(&cam, navigation, baseOnly);
}

std::string Name(const Coords& c) { return c->stringValue(); }

}  // namespace

TEST_CASE_FIXTURE(StateFixture,
                  "Tiles enter and leave; copyrights are the union of the visible tiles") {
  camera.show(13, 100, 200, 101, 200);
  CHECK(Update() == kKRVTileStateTilesMissing);  // both coordinates wait for the caches
  CHECK(state->missingTileCoordinates().size() == 2);
  CHECK(state->visibleTiles().empty());
  CHECK_FALSE(state->copyrights());

  Deliver(C(13, 100, 200), "copyright A,B|imagery X|year 2019");
  Deliver(C(13, 101, 200), "copyright B,C|year 2021");
  // Both tiles enter in one update. Bit 2 drops out because nothing is left missing, and bit 8
  // stays clear because without missing coordinates there are no fallbacks.
  CHECK(Update() == (kKRVTileStateTilesChanged | kKRVTileStateCopyrightsChanged));
  CHECK(Names(state->visibleTilesJustAdded()) ==
        Strings{Name(C(13, 100, 200)), Name(C(13, 101, 200))});
  CHECK(*state->copyrights() == Strings{"A", "B", "C"});
  CHECK(*state->imageryCopyrights() == Strings{"X"});
  // The maximum of 2019 and 2021.
  CHECK(state->copyrightYear() == 2021);

  // The ancestors at 10, 6, 4, 2 and 1 are prefetched once for both tiles; 13 itself is not.
  std::set<int32_t> zooms;
  for (const auto& r : service->requests) {
    if (r.road == Road::kPrefetch) zooms.insert(r.coords->zoom());
  }
  CHECK(zooms == std::set<int32_t>{1, 2, 4, 6, 10});
  // Both tiles share every ancestor below 13 (100 and 101 both give 12 at zoom 10), so the five
  // zooms cost five prefetch requests, not ten.
  CHECK(service->count(Road::kPrefetch) == 5);

  // A still camera: nothing asked, the lists of the last update are emptied.
  CHECK(Update() == 0);
  CHECK(state->visibleTilesJustAdded().empty());
  CHECK(state->visibleTiles().size() == 2);

  SUBCASE("a tile leaving takes its copyrights with it") {
    // Narrowing to one tile removes the other. The rebuild drops "A" and "X", and the imagery set
    // becomes empty rather than absent.
    camera.show(13, 101, 200, 101, 200);
    CHECK(Update() == (kKRVTileStateTilesChanged | kKRVTileStateCopyrightsChanged));
    CHECK(Names(state->visibleTilesJustRemoved()) == Strings{Name(C(13, 100, 200))});
    CHECK(*state->copyrights() == Strings{"B", "C"});
    CHECK(*state->imageryCopyrights() == Strings{});
  }
  SUBCASE("tiles without copyrights and of the same year leave the copyrights alone") {
    camera.show(13, 100, 200, 102, 200);
    Update();
    // Its year equals the current 2021 and it carries no strings, so only bit 1 is raised.
    Deliver(C(13, 102, 200), "year 2021");
    CHECK(Update() == kKRVTileStateTilesChanged);
  }
  SUBCASE("a still camera with a coordinate missing reports bit 2 and asks nothing") {
    camera.show(13, 100, 200, 102, 200);
    CHECK((Update() & kKRVTileStateTilesMissing) != 0);
    const size_t before = service->requests.size();
    // The stored bit 2 is repeated and the request count stays the same.
    CHECK(Update() == kKRVTileStateTilesMissing);
    CHECK(service->requests.size() == before);
  }
  SUBCASE("base-tiles-only mode on a provider that is not the base one empties it") {
    StateFixture other(false);
    other.camera.show(13, 100, 200, 100, 200);
    other.Update();
    other.Deliver(C(13, 100, 200), "copyright Z|year 2000");
    CHECK((other.Update() & kKRVTileStateTilesChanged) != 0);
    CHECK(other.Update(false, true) ==
          (kKRVTileStateTilesChanged | kKRVTileStateCopyrightsChanged));
    CHECK(other.state->visibleTiles().empty());
    CHECK(other.state->copyrightYear() == -1);  // no tile left to carry a year
    // Leaving the mode counts as a change, and the still-loaded tile enters again.
    CHECK((other.Update(false, false) & kKRVTileStateTilesChanged) != 0);
    CHECK(other.state->visibleTiles().size() == 1);
  }
}

TEST_CASE_FIXTURE(StateFixture, "A missing coordinate's loaded ancestor stands in once") {
  camera.show(12, 50, 100, 50, 100);
  Update();
  Deliver(C(12, 50, 100), "year 2010");
  // The zoom-12 tile becomes visible before the view moves to its four children.
  CHECK((Update() & kKRVTileStateTilesChanged) != 0);
  auto parent = state->visibleTiles().at(0);

  camera.show(13, 100, 200, 101, 201);  // the four children, none loaded
  const uint64_t bits = Update();
  // All four children are missing, and the one loaded ancestor stands in for them. It was already
  // visible, so no tile is added or removed: bit 1 is clear, while bits 2 and 8 are raised.
  CHECK(bits == (kKRVTileStateTilesMissing | kKRVTileStateFallbacksChanged));
  REQUIRE(state->fallbackTiles());
  CHECK(state->fallbackTiles()->size() == 1);
  CHECK(state->fallbackTiles()->at(0) == parent);
  CHECK(state->visibleTiles().size() == 1);  // kept, not removed and added again
  CHECK(state->visibleTilesJustRemoved().empty());

  for (int x = 100; x <= 101; ++x) {
    for (int y = 200; y <= 201; ++y) Deliver(C(13, x, y), "year 2010");
  }
  // With the four children loaded there is nothing missing, so the fallbacks end (bit 8 once) and
  // the parent, no longer a candidate, is removed.
  CHECK(Update() == (kKRVTileStateTilesChanged | kKRVTileStateFallbacksChanged));
  CHECK_FALSE(state->fallbackTiles());
  CHECK(state->visibleTilesJustRemoved() == KRVGLTileProviderState::GLTileArray{parent});
  CHECK(state->visibleTiles().size() == 4);
  // A still camera after that returns 0: the end of the fallbacks is not reported twice.
  CHECK(Update() == 0);  // the fallback's end is reported once
}

TEST_CASE_FIXTURE(StateFixture,
                  "After ten seconds of a still camera an expired tile is asked for "
                  "again") {
  service->setExpirations(std::make_shared<KRVTileTypeExpirations>(
      KRVTileTypeExpirations::ExpirationDict{{KRVTileTypeSatellite(), 30000}}, std::nullopt, -1));
  camera.show(13, 100, 200, 100, 200);
  Update();
  Deliver(C(13, 100, 200), "year 2010");
  CHECK((Update() & kKRVTileStateTilesChanged) != 0);
  const size_t asked = service->pending(Road::kCached, C(13, 100, 200)).size() +
                       service->pending(Road::kNetwork, C(13, 100, 200)).size();
  CHECK(asked == 0);

  // Twenty seconds: tested, but not expired yet.
  time.advanceSeconds(20);
  CHECK(Update() == 0);
  CHECK_FALSE(state->visibleTiles().at(0)->isExpired());
  // Past the period and more than ten seconds after the last test.
  auto tile = state->visibleTiles().at(0);
  // More than ten seconds since that test. The tile is marked expired, and the update that follows
  // asks the service for it once.
  time.advanceSeconds(11);
  Update();
  CHECK(tile->isExpired());
  CHECK(service->pending(Road::kCached, C(13, 100, 200)).size() +
            service->pending(Road::kNetwork, C(13, 100, 200)).size() ==
        1);
}

TEST_CASE_FIXTURE(StateFixture, "Without a renderer the lists are empty; attaching asks afresh") {
  camera.show(13, 100, 200, 100, 200);
  Update();
  Deliver(C(13, 100, 200), "copyright A");
  Update();
  REQUIRE(state->visibleTiles().size() == 1);
  state->willDestroyRenderer(nullptr);
  CHECK(state->visibleTiles().empty());
  CHECK(state->missingTileCoordinates().empty());
  CHECK(*state->copyrights() == Strings{"A"});  // kept
  state->didCreateRenderer(nullptr, std::make_shared<KRVGLTileResources>(nullptr, nullptr),
                           nullptr);
  // Reattaching with a null camera leaves the camera token unset, so this update asks and reports
  // the kept tile as added again.
  CHECK((Update() & kKRVTileStateTilesChanged) != 0);
  CHECK(state->visibleTiles().size() == 1);
}

namespace {

// A quad tree whose root holds a one-to-one zoom table for the given type, or no table at all when
// the type is null.
std::shared_ptr<KRVZoomTableQuadTree> TreeOf(const std::shared_ptr<KRVTileType>& type) {
  auto root = std::make_shared<KRVQuadTreeNode>();
  if (type) root->addZoomTable(KRVZoomTable::oneToOneZoomTable(), 0, 0, 0, type);
  return std::make_shared<KRVZoomTableQuadTree>(root, true);
}

}  // namespace

TEST_CASE("Until the zoom tables arrive, a provider's empty cover is not a complete frame") {
  struct Arrival {
    const char* name;
    std::shared_ptr<KRVTileType> tablesFor;
    uint64_t bits;
  } const arrivals[] = {
      // Asked at once; the coordinates then wait for the caches.
      {"tables of the provider's type", KRVTileTypeSatellite(), kKRVTileStateTilesMissing},
      // The server has no tiles of this type: nothing to draw, and nothing missing.
      {"tables of other types only", KRVTileTypeBase(), 0},
      {"still no table", nullptr, kKRVTileStateCoverUnknown},
  };
  // Each arrival gets its own clock, service, provider and state, so no token or request carries
  // over between the cases.
  for (const Arrival& arrival : arrivals) {
    CAPTURE(arrival.name);
    platform::ManualTimeScope time{1.0e6, 1000};
    auto service = std::make_shared<ScriptedTileService>(KRVTileTypeSatellite());
    auto source = std::make_shared<tiles_testing::TreeSource>();
    auto provider = KRVGLTileProvider::make<DescribedTileProvider>(
        "cover", service,
        KRVGLTileCoordsGenerator::generatorForTileTypeForZoomTable(KRVTileTypeSatellite(), source),
        KRVTileRequestCoordinator::create(16), false);
    auto consumer = std::make_shared<Consumer>();
    provider->bindConsumer(consumer);
    KRVGLTileProviderState state(provider, true, true, true, {});
    state.didCreateRenderer(nullptr, std::make_shared<KRVGLTileResources>(nullptr, nullptr),
                            nullptr);
    BlockCamera camera;
    camera.show(13, 100, 200, 100, 200);

    // No parameters yet, then the empty progression they hold before the first answer; a
    // still camera keeps the report without asking again.
    CHECK(state.updateTilesForCamera(&camera, false, false) == kKRVTileStateCoverUnknown);
    // An empty tree still gives unknown cover. Showing the same view again and a second update
    // both keep bit 16, and no request goes out.
    source->tree = TreeOf(nullptr);
    camera.show(13, 100, 200, 100, 200);
    CHECK(state.updateTilesForCamera(&camera, false, false) == kKRVTileStateCoverUnknown);
    CHECK(state.updateTilesForCamera(&camera, false, false) == kKRVTileStateCoverUnknown);
    CHECK(service->requests.empty());

    // The tree now holds the case's table. The notification is posted with the source as its
    // sender and the zoom-progression group flag set, after which the update reports the case's
    // bits.
    source->tree = TreeOf(arrival.tablesFor);
    platform::NotificationCenter::defaultCenter()->post(platform::Notification{
        kKRVClientParametersUpdated, std::shared_ptr<void>(source, source.get()),
        platform::Value::Dictionary{{kKRVClientParametersTileZoomProgressionGroup,
                                     platform::Value(true)}}});
    CHECK(state.updateTilesForCamera(&camera, false, false) == arrival.bits);
    // The second call is a still camera and repeats the same stored bits.
    CHECK(state.updateTilesForCamera(&camera, false, false) == arrival.bits);
    // Drains queued builds and drops the requests before the next case's objects replace these.
    provider->glForegroundDispatchQueue()->empty();
    service->clearRequests();
  }
}

}  // namespace gl_tile_provider_state_cases
