// The scene: set-up from a record, road labels, tile stages and queries, yaw conversions,
// navigation targets and markers in range.

#include "panoramas/engine/kerbline_scene.h"

#include <doctest/doctest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

#include "panoramas/engine/kerbline_scene_test_support.h"
#include "panoramas/kerbline_angles.h"
#include "panoramas/kerbline_map_test_support.h"

namespace {

using kerbline_scene_test::LinkFields;
using kerbline_scene_test::Record;
using kerbline_scene_test::RecordFields;
using kerbline_scene_test::SceneRenderer;
using kerbline_scene_test::Tile;
using krvcore::kerbline::CameraPosition;
using krvcore::kerbline::kKerblineHalfPi;
using krvcore::kerbline::kKerblinePi;
using krvcore::kerbline::RadianRectangle;
using krvcore::kerbline::TileIndex;
using krvcore::kerbline::TileIndexSet;

// The one neighbour the test maps name; a tap that hits the map must return exactly this
// identifier.
constexpr char kNeighbour[] = "neighbour-panorama-id1";  // identifiers are 22 bytes

// A panorama map of 8 x 4 cells that all name one neighbour at the point q (item 0 names none).
platform::Data PanoMapTo(krvcore::math::Vector2f q, bool withNeighbour = true) {
  // Item 1 is the neighbour written below (its identifier, then q's x and y), and item 0 is the
  // entry that names nothing, so the count covers both.
  kerbline_test::MapBlob blob;
  blob.numberOfItems = 2;
  blob.width = 8;
  blob.height = 4;
  // Each of the 8 x 4 = 32 cells holds an item index: 1 names the neighbour and 0 names nothing,
  // which is how the map without a neighbour is made.
  blob.cells.assign(32, withNeighbour ? 1 : 0);
  blob.AddText(kNeighbour);
  blob.AddFloat(q.x);
  blob.AddFloat(q.y);
  return kerbline_test::Blob(blob);
}

// Waits (bounded) until the flag is set, serving the main loop meanwhile.
bool WaitUntilSet(const std::atomic<int>& value) {
  // The callbacks store 0 or 1 into a value that starts at -1, so leaving -1 means the answer
  // arrived. The main loop runs for at most 20 seconds.
  return platform::RunLoop::main()->runUntil([&] { return value.load() != -1; }, 20.0);
}

// A thread with a run loop that serves nothing until let go: the scene's GL queue, held back so
// a test can act while a tile waits in it.
class HeldQueue {
 public:
  // The promise carries the worker's run loop back. future.get() blocks the constructor until the
  // worker has published it, so the local promise is not touched after the constructor returns.
  HeldQueue() {
    std::promise<std::shared_ptr<platform::RunLoop>> loop;
    auto future = loop.get_future();
    thread_ = std::thread([this, &loop] {
      loop.set_value(platform::RunLoop::current());
      while (!go_) std::this_thread::yield();
      // Once released, the thread serves the loop until stop_ is set or 20 seconds pass.
      platform::RunLoop::current()->runUntil([this] { return stop_.load(); }, 20.0);
    });
    loop_ = future.get();
  }
  // go_ is set too, so a queue that was never released still leaves its spin. wakeUp makes a
  // waiting runUntil check stop_ again, and join ends the thread before the members it reads are
  // destroyed.
  ~HeldQueue() {
    go_ = true;
    stop_ = true;
    loop_->wakeUp();
    thread_.join();
  }
  void Release() { go_ = true; }
  const std::shared_ptr<platform::RunLoop>& loop() const { return loop_; }

 private:
  std::atomic<bool> go_{false};
  std::atomic<bool> stop_{false};
  std::shared_ptr<platform::RunLoop> loop_;
  std::thread thread_;
};

// The scene is drawn by the renderer SceneRenderer builds; it is held by shared_ptr so a test can
// drop it with reset.
struct SceneFixture : SceneRenderer {
  std::shared_ptr<KRVKerblineScene> scene =
      std::make_shared<KRVKerblineScene>(camera, &renderer, context, true);

