// Level cross-fades on real vector tiles drawn by Mesa's contexts, under manual time: which
// tiles take part, their fade states and offsets frame by frame, and how a fade ends. The
// drawing resources read the core images of the source tree (resources/).

#include "indoor/indoor_tile_animation.h"

#include <doctest/doctest.h>

#include "indoor/indoor_tile_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/krvx_time.h"
#include "vector/gl_uwf_vector_tile.h"
#include "vector/gl_uwf_vector_tile_test_support.h"

namespace indoor_tile_animation_cases {

using namespace gl_tile_provider_test;
using namespace indoor_tile_testing;
using krvcore::model::IndoorID;
using Road = ScriptedTileService::Road;

namespace {

struct CrossFadeFixture : gl_tile_test::GLTileFixture {
  platform::ManualTimeScope time{1.0e6, 10};
  std::shared_ptr<TreeSource> tables = Tables();
  std::shared_ptr<ScriptedTileService> base = std::make_shared<ScriptedTileService>(KRVTileTypeBase());
  std::shared_ptr<ScriptedTileService> indoor =
      std::make_shared<ScriptedTileService>(KRVTileTypeIndoor());
  std::shared_ptr<KRVIndoorState> state = KRVIndoorState::create();
  std::shared_ptr<KRVGLIndoorVectorTileProvider> provider;
  std::shared_ptr<KRVGLTileProviderConsumer> consumer =
      std::make_shared<KRVGLTileProviderConsumer>();
  ZoomCamera camera;
  krvcore::renderer::ios::KRVx_Time clock;
  krvcore::renderer::EntityRenderer renderer{&clock};
  std::shared_ptr<KRVIndoorTileAnimation> animation = KRVIndoorTileAnimation::create(state);
  // Levels -1, 0 (the default), 1 and 2.
  std::shared_ptr<KRVIndoorBuilding> building =
      AddBuilding(*state, indoor_testing::SimpleBuilding("100", {-1000, 0, 1000, 2000}));

  CrossFadeFixture() {
    provider = KRVGLIndoorVectorTileProvider::indoorVectorTileProviderWithIndoorState(
        state, base, indoor, nullptr, KRVTileRequestCoordinator::create(16), tables);
    provider->bindConsumer(consumer);
    provider->didCreateRenderer(nullptr, resources);
    animation->setIndoorTileProvider(provider);
    // Zoom 18: every level comes from the indoor service, four tiles each.
    ShowTile(camera, 18);
  }
  ~CrossFadeFixture() {
    animation->abortAnimation(&renderer);
    renderer.Draw(false);
    provider->glForegroundDispatchQueue()->empty();
    base->clearRequests();
    indoor->clearRequests();
  }

