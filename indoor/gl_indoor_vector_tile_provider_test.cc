// The indoor provider and its coordinate generator on scripted tile services: which levels get
// coordinates, which service serves them, how their tiles are filtered and flagged, and the
// label sources of the visible levels.

#include "indoor/gl_indoor_vector_tile_provider.h"

#include <doctest/doctest.h>

#include "indoor/indoor_test_support.h"
#include "indoor/indoor_tile_test_support.h"
#include "platform/foundation/time_source.h"
#include "tileservice/map_tile_service.h"
#include "vector/gl_tile_provider_test_support.h"
#include "vector/gl_vector_tile_provider_test_support.h"
#include "vector/vector_map_resources.h"

namespace gl_indoor_vector_tile_provider_cases {

using namespace gl_tile_provider_test;
using namespace indoor_tile_testing;
using krvcore::model::IndoorID;
using krvcore::model::Point2D;
using Road = ScriptedTileService::Road;

namespace {

// The providers' hooks, opened for the tests.
class Probe : public Recording<KRVGLIndoorVectorTileProvider> {
 public:
  using Recording<KRVGLIndoorVectorTileProvider>::Recording;
  using KRVGLIndoorVectorTileProvider::scrubTileParamsForTileService;
  using KRVGLIndoorVectorTileProvider::tileFlagsForTileCoords;
  using KRVGLIndoorVectorTileProvider::tileServiceForTileCoords;
};

// At zoom 18, the area of the zoom-17 tile (kX, kY) is covered by the four tiles that start at
// (2*kX, 2*kY).
const int32_t kX = kTileX;
const int32_t kY = kTileY;

// Each case gets a fresh indoor state, two scripted services and a provider wired like the
// factory's, except that there is no style table source and the generator takes the base tile type
// directly.
struct ProviderFixture {
  platform::ManualTimeScope time{1.0e6, 0};
  std::shared_ptr<TreeSource> tables = Tables();
  std::shared_ptr<ScriptedTileService> base = std::make_shared<ScriptedTileService>(KRVTileTypeBase());
  std::shared_ptr<ScriptedTileService> indoor =
      std::make_shared<ScriptedTileService>(KRVTileTypeIndoor());
  std::shared_ptr<KRVIndoorState> state = KRVIndoorState::create();
  std::shared_ptr<Probe> provider;
  std::shared_ptr<KRVGLTileProviderConsumer> consumer =
      std::make_shared<KRVGLTileProviderConsumer>();
  ZoomCamera camera;

  ProviderFixture() {
    // The generator is built by hand so that make() can create the Probe type. The generator and
    // the provider share one state object.
    auto generator = KRVIndoorGLTileCoordsGenerator::generatorForClientParameters(
        tables, state, KRVTileTypeBase());
    provider = KRVGLTileProvider::make<Probe>("indoor", base, indoor, nullptr, generator,
                                              KRVTileRequestCoordinator::create(16), true, state);
    // These two calls repeat the factory's, so the builds carry overlay mode and level filtering
    // as in use.
    provider->setOverlayMode(true);
    provider->setIndoorFilteringEnabled(true);
    provider->bindConsumer(consumer);
    provider->didCreateRenderer(nullptr, std::make_shared<KRVGLTileResources>(nullptr, nullptr));
    // Every case starts with the camera at zoom 17.
    Show(17);
  }
  ~ProviderFixture() {
    // Pending foreground work is drained and scripted requests are dropped before the fixture's
    // members are destroyed.
    provider->glForegroundDispatchQueue()->empty();
    base->clearRequests();
    indoor->clearRequests();
  }