  // The scene may already have been reset, hence the check. The last draw lets the renderer run
  // once more after the scene is torn down.
  ~SceneFixture() {
    if (scene) scene->cleanupRenderer();
    renderer.Draw(true);
  }
  // Adds a tile on the main loop and answers whether it was refused.
  bool Add(int zoom, int x, int y, const std::string& bytes, const std::string& id = "pano-a") {
    // Stays -1 until the callback runs, then becomes 1 if the tile was refused and 0 if it was
    // taken.
    std::atomic<int> ignored{-1};
    scene->addTile(Tile(id, zoom, x, y, bytes), platform::RunLoop::main(),
                   [&](bool refused) { ignored = refused; });
    // REQUIRE stops the test if no answer comes, rather than reading -1 as "not refused".
    REQUIRE(WaitUntilSet(ignored));
    return ignored == 1;
  }
  // True when the panorama's level for zoom holds an entity for tile (x, y), that is, the tile was
  // installed.
  bool Loaded(int zoom, int x, int y) {
    return scene->panorama()->LevelDataAt(zoom)->EntityAt(x, y) != nullptr;
  }
};

}  // namespace

// The text is split only at " / " with spaces. If the viewer's street is one of the parts, that
// part is the label; otherwise the whole text is kept. So "A St/B Ave" stays whole, "C St" keeps
// "A St / B Ave", and empty text stays empty.
TEST_CASE("a link text of two streets shows the one the viewer is on") {
  struct Case {
    const char* text;
    const char* street;
    const char* label;
  };
  const Case cases[] = {
      {"A St / B Ave", "B Ave", "B Ave"},
      {"A St / B Ave", "A St", "A St"},
      {"A St / B Ave", "C St", "A St / B Ave"},
      {"A St / B Ave / C Rd", "C Rd", "C Rd"},
      {"B Ave", "B Ave", "B Ave"},
      {"A St/B Ave", "B Ave", "A St/B Ave"},
      {"", "B Ave", ""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CAPTURE(c.street);
    CHECK(KRVKerblineScene::roadLabelFromLinkText(c.text, c.street) == c.label);
  }
}

TEST_CASE_FIXTURE(SceneFixture, "a scene is set up once, from its first record") {
  RecordFields fields;
  // Link yaws are degrees times 1e6, so 90000000 is 90 degrees, heading pi/2. The first text
  // contains the record's street "Main St", which becomes its label; the second link's empty text
  // stays empty.
  fields.links = {{"pano-b", 90000000, "Main St / Side Ave"}, {"pano-c", -90000000, ""}};
  scene->setPanoramaData(Record(fields));
  const auto panorama = scene->panorama();
  REQUIRE(panorama != nullptr);
  CHECK(panorama->levelCount() == 3);
  CHECK(scene->panoramaID() == "pano-a");
  CHECK(scene->maxZoomLevel() == 3);
  CHECK(scene->hasLinks());
  CHECK(scene->adjacentPanoramaIDs() == std::set<std::string>{"pano-b", "pano-c"});
  const auto links = scene->overlay()->links();
  REQUIRE(links.size() == 2);
  CHECK(links[0].label == "Main St");
  CHECK(links[0].heading == doctest::Approx(kKerblineHalfPi));
  CHECK(links[1].label.empty());
  // Attached: the renderer runs the overlay's behaviours.
  CHECK(scene->overlay()->renderer() == &renderer);

  // A second record with another identifier and other links is ignored entirely: the identifier,
  // panorama, links and neighbour set stay those of the first record.
  RecordFields other;
  other.id = "pano-z";
  other.links = {{"pano-y", 0, "Elm St"}};
  scene->setPanoramaData(Record(other));
  CHECK(scene->panoramaID() == "pano-a");
  CHECK(scene->panorama() == panorama);
  CHECK(scene->overlay()->links().size() == 2);
  CHECK(scene->adjacentPanoramaIDs() == std::set<std::string>{"pano-b", "pano-c"});
}

// Each subcase reruns the body with one bad size: a tile size of 0, 9 levels for a 256 x 128
// image, or INT32_MAX as max zoom, whose level count (max + 1) does not fit an int.
TEST_CASE_FIXTURE(SceneFixture, "a record whose sizes make no pyramid leaves the scene without a panorama") {
  RecordFields fields;
  SUBCASE("no tile size") { fields.tileSize = 0; }
  SUBCASE("more levels than the image has") { fields.maxZoomLevel = 9; }
  SUBCASE("a level count beyond any int") { fields.maxZoomLevel = INT32_MAX; }
  scene->setPanoramaData(Record(fields));
  CHECK(scene->panorama() == nullptr);
  // Without a panorama every tile is refused, even a valid level-0 tile.
  CHECK(Add(0, 0, 0, kerbline_scene_test::Jpeg()));
}

TEST_CASE_FIXTURE(SceneFixture, "tiles are refused unless they belong to the scene's panorama and decode") {
  // Refused because no record has set up a panorama yet.
  CHECK(Add(0, 0, 0, kerbline_scene_test::Jpeg()));  // before the record
  RecordFields fields;
  scene->setPanoramaData(Record(fields));
  CHECK_FALSE(Add(0, 0, 0, kerbline_scene_test::Jpeg()));
  CHECK(Loaded(0, 0, 0));
  // A tile from another panorama is refused and installs nothing.
  CHECK(Add(1, 0, 0, kerbline_scene_test::Jpeg(), "pano-b"));
  CHECK_FALSE(Loaded(1, 0, 0));
  // x = 2 lies outside level 1's tile grid.
  CHECK(Add(1, 2, 0, kerbline_scene_test::Jpeg()));  // outside the level
  // Bytes that do not decode are refused and leave the tile unloaded.
  CHECK(Add(1, 0, 0, "not an image"));
  CHECK_FALSE(Loaded(1, 0, 0));

  // A tile that does not decode leaves the coarser tile in place, and is asked for again.
  CHECK_FALSE(Add(1, 0, 0, kerbline_scene_test::Jpeg()));
  // The whole sphere: 2 pi of yaw by pi of pitch.
  const RadianRectangle all{0, 0, 2 * kKerblinePi, kKerblinePi};
  struct Case {
    int x, y;
    bool decodes;
  };
  // These are the four level-2 tiles that together cover level-1 tile (0, 0); the last one fails
  // to decode.
  const Case level2[] = {{0, 0, true}, {1, 0, true}, {0, 1, true}, {1, 1, false}};
  for (const Case& c : level2) {
    CAPTURE(c.x);
    CAPTURE(c.y);
    CHECK(Add(2, c.x, c.y, c.decodes ? kerbline_scene_test::Jpeg() : "\xFF\xD8 broken") ==
          !c.decodes);
  }
  // Three of the four finer tiles are not enough, so the level-1 tile stays.
  CHECK(Loaded(1, 0, 0));
  TileIndexSet wanted;
  // The broken tile is asked for again, while installed tiles are not.
  scene->queryTilesToLoadUpToZoomLevel(2, all, &wanted);
  CHECK(wanted.count({2, 1, 1}) == 1);
  CHECK(wanted.count({2, 0, 0}) == 0);
  // Once the fourth tile arrives the finer tiles cover the coarser one, which goes.
  CHECK_FALSE(Add(2, 1, 1, kerbline_scene_test::Jpeg()));
  CHECK_FALSE(Loaded(1, 0, 0));
  // Level 0 stays even though finer tiles cover it.
  CHECK(Loaded(0, 0, 0));

  // Tearing down drops the panorama and the overlay, after which tiles are refused again.
  scene->cleanupRenderer();
  CHECK(scene->panorama() == nullptr);
  CHECK(scene->overlay() == nullptr);
  CHECK(Add(2, 2, 0, kerbline_scene_test::Jpeg()));
}

TEST_CASE_FIXTURE(SceneFixture, "a tile waiting for the GL queue is refused once the scene is gone") {
  scene->setPanoramaData(Record(RecordFields()));
  HeldQueue queue;
  std::atomic<int> ignored{-1};
  std::atomic<bool> onQueue{false};
  // The answer must come on the queue's own loop, which onQueue records.
  scene->addTile(Tile("pano-a", 0, 0, 0, kerbline_scene_test::Jpeg()), queue.loop(),
                 [&](bool refused) {
                   onQueue = queue.loop()->isCurrent();
                   ignored = refused;
                 });
  // Doctest reruns the test once per subcase, so each path starts from a fresh fixture with the
  // tile held on the queue. expectIgnored is computed after the subcase has acted.
  SUBCASE("installed on the queue's thread") {}
  SUBCASE("torn down meanwhile") { scene->cleanupRenderer(); }
  SUBCASE("released meanwhile") { scene.reset(); }
  // A reset or torn-down scene has no panorama to install into, so those two paths expect a
  // refusal.
  const bool expectIgnored = scene == nullptr || scene->panorama() == nullptr;
  // Nothing is answered while the queue is held, so any teardown above happens before the tile is
  // handled.
  CHECK(ignored == -1);
  queue.Release();
  REQUIRE(WaitUntilSet(ignored));
  CHECK(onQueue);
  CHECK((ignored == 1) == expectIgnored);
  if (!expectIgnored) CHECK(Loaded(0, 0, 0));
}

TEST_CASE_FIXTURE(SceneFixture, "the tiles to fetch are those of level 0 and of the chosen level") {
  // A 512 x 256 image with max zoom 3; level 0 is a single tile here, as the last query shows.
  RecordFields fields;
  fields.imageWidth = 512;
  fields.imageHeight = 256;
  fields.maxZoomLevel = 3;
  scene->setPanoramaData(Record(fields));
  const RadianRectangle all{0, 0, 2 * kKerblinePi, kKerblinePi};
  struct Case {
    int zoom;
    std::set<int> levels;
  };
  // Zoom 3 yields levels 0 and 3 only: levels in between are skipped, and level 0 is always
  // included.
  for (const Case& c : {Case{0, {0}}, Case{3, {0, 3}}, Case{1, {0, 1}}}) {
    CAPTURE(c.zoom);
    TileIndexSet tiles;
    scene->queryTilesToLoadUpToZoomLevel(c.zoom, all, &tiles);
    std::set<int> levels;
    for (const TileIndex& t : tiles) levels.insert(t.zoom);
    CHECK(levels == c.levels);
  }
  // Loaded tiles are not asked for again.
  CHECK_FALSE(Add(0, 0, 0, kerbline_scene_test::Jpeg()));
  TileIndexSet tiles;
  scene->queryTilesToLoadUpToZoomLevel(0, all, &tiles);
  CHECK(tiles.empty());
}

TEST_CASE_FIXTURE(SceneFixture, "world and image yaws convert through the vehicle heading") {
  struct Case {
    int32_t vehicleYawE6;
    float world;
    float image;
  };
  // The cases fit image yaw = world yaw - vehicle yaw + pi, modulo 2 pi. Vehicle yaw 0 maps world
  // 0 to pi, 180 degrees maps it to 0, and 90 degrees maps world 1 to 1 - pi/2 + pi = 1 + pi/2.
  const Case cases[] = {{0, 0, kKerblinePi}, {180000000, 0, 0}, {90000000, 1, 1 + kKerblineHalfPi}};
  for (const Case& c : cases) {
    CAPTURE(c.vehicleYawE6);
    // A scene without a renderer is enough for these conversions.
    KRVKerblineScene s(camera, nullptr, context, true);
    RecordFields fields;
    fields.vehicleYawDegreeE6 = c.vehicleYawE6;
    s.setPanoramaData(Record(fields));
    CHECK(s.panoramaYawFromWorldYaw(c.world) == doctest::Approx(c.image).epsilon(1e-5));
    // The reverse conversion is checked against the world yaw wrapped into [0, 2 pi).
    CHECK(s.worldYawFromPanoramaYaw(c.image) ==
          doctest::Approx(std::fmod(c.world + 2 * kKerblinePi, 2 * kKerblinePi)).epsilon(1e-5));
  }
}

TEST_CASE_FIXTURE(SceneFixture, "a double tap leads to the neighbour and turns its camera to a facade") {
  struct Case {
    const char* name;
    int32_t vehicleYawE6;
    krvcore::math::Vector4f plane;
    bool turns;
  };
  // The neighbour 10 m ahead of the vehicle; the tap straight ahead at the vehicle's heading.
  const Case cases[] = {
      {"a wall 20 m ahead", 0, {0, 1, 0, 20}, true},
      {"a wall 20 m ahead, vehicle facing east", 90000000, {0, 1, 0, 20}, true},
      {"the ground", 0, {0, 0.2f, 1, 3}, false},
      {"a wall beyond 180 m", 0, {0, 1, 0, 200}, false},
      {"a wall behind", 0, {0, 1, 0, -20}, false},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    CAPTURE(name);
    KRVKerblineScene s(camera, nullptr, context, true);
    RecordFields fields;
    fields.vehicleYawDegreeE6 = c.vehicleYawE6;
    fields.panoMap = PanoMapTo({0, 10});
    fields.depthMap = kerbline_test::Blob(kerbline_test::UniformDepthBlob(
        8, 4, c.plane.x, c.plane.y, c.plane.z, c.plane.w));
    s.setPanoramaData(Record(fields));
    // Converts degrees times 1e6 to radians: 90000000 becomes 90 degrees, that is pi/2.
    const float yaw = c.vehicleYawE6 / 1e6f * kKerblinePi / 180;
    krvcore::math::Vector3f offset;
    const CameraPosition before(1.5f, 2.0f, 0.3f, 2);
    CameraPosition position = before;
    bool updated = true;
    // The tap is at pitch 0 along the vehicle heading, so it lands on a map cell that names the
    // neighbour.
    const auto id = s.getNavigationAtYaw(yaw, 0, &offset, &position, &updated);
    REQUIRE(id.has_value());
    CHECK(*id == kNeighbour);
    // The offset is the neighbour 10 m away at the tap yaw, x = -10 sin(yaw) and z = 10 cos(yaw):
    // (0, 0, 10) at yaw 0 and about (-10, 0, 0) at pi/2.
    CHECK(offset.x == doctest::Approx(-10 * std::sin(yaw)).epsilon(1e-4));
    CHECK(offset.y == 0);
    CHECK(offset.z == doctest::Approx(10 * std::cos(yaw)).epsilon(1e-4));
    CHECK(updated == c.turns);
    // A turn points the camera along the tap, level, and keeps the zoom; otherwise the yaw 2.0 and
    // pitch 0.3 of before are left untouched.
    if (c.turns) {
      CHECK(position.yaw() == doctest::Approx(yaw).epsilon(1e-4));
      CHECK(position.pitch() == doctest::Approx(0).epsilon(1e-5));
      CHECK(position.zoom_factor() == before.zoom_factor());
    } else {
      // (Equality would never hold: the vertical field of view is not computed.)
      CHECK(position.yaw() == before.yaw());
      CHECK(position.pitch() == before.pitch());
    }
  }
}

TEST_CASE_FIXTURE(SceneFixture, "without a neighbour in the map a tap follows the nearest link") {
  RecordFields fields;
  // One link at 90 degrees, heading pi/2; each case builds a new scene from this record with its
  // own pano map.
  fields.links = {{"pano-b", 90000000, "B St"}};
  struct Case {
    const char* name;
    platform::Data panoMap;
    float yaw;
    const char* expected;
  };
  // A tap at 0 is 90 degrees off the link, and pi/2 + 0.3 rad is about 17 degrees off. The third
  // tap is exactly at the link's heading, yet a map is present and its cell names no panorama, so
  // the link is not used.
  const Case cases[] = {
      {"no map, no link within 25 degrees", platform::Data(), 0, nullptr},
      {"no map, a link within 25 degrees", platform::Data(), kKerblineHalfPi + 0.3f, "pano-b"},
      {"a cell that names no panorama", PanoMapTo({0, 10}, false), kKerblineHalfPi, nullptr},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    CAPTURE(name);
    KRVKerblineScene s(camera, nullptr, context, true);
    fields.panoMap = c.panoMap;
    s.setPanoramaData(Record(fields));
    // Sentinel values that must survive when no target is found.
    krvcore::math::Vector3f offset = {7, 7, 7};
    CameraPosition position;
    bool updated = true;
    const auto id = s.getNavigationAtYaw(c.yaw, 0, &offset, &position, &updated);
    // Following a link never turns the camera.
    CHECK_FALSE(updated);
    CHECK(id.has_value() == (c.expected != nullptr));
    if (c.expected == nullptr) {
      CHECK(offset == krvcore::math::Vector3f{7, 7, 7});
      continue;
    }
    CHECK(*id == c.expected);
    // The link leads 20 m along heading pi/2: x = -20 sin(pi/2) = -20, and z = 20 cos(pi/2), about
    // 0.
    CHECK(offset.x == doctest::Approx(-20.0f));
    CHECK(offset.z == doctest::Approx(0).epsilon(1e-5));
  }
  KRVKerblineScene hidden(camera, nullptr, context, true);
  hidden.setPanoramaData(Record(fields));
  // With links hidden, the link fallback finds nothing, even at the link's exact heading.
  hidden.setLinksHidden(true);
  krvcore::math::Vector3f offset;
  CHECK_FALSE(hidden.fallbackNavigationAtYaw(kKerblineHalfPi, &offset).has_value());
}

TEST_CASE_FIXTURE(SceneFixture, "markers within 200 m are shown, farther ones removed") {
  RecordFields fields;
  scene->setPanoramaData(Record(fields));
  // The equirectangular distance: north–south it is R · Δφ, so a latitude step gives a distance.
  const double radius = 6371009;
  const KRVCoordinate here = scene->panoramaData()->coordinate();
  auto north = [&](double metres) {
    return KRVCoordinate{here.latitude + metres / radius * 180 / M_PI, here.longitude};
  };
  auto icon = platform::Image::withPixels(8, 8, platform::PixelFormat::ARGB32Premultiplied,
                                          std::vector<uint8_t>(8 * 8 * 4, 255));
  auto style = KRVKerblineMarkerDrawStyle::styleWithIcon(icon, {0.5, 1}, "");
  // Just under 200 m so rounding cannot push it out of range; 200.1 m is just past the limit.
  const KRVCoordinate at200 = north(200 - 1e-6);
  const KRVCoordinate at2001 = north(200.1);
  // 0.0005 degrees of longitude at latitude 10 degrees is about 0.0005 x pi/180 x 6371009 x cos(10
  // degrees), some 55 m due east.
  const KRVCoordinate east = {here.latitude, here.longitude + 0.0005};
  scene->updateMarker(style, &at200, 1);
  scene->updateMarker(style, &at2001, 2);
  scene->updateMarker(style, &east, 3);
  // Marker updates are queued, and drawing commits them.
  renderer.Draw(true);
  const auto& group = *scene->overlay()->markers_group();
  CHECK(group.SpriteForMarker(1) != nullptr);
  CHECK(group.SpriteForMarker(2) == nullptr);
  // Transforms come in entity-ID order, so [0] is marker 1 heading north (0) and [1] is marker 3
  // heading east (pi/2).
  const auto transforms = group.GetMarkerTransforms();
  REQUIRE(transforms.size() == 2);
  CHECK(std::get<0>(transforms[0])->distance() == doctest::Approx(200));
  CHECK(std::get<0>(transforms[0])->heading() == doctest::Approx(0).epsilon(1e-6));
  CHECK(std::get<0>(transforms[1])->heading() == doctest::Approx(kKerblineHalfPi).epsilon(1e-4));

  // Moving out of range removes a marker; removing takes it away.
  scene->updateMarker(style, &at2001, 1);
  scene->removeMarker(3);
  renderer.Draw(true);
  CHECK(group.GetMarkerTransforms().empty());
}

TEST_CASE_FIXTURE(SceneFixture, "a recreated overlay is visible, labelled in full and keeps the hide flags") {
  RecordFields fields;
  fields.links = {{"pano-b", 0, "Main St / Side Ave"}};
  // Built with false as the last argument; its first overlay then starts at alpha 0 with the short
  // label.
  auto later = std::make_shared<KRVKerblineScene>(camera, &renderer, context, false);
  later->setPanoramaData(Record(fields));
  later->setLinksHidden(true);
  later->setStreetNamesHidden(true);
  const auto old = later->overlay();
  CHECK(old->alpha() == 0.0f);
  CHECK(old->links()[0].label == "Main St");
  // Recreating swaps in a new overlay. The old one is detached, and the new one is attached with
  // alpha 1, the full link text as its label, and both hide flags carried over.
  later->recreateOverlay();
  const auto fresh = later->overlay();
  CHECK(fresh != old);
  CHECK(old->renderer() == nullptr);
  CHECK(fresh->renderer() == &renderer);
  CHECK(fresh->alpha() == 1.0f);
  CHECK(fresh->links()[0].label == "Main St / Side Ave");
  CHECK(fresh->hide_arrows());
  CHECK(fresh->hide_names());
  renderer.Draw(true);
  // With arrows hidden, the drawn arrow's colour has alpha 0.
  CHECK(fresh->on_screen_links()[0].arrow->arrow_shader()->color().w == 0.0f);
  // This scene is torn down within the test because the fixture's destructor tears down only its
  // own scene.
  later->cleanupRenderer();
  renderer.Draw(true);
}
