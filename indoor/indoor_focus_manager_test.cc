/*
 * Drives KRVIndoorFocusManager with real cameras over one fixed point. Each added building has a
 * square footprint offset from the target in world units and its own centre. The delegate records
 * (building, from, level) triples, which are read after the main run loop is drained. The cases
 * cover the focus-region geometry, the zoom threshold, the nearest-centre choice among buildings
 * containing the target, the level-based choice when no building contains it, clearing, and a
 * delegate looked up only when the block runs.
 */
#include "indoor/indoor_focus_manager.h"

#include <doctest/doctest.h>

#include "indoor/indoor_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "renderer/render_target.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::IndoorID;
using krvcore::model::Point2D;
using krvcore::vector::Camera;
using krvcore::vector::CameraPosition;
namespace indoor_focus_manager_cases {

using namespace indoor_testing;

namespace {

struct HeardFocus {
  std::shared_ptr<KRVIndoorBuilding> building, from;
  std::shared_ptr<KRVIndoorLevel> level;
};

class RecordingFocusDelegate : public KRVIndoorFocusDelegate {
 public:
  void didUpdateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                                const std::shared_ptr<KRVIndoorBuilding>& fromBuilding,
                                const std::shared_ptr<KRVIndoorLevel>& activeLevel) override {
    heard.push_back({building, fromBuilding, activeLevel});
  }
  std::vector<HeardFocus> heard;
};

// Near Tokyo Station; at zoom 18 one point is 16 world units, so an 800 × 600 view spans
// 12800 × 9600 units and its focus region about 4200 × 3200.
const Point2D kStation = Point2D::MakeWithLatLong(35.6811, 139.767);

// Defaults to an 800 × 600 render target at scale 1; the other camera-position values are 0.
reffed_ptr<Camera> CameraAt(Point2D target, float zoom, int width = 800, int height = 600,
                            float scale = 1) {
  auto renderTarget = MakeReffed<krvcore::renderer::RenderTarget>(width, height, scale);
  return MakeReffed<Camera>(renderTarget, CameraPosition(target, zoom, 0, 0, 0));
}

struct FocusFixture {
  platform::ManualTimeScope time;
  std::shared_ptr<KRVIndoorState> state = KRVIndoorState::create();
  KRVIndoorFocusManager manager{state};
  std::shared_ptr<RecordingFocusDelegate> delegate = std::make_shared<RecordingFocusDelegate>();

  FocusFixture() { manager.setDelegate(delegate); }

  // A building whose footprint is the square (dx0, dy0)–(dx1, dy1) about the target, whose
  // centre is the target moved by (cx, cy), on the given levels.
  std::shared_ptr<KRVIndoorBuilding> Add(BuildingSpec spec, int dx0, int dy0, int dx1, int dy1,
                                         int cx = 0, int cy = 0) {
    // The centre is set apart from the footprint, so a building can contain the target while its
    // centre is far away.
    const Point2D center{kStation.x + cx, kStation.y + cy};
    auto proto = BuildingProto(spec);
    auto point = KRVx_GSPointProto::message();
    // The rounded E7 value passes through int32 to uint32, so a negative coordinate keeps its
    // two's-complement bits in the unsigned field.
    point->setLatE7(static_cast<uint32_t>(static_cast<int32_t>(std::lround(center.latitude() * 1e7))));
    point->setLngE7(static_cast<uint32_t>(static_cast<int32_t>(std::lround(center.longitude() * 1e7))));
    proto->setCenter(point);
    auto building = KRVIndoorBuilding::buildingFromProto(*proto);
    building->updateWithBoundingPolygon(
        SquareList(kStation.x + dx0, kStation.y + dy0, kStation.x + dx1, kStation.y + dy1),
        std::make_shared<KRVTileCoords>(16, 1, 1), 0, 1, 0);
    state->addBuilding(building);
    return building;
  }
  std::shared_ptr<KRVIndoorBuilding> Focus(float zoom = 18) {
    auto camera = CameraAt(kStation, zoom);
    // The focus is read back at once because setFocusedBuilding sets it synchronously; the
    // delegate hears only after Pump().
    manager.updateViewportWithCamera(&camera);
    return manager.focusedBuilding();
  }
  std::vector<HeardFocus> Pump() {
    platform::RunLoop::main()->runUntilIdle();
    return std::exchange(delegate->heard, {});
  }
};

}  // namespace