  void Show(float zoom) { ShowTile(camera, zoom); }
  std::shared_ptr<KRVIndoorBuilding> Add(const indoor_testing::BuildingSpec& spec,
                                         std::optional<int32_t> minRenderingZoom = {}) {
    return AddBuilding(*state, spec, minRenderingZoom);
  }
  std::optional<KRVGLTileProvider::GLTileArray> Frame() {
    KRVTileCoords::Array missing;
    return provider->tilesForCamera(camera, false, missing);
  }
  // Coordinates carrying a level's request parameters, which is the form expected for requests
  // sent to the indoor service.
  static Coords LevelCoords(int32_t z, int32_t x, int32_t y, const KRVIndoorLevel& level) {
    return C(z, x, y)->coordsWithRequestParams(level.requestParams());
  }
};

}  // namespace

TEST_CASE_FIXTURE(ProviderFixture, "Without a visible building there is nothing to draw") {
  // With no building, the generator keeps a null array rather than an empty one, and neither
  // service sees a request.
  CHECK_FALSE(Frame().has_value());
  auto generator = provider->indoorGenerator();
  CHECK(generator->lastTileCoords() == nullptr);
  CHECK(generator->coordsFromBase()->empty());
  CHECK(generator->coordsFromIndoor()->empty());
  CHECK(base->requests.empty());
  CHECK(indoor->requests.empty());
}

TEST_CASE_FIXTURE(ProviderFixture, "Each level is asked of the service that holds it") {
  // Level "0" is the default; "1" is not.
  auto building = Add(indoor_testing::SimpleBuilding("100", {0, 1000}));
  const auto& ground = *building->levels()[0];
  const auto& first = *building->levels()[1];

  struct Case {
    const char* name;
    float zoom;
    bool defaultLevel;
    int32_t tileZoom;
    bool fromBase;
  };
  // These cases take zoom 17 as the deepest base zoom here, so the default level is routed to the
  // base at 17 and to the indoor service at 18.
  const Case cases[] = {
      {"the default level within the base map's zooms comes from the base", 17, true, 17, true},
      {"the default level beyond them comes from the indoor service", 18, true, 18, false},
      {"another level always comes from the indoor service", 17, false, 17, false},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    const KRVIndoorLevel& level = c.defaultLevel ? ground : first;
    state->setActiveLevelID(level.indoorID(), building->indoorID());
    Show(c.zoom);
    // Requests are cleared after Show and before Frame, so only this frame's requests are counted.
    base->clearRequests();
    indoor->clearRequests();
    Frame();
    // One tile covers the view at zoom 17 and four at zoom 18. For example, n = 2 expects 4
    // requests, the first at (18, 2*kX, 2*kY).
    const int32_t n = c.tileZoom == 17 ? 1 : 2;
    const Coords coords = LevelCoords(c.tileZoom, kX * n, kY * n, level);
    auto& served = c.fromBase ? *base : *indoor;
    auto& other = c.fromBase ? *indoor : *base;
    // Only requests to the indoor service keep the level parameter.
    CHECK(served.requests.size() == static_cast<size_t>(n * n));
    CHECK(other.requests.empty());
    // The base request is expected without parameters because the provider scrubs them; the indoor
    // request carries the level's parameters.
    const Coords expected = c.fromBase ? C(c.tileZoom, kX * n, kY * n) : coords;
    auto found = served.pending(Road::kNetwork, expected);
    REQUIRE(found.size() == 1);
    const Road road = found[0].road;
    const Coords sent = found[0].coords;
    const bool keepsLevel = sent->requestParams() &&
                            sent->requestParams()->count(kKRVMapTileServiceCoordsIndoorLevelID) != 0;
    CHECK(keepsLevel == !c.fromBase);
    CHECK(provider->tileServiceForTileCoords(coords).get() == &served);
    CHECK(provider->scrubTileParamsForTileService(served) == c.fromBase);

    // The tile is built with the level's filtering.
    const size_t before = provider->buildCount();
    // Answering with a vector tile for the level coordinates should lead to exactly one build once
    // the foreground queue is drained.
    served.answer(road, sent, Status::kTile,
                  VectorTile(coords, KRVTileTypeBaseRoadwise(), 0));
    provider->glForegroundDispatchQueue()->empty();
    REQUIRE(provider->buildCount() == before + 1);
    const auto& build = provider->builds.back();
    // 2 and 0 are kFilterOptionLevelOnly and kFilterOptionNone.
    CHECK(build.filterFeatures == (c.fromBase ? 2 : 0));
    CHECK(build.indoorLevelID.valid() == c.fromBase);
    if (c.fromBase) CHECK(KRVIndoorIDsMatch(build.indoorLevelID, *level.indoorID()));
    CHECK((build.flags & KRVGLVectorTileProvider::kFlagOverlayMode) != 0);
    // Whichever service served the tile, the label source's name carries the level's server string
    // after the bar.
    CHECK(build.labelSource->name().find("|" + level.indoorID()->ServerString()) !=
          std::string::npos);
  }
}

TEST_CASE_FIXTURE(ProviderFixture, "A level below its rendering zoom has no coordinates") {
  // The building's levels render from zoom 18 on.
  Add(indoor_testing::SimpleBuilding("100", {0}), 18);
  Show(17.9f);
  // At 17.9 a generation runs and produces an empty array, unlike the no-building case, where no
  // array exists at all.
  CHECK_FALSE(Frame().has_value());
  CHECK(provider->indoorGenerator()->lastTileCoords()->empty());
  Show(18.0f);
  Frame();
  REQUIRE(provider->indoorGenerator()->lastTileCoords());
  // Four zoom-18 tiles cover the view.
  CHECK(provider->indoorGenerator()->lastTileCoords()->size() == 4);
}

TEST_CASE_FIXTURE(ProviderFixture, "Tiles are flagged by their level's height") {
  auto building = Add(indoor_testing::SimpleBuilding("100", {-1000, 0, 1000}));
  struct Case {
    int level;  // index; -1: a level nobody knows
    uint32_t flags;
  };
  // Indexes 0, 1 and 2 are the levels at -1000, 0 and 1000, so they give 8, 0 and 16; an unknown
  // level gives 0.
  for (const Case& c : {Case{2, 16}, Case{1, 0}, Case{0, 8}, Case{-1, 0}}) {
    CAPTURE(c.level);
    // An ID that belongs to no building.
    const IndoorID id = c.level < 0 ? IndoorID("0x1:0x99")
                                    : *building->levels()[static_cast<size_t>(c.level)]->indoorID();
    // Only the active levels of visible buildings are visible levels.
    if (c.level >= 0) state->setActiveLevelID(&id, building->indoorID());
    // By the filter level when valid, else by the coordinates' level.
    CHECK(provider->tileFlagsForTileCoords(C(17, kX, kY), id) == c.flags);
    if (c.level >= 0) {
      const auto& level = *building->levels()[static_cast<size_t>(c.level)];
      // An invalid filter ID makes the provider read the level from the coordinates' own
      // parameters.
      CHECK(provider->tileFlagsForTileCoords(LevelCoords(17, kX, kY, level), IndoorID()) ==
            c.flags);
    }
  }
  // A level of a building that left view still counts.
  state->setActiveLevelID(building->levels()[2]->indoorID(), building->indoorID());
  // After removal, the level can be found only through the recently-visible lookup.
  state->removeBuilding(building);
  CHECK(provider->tileFlagsForTileCoords(C(17, kX, kY), *building->levels()[2]->indoorID()) == 16);
}

TEST_CASE_FIXTURE(ProviderFixture, "Each visible level has its own label source") {
  auto a = Add(indoor_testing::SimpleBuilding("100", {0, 1000}));
  auto b = Add(indoor_testing::SimpleBuilding("200", {0}));
  // This frame sees the state change made by adding the two buildings and builds a source for each
  // active level.
  Frame();
  krvcore::vector::LabelSourceSet sources;
  provider->collectLabelSources(sources);
  // Source names start with the default source's name, so the expected prefix is taken from it.
  const std::string prefix = provider->defaultLabelSource()->name() + "|";
  for (const auto& building : {a, b}) {
    const IndoorID active = state->activeLevelIDForBuilding(*building);
    auto source = provider->labelSourceWithLevelID(&active);
    CHECK(source->name() == prefix + active.ServerString());
    CHECK(source->indoor());
    CHECK_FALSE(source->unfiltered());
    CHECK(sources.Contains(source));
  }
  // Only per-level sources are collected.
  CHECK_FALSE(sources.Contains(provider->defaultLabelSource()));

  // A level that leaves view loses its source at the next frame.
  state->removeBuilding(b);
  const IndoorID gone = *b->levels()[0]->indoorID();
  // The removal changes the indoor state, so this frame drops b's level from the map.
  Frame();
  krvcore::vector::LabelSourceSet after;
  provider->collectLabelSources(after);
  CHECK_FALSE(after.Contains(provider->labelSourceWithLevelID(&gone)));
  // Plain coordinates keep the default source.
  CHECK(provider->labelSourceForTileCoords(C(17, kX, kY)) == provider->defaultLabelSource());
}

}  // namespace gl_indoor_vector_tile_provider_cases