  const KRVIndoorLevel& Level(int floor) const {
    return *building->levels()[static_cast<size_t>(floor + 1)];
  }
  void Activate(int floor) {
    state->setActiveLevelID(Level(floor).indoorID(), building->indoorID());
    platform::RunLoop::main()->runUntilIdle();
  }
  // Makes the floor active and brings its tiles into the provider's cache; the provider's last
  // coordinates are then that floor's.
  KRVGLTileProvider::GLTileArray Load(int floor) {
    Activate(floor);
    KRVTileCoords::Array missing;
    provider->tilesForCamera(camera, false, missing);
    for (const auto& request : std::vector<ScriptedTileService::Request>(indoor->requests)) {
      const auto& c = *request.coords;
      auto message = gl_tile_test::TileMessage(c.zoom(), c.x(), c.y());
      message->multiZoomStyleTableArray()->addObject(gl_tile_test::AreaStyle(100, 0xFF3366CC));
      message->areaGroup()->areaOpArray()->addObject(
          gl_tile_test::AreaOp(0, {100, 100}, {4000, 4000}));
      indoor->answer(request.road, request.coords, Status::kTile,
                     gl_tile_test::Read(*message, KRVTileTypeBaseRoadwise()));
    }
    provider->glForegroundDispatchQueue()->empty();
    missing.clear();
    auto tiles = provider->tilesForCamera(camera, false, missing);
    REQUIRE(tiles);
    REQUIRE(tiles->size() == 4);
    REQUIRE(missing.empty());
    return *tiles;
  }
  static KRVGLUWFVectorTile& UWF(const std::shared_ptr<KRVGLVectorTile>& tile) {
    return static_cast<KRVGLUWFVectorTile&>(*tile);
  }
  // Every tile of the list at the fade state and offset.
  static bool All(const KRVGLVectorTiles& tiles, int32_t fade, float offset, float slack = 0) {
    for (const auto& tile : tiles) {
      if (UWF(tile).fadeState() != fade) return false;
      if (std::abs(UWF(tile).verticalOffset() - offset) > slack) return false;
    }
    return !tiles.empty();
  }
  float FadeIn() const { return resources->resources()->basicFadeInShader()->alpha(); }
  float FadeOut() const { return resources->resources()->basicFadeOutShader()->alpha(); }
  void Start() { animation->startAnimationIfNeeded(&renderer, resources); }
  KRVGLVectorTiles In() const {
    auto tiles = animation->animatingTiles();
    return KRVGLVectorTiles(tiles.begin(), tiles.begin() + 4);
  }
  KRVGLVectorTiles Out() const {
    auto tiles = animation->animatingTiles();
    return KRVGLVectorTiles(tiles.begin() + 4, tiles.end());
  }
};

}  // namespace

TEST_CASE_FIXTURE(CrossFadeFixture, "Going up, the new floor comes down 100 m in 0.3 s") {
  Load(1);
  Load(0);
  Activate(1);
  Start();
  REQUIRE(animation->animationInProgress());
  REQUIRE(animation->animatingTiles().size() == 8);
  const KRVGLVectorTiles in = In(), out = Out();
  CHECK(provider->persistentTiles() == out);
  CHECK(All(in, 1, 0));
  CHECK(All(out, 2, 0));
  CHECK(FadeIn() == 0);
  CHECK(FadeOut() == 1);
  const float w = in.front()->worldUnitsFromMeters(100);
  REQUIRE(w > 0);

  renderer.Draw(false);  // starts the clock
  CHECK(All(in, 1, w, w * 1e-3f));
  time.advanceSeconds(0.15);
  renderer.Draw(false);
  CHECK(FadeIn() == doctest::Approx(0.5).epsilon(0.01));
  CHECK(FadeOut() == doctest::Approx(0.5).epsilon(0.01));
  CHECK(All(in, 1, w / 2, w * 0.01f));
  CHECK(All(out, 2, 0));
  // The outgoing level stays drawn while it fades, though it left the visible set.
  KRVTileCoords::Array missing;
  auto drawn = provider->tilesForCamera(camera, false, missing);
  REQUIRE(drawn);
  CHECK(drawn->size() == 8);

  const int64_t ended = animation->animationEndedState()->get_state_token();
  time.advanceSeconds(0.16);
  renderer.Draw(false);
  CHECK_FALSE(animation->animationInProgress());
  CHECK(animation->animatingTiles().empty());
  CHECK(animation->animationEndedState()->get_state_token() > ended);
  CHECK(FadeIn() == 1);
  CHECK(All(in, 0, 0));
  // The outgoing tiles are plain again too, ready to be shown without a fade.
  CHECK(All(out, 0, 0));
  CHECK(provider->persistentTiles().empty());
  renderer.Draw(false);
  CHECK(renderer.behavior_count() == 0);
}

TEST_CASE_FIXTURE(CrossFadeFixture, "Going down, the old floor lifts away while it fades") {
  Load(0);
  Load(1);
  Activate(0);
  Start();
  REQUIRE(animation->animationInProgress());
  const KRVGLVectorTiles in = In(), out = Out();
  const float w = out.front()->worldUnitsFromMeters(100);
  renderer.Draw(false);
  time.advanceSeconds(0.15);
  renderer.Draw(false);
  CHECK(All(out, 2, w / 2, w * 0.01f));
  CHECK(All(in, 1, 0));
}

TEST_CASE_FIXTURE(CrossFadeFixture, "A change into a level below ground switches at once") {
  KRVGLVectorTiles below;
  for (const auto& tile : Load(-1)) {
    below.push_back(std::dynamic_pointer_cast<KRVGLVectorTile>(tile));
    // As a fade cut short elsewhere might have left them.
    below.back()->setFadeState(1);
    below.back()->setVerticalOffset(5);
  }
  Load(0);
  Activate(-1);
  Start();
  CHECK_FALSE(animation->animationInProgress());
  CHECK(All(below, 0, 0));
  CHECK(provider->persistentTiles().empty());
  renderer.Draw(false);
  CHECK(renderer.behavior_count() == 0);
}

TEST_CASE_FIXTURE(CrossFadeFixture, "Of two changes in one frame the last is animated") {
  Load(2);
  const auto first = Load(1);
  Load(0);
  // Both heard before the frame: 0 → 2, then 0 → 1.
  animation->indoorStateDidChangeActiveLevel(*Level(2).indoorID(), *Level(0).indoorID());
  animation->indoorStateDidChangeActiveLevel(*Level(1).indoorID(), *Level(0).indoorID());
  Start();
  REQUIRE(animation->animationInProgress());
  for (const auto& tile : In()) {
    CHECK(std::find(first.begin(), first.end(), tile) != first.end());
  }
  // Nothing pending any more.
  animation->abortAnimation(&renderer);
  Start();
  CHECK_FALSE(animation->animationInProgress());
}

TEST_CASE_FIXTURE(CrossFadeFixture, "An abort leaves both floors plain and nothing persistent") {
  Load(1);
  Load(0);
  Activate(1);
  Start();
  const KRVGLVectorTiles in = In(), out = Out();
  renderer.Draw(false);
  time.advanceSeconds(0.1);
  renderer.Draw(false);
  const int64_t ended = animation->animationEndedState()->get_state_token();
  animation->abortAnimation(&renderer);
  CHECK_FALSE(animation->animationInProgress());
  CHECK(All(in, 0, 0));
  CHECK(All(out, 0, 0));
  CHECK(FadeIn() == 1);
  CHECK(provider->persistentTiles().empty());
  CHECK(animation->animationEndedState()->get_state_token() == ended);
  renderer.Draw(false);
  CHECK(renderer.behavior_count() == 0);
}

TEST_CASE_FIXTURE(CrossFadeFixture, "Without cached tiles of the new level the old one fades out alone") {
  Load(0);
  Activate(2);
  Start();
  // The outgoing tiles alone are collected: the old floor fades out over nothing.
  CHECK(animation->animationInProgress());
  CHECK(animation->animatingTiles().size() == 4);
  CHECK(provider->persistentTiles().size() == 4);
  animation->abortAnimation(&renderer);
  // Nothing at all cached for the old level: nothing runs.
  provider->removeTilesFromTileCacheKeepingVisibleTiles(false);
  Activate(1);
  Start();
  CHECK_FALSE(animation->animationInProgress());
}

TEST_CASE_FIXTURE(CrossFadeFixture, "A frame that sees a change before its report starts the fade once") {
  Load(1);
  Load(0);
  // A frame has seen the hall on the ground floor (and faded into it).
  Start();
  animation->abortAnimation(&renderer);
  // The state moves at once; its report comes later on the main queue.
  state->setActiveLevelID(Level(1).indoorID(), building->indoorID());
  Start();
  REQUIRE(animation->animationInProgress());
  const KRVGLVectorTiles in = In(), out = Out();
  CHECK(All(in, 1, 0));
  CHECK(All(out, 2, 0));
  renderer.Draw(false);
  time.advanceSeconds(0.15);
  renderer.Draw(false);
  // The report of the change already taken neither restarts the fade nor leaves one pending.
  platform::RunLoop::main()->runUntilIdle();
  CHECK_FALSE(animation->hasPendingLevelChange());
  Start();
  CHECK(In() == in);
  CHECK(FadeIn() == doctest::Approx(0.5).epsilon(0.01));
  // A later change still comes through, whichever of frame and report is first.
  time.advanceSeconds(0.2);
  renderer.Draw(false);
  REQUIRE_FALSE(animation->animationInProgress());
  Activate(0);
  Start();
  CHECK(animation->animationInProgress());
  CHECK(In() == out);
}

}  // namespace indoor_tile_animation_cases