TEST_CASE("The focus region is the middle third of the view left by the centre offset") {
  auto camera = CameraAt(kStation, 18);
  const auto plain = KRVIndoorFocusManager::focusFrustumForCamera(&camera);
  const auto box = plain.BoundingBox();
  // 0.33 of 800 × 600 points at 16 units a point, about the target.
  CHECK(std::abs(box.width() - 0.33 * 800 * 16) < 40);
  CHECK(std::abs(box.height() - 0.33 * 600 * 16) < 40);
  CHECK(plain.ContainsPoint(kStation));

  SUBCASE("an offset shrinks it by twice itself and moves it; a pixel scale changes nothing") {
    // Twice the pixels on a scale of 2: the same points.
    auto renderTarget = MakeReffed<krvcore::renderer::RenderTarget>(
        1600, 1200, 2.0f, krvcore::math::Vector2f{200, 0});
    auto offset = MakeReffed<Camera>(renderTarget, CameraPosition(kStation, 18, 0, 0, 0));
    const auto moved = KRVIndoorFocusManager::focusFrustumForCamera(&offset).BoundingBox();
    // 1600 × 1200 px at scale 2 is 800 × 600 points, and 200 px of offset is 100 points, so the
    // width is (800 − 2 × 100) × 0.33 × 16 ≈ 3168.
    CHECK(std::abs(moved.width() - 0.33 * (800 - 200) * 16) < 40);
    CHECK(std::abs(moved.height() - box.height()) < 40);
    // The offset moves the target on screen, and the region with it: still about the target.
    const double centreShift =
        (moved.low().x + moved.width() / 2.0) - (box.low().x + box.width() / 2.0);
    // The region's centre moves by the offset, and the target's screen position moves with it, so
    // on the ground the shifts cancel.
    CHECK(std::abs(centreShift) < 40);
  }
  SUBCASE("a camera without a size gives the origin four times") {
    // A zero width and height fail the size check, giving the degenerate region.
    auto sizeless = CameraAt(kStation, 18, 0, 0);
    const auto empty = KRVIndoorFocusManager::focusFrustumForCamera(&sizeless);
    for (uint64_t i = 0; i < 4; ++i) CHECK(empty.VertexAtIndex(i) == Point2D{0, 0});
  }
}

TEST_CASE_FIXTURE(FocusFixture, "The building under the target is focused from zoom 18") {
  auto a = Add(SimpleBuilding("100", {0, 1000}), -500, -500, 500, 500);
  // Another building in view on another level does not matter while one contains the target.
  auto b = Add(SimpleBuilding("200", {1000}), 1000, -500, 1800, 500);

  // The focus was already null, so nothing is dispatched.
  CHECK(Focus(17.99f) == nullptr);
  CHECK(Pump().empty());
  CHECK(Focus(18.0f) == a);
  auto heard = Pump();
  REQUIRE(heard.size() == 1);
  CHECK(heard[0].building == a);
  CHECK(heard[0].from == nullptr);
  REQUIRE(heard[0].level);
  CHECK(heard[0].level->shortName() == "0");

  // The same object again dispatches nothing.
  CHECK(Focus(18.5f) == a);
  // Setting the same object directly is also a no-op.
  manager.setFocusedBuilding(a);
  CHECK(Pump().empty());

  // Zooming out clears it.
  CHECK(Focus(17.5f) == nullptr);
  heard = Pump();
  REQUIRE(heard.size() == 1);
  CHECK(heard[0].building == nullptr);
  CHECK(heard[0].from == a);
  CHECK(heard[0].level == nullptr);
  (void)b;
}

TEST_CASE_FIXTURE(FocusFixture, "Of nested buildings under the target the nearer centre wins") {
  SUBCASE("nearer centre, whatever the order") {
    // outer contains the target but its centre is 3000 units away; inner's centre is 1000 away, so
    // inner wins (squared distances 9e6 against 1e6).
    auto outer = Add(SimpleBuilding("100", {0}), -4000, -4000, 4000, 4000, 3000, 0);
    auto inner = Add(SimpleBuilding("200", {0}), -300, -300, 300, 300, 0, 1000);
    CHECK(Focus() == inner);
    (void)outer;
  }
  SUBCASE("a tie goes to the first visible building") {
    // Both centres are 700 units from the target, an exact tie, so the strict comparison keeps the
    // first visible building.
    Add(SimpleBuilding("100", {0}), -4000, -4000, 4000, 4000, 700, 0);
    Add(SimpleBuilding("200", {0}), -300, -300, 300, 300, 0, -700);
    CHECK(Focus() == state->visibleBuildings().front());
  }
}

TEST_CASE_FIXTURE(FocusFixture, "Without a building under the target the levels in view decide") {
  struct Case {
    const char* name;
    bool sharedLevel;
    bool expectFirst;  // else the focus stays
  };
  const Case cases[] = {{"two buildings on different levels keep the focus", false, false},
                        {"two buildings on one shared level focus the first", true, true}};
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // Each case builds its own fixture, so the buildings of one case do not affect the other.
    FocusFixture fixture;
    // Far outside the focus region, so this building never adds a level change.
    auto kept = fixture.Add(SimpleBuilding("900", {0}), 30000, 30000, 31000, 31000);
    fixture.manager.setFocusedBuilding(kept);
    fixture.Pump();
    BuildingSpec left = SimpleBuilding("100", {0});
    BuildingSpec right = SimpleBuilding("200", {0});
    if (c.sharedLevel) {
      // One level enclosed by both buildings: the same id is active in each.
      right.levels = {{left.levels[0].id, 0, "0", {"100", "200"}}};
      left.levels[0].enclosing = {"100", "200"};
    }
    // Both footprints meet the region (about ±2112 × ±1584 units) but neither contains the target.
    fixture.Add(left, -1500, -500, -800, 500);
    fixture.Add(right, 800, -500, 1500, 500);
    auto focus = fixture.Focus();
    if (c.expectFirst) {
      // The first building met of the two (the far one is out of view).
      std::shared_ptr<KRVIndoorBuilding> first;
      for (const auto& building : fixture.state->visibleBuildings()) {
        if (building != kept) {
          first = building;
          break;
        }
      }
      CHECK(focus == first);
    } else {
      CHECK(focus == kept);
      // With two level changes the manager returns without calling setFocusedBuilding, so nothing
      // is queued.
      CHECK(fixture.Pump().empty());
    }
  }
}

TEST_CASE_FIXTURE(FocusFixture, "A view that meets no building clears the focus") {
  auto away = Add(SimpleBuilding("100", {0}), 30000, 30000, 31000, 31000);
  manager.setFocusedBuilding(away);
  Pump();
  // No building meets the region, so the candidate is null and the focus clears, with the far
  // building reported as "from".
  CHECK(Focus() == nullptr);
  auto heard = Pump();
  REQUIRE(heard.size() == 1);
  CHECK(heard[0].from == away);
}

TEST_CASE_FIXTURE(FocusFixture, "The delegate is looked up when the main queue runs the block") {
  auto a = Add(SimpleBuilding("100", {0}), -500, -500, 500, 500);
  CHECK(Focus() == a);
  auto later = std::make_shared<RecordingFocusDelegate>();
  // Replaced before the run loop runs, so the queued block finds the new delegate.
  manager.setDelegate(later);
  platform::RunLoop::main()->runUntilIdle();
  CHECK(delegate->heard.empty());
  CHECK(later->heard.size() == 1);
}

}  // namespace indoor_focus_manager_cases
