/*
 * Drives KRVIndoorState through doctest cases that cover remembered and default levels, single and
 * nested buildings, the level queue, the remembered-level limit, listener lifetime and snapshots.
 * StateFixture owns a manual time scope, a state and a listener target. Its listener records (new,
 * previous) fingerprint pairs, which an invalid id reports as 0. Broadcasts reach the listener
 * only when the main run loop runs, so Pump drains the loop and hands back what was heard since
 * the last call. The token checks show when a call changed state even if no broadcast was heard.
 */
#include "indoor/indoor_state.h"

#include <doctest/doctest.h>

#include "indoor/indoor_test_support.h"
#include "platform/foundation/application.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

using krvcore::model::IndoorID;
namespace indoor_state_cases {

using namespace indoor_testing;

namespace {

IndoorID Id(uint64_t fingerprint) { return IndoorID(fingerprint); }

// Level ids of SimpleBuilding: "<building>1<1000 + floor>".
IndoorID LevelOf(const std::string& building, int floor) {
  // Repeats SimpleBuilding's id scheme: building, then "1", then 1000 plus the floor. For example
  // "100" on floor -1 gives "1001999". Floor f matches numberE3 f×1000.
  return IndoorID((building + "1" + std::to_string(1000 + floor)).c_str());
}

struct StateFixture {
  platform::ManualTimeScope time;
  std::shared_ptr<KRVIndoorState> state = KRVIndoorState::create();
  // The fixture's listener lives only as long as this target, and removal goes by target.get().
  std::shared_ptr<int> target = std::make_shared<int>(0);
  std::vector<std::pair<uint64_t, uint64_t>> heard;  // (new, previous) fingerprints

  StateFixture() {
    state->addActiveLevelChangeListener(target, [this](KRVIndoorState&, IndoorID to, IndoorID from) {
      heard.emplace_back(to.fingerprint(), from.fingerprint());
    });
  }
  std::vector<std::pair<uint64_t, uint64_t>> Pump() {
    platform::RunLoop::main()->runUntilIdle();
    // Exchanging with an empty list leaves each Pump holding only the pairs heard since the
    // previous one.
    return std::exchange(heard, {});
  }
  int64_t Token() const { return state->mutationState()->get_state_token(); }
  uint64_t Active(const std::shared_ptr<KRVIndoorBuilding>& building) {
    return state->activeLevelIDForBuilding(*building).fingerprint();
  }
  void Set(const IndoorID& level, const std::shared_ptr<KRVIndoorBuilding>& building) {
    state->setActiveLevelID(&level, building->indoorID());
  }
};

using Heard = std::vector<std::pair<uint64_t, uint64_t>>;

}  // namespace

TEST_CASE_FIXTURE(StateFixture, "A building starts on its default or remembered level") {
  auto building = Building(SimpleBuilding("100", {-1000, 0, 1000}));
  const int64_t before = Token();

  // Set while out of view: remembered silently, and used when it comes into view.
  Set(LevelOf("100", 1), building);
  CHECK(Token() == before);
  state->addBuilding(building);
  CHECK(Active(building) == LevelOf("100", 1).fingerprint());
  // Coming into view moves the token, but no broadcast is heard for it.
  CHECK(Token() > before);
  CHECK(Pump().empty());

  SUBCASE("added twice and removed once stays visible; the last removal remembers its level") {
    // Visibility counts additions: after two adds and one removal the building is still visible.
    state->addBuilding(building);
    state->removeBuilding(building);
    CHECK(state->visibleBuildingWithID(building->indoorID()) == building);
    Set(LevelOf("100", -1), building);
    state->removeBuilding(building);
    CHECK(state->visibleBuildings().empty());
    const IndoorID removedLevel = LevelOf("100", -1);
    // After its last removal, the building's level is still found among recently visible levels.
    CHECK(state->findRecentVisibleLevelByID(&removedLevel));
    state->addBuilding(building);
    CHECK(Active(building) == LevelOf("100", -1).fingerprint());
  }
  SUBCASE("without a remembered level the default level is taken") {
    BuildingSpec spec = SimpleBuilding("200", {-1000, 0, 1000});
    spec.defaultLevelIndex = 1;
    auto plain = Building(spec);
    state->addBuilding(plain);
    CHECK(Active(plain) == LevelOf("200", 0).fingerprint());
    auto defaults = state->visibleLevelsThatAreDefault(true);
    REQUIRE(defaults.size() == 1);
    CHECK(defaults[0]->isEqual(plain->levels()[1].get()));
    // The default filter splits the two visible levels. The new building sits on its default
    // level, while building 100 sits on its remembered level 1, which is not a default.
    CHECK(state->visibleLevelsThatAreDefault(false).size() == 1);
    CHECK(state->visibleLevels().size() == 2);
  }
  SUBCASE("a memory warning forgets remembered levels") {
    state->removeBuilding(building);
    platform::NotificationCenter::defaultCenter()->post(
        platform::kApplicationDidReceiveMemoryWarningNotification);
    state->addBuilding(building);
    // No default level index in the message: the first level.
    CHECK(Active(building) == LevelOf("100", -1).fingerprint());
  }
}

TEST_CASE_FIXTURE(StateFixture, "Setting levels on a visible building") {
  BuildingSpec aboveSpec = SimpleBuilding("300", {-1000, 0, 1000});
  aboveSpec.defaultLevelIndex = 1;
  auto above = Building(aboveSpec);
  BuildingSpec undergroundSpec = SimpleBuilding("400", {-2000, -1000});
  undergroundSpec.underground = true;
  auto underground = Building(undergroundSpec);
  state->addBuildings({above, underground});
  // An underground building comes into view with no active level, read here as fingerprint 0.
  REQUIRE(Active(underground) == 0);
  Pump();

  struct Case {
    const char* name;
    std::shared_ptr<KRVIndoorBuilding> building;
    IndoorID level;
    Heard expected;  // nothing heard means nothing changed, token included
  };
  const IndoorID none;
  Set(LevelOf("400", -1), underground);
  CHECK(Pump() == Heard{{LevelOf("400", -1).fingerprint(), 0}});
  // Each case starts from the state the previous one left, so the final checks depend on "another
  // level" having moved the building to floor 1.
  const Case cases[] = {
      {"the active level again", above, LevelOf("300", 0), {}},
      {"a level the building lacks", above, LevelOf("400", -2), {}},
      {"no level above ground", above, none, {}},
      {"another level", above, LevelOf("300", 1),
       {{LevelOf("300", 1).fingerprint(), LevelOf("300", 0).fingerprint()}}},
      {"no level underground clears it", underground, none,
       {{0, LevelOf("400", -1).fingerprint()}}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const int64_t before = Token();
    Set(c.level, c.building);
    CHECK(Pump() == c.expected);
    // The token moves exactly when a broadcast is heard.
    CHECK((Token() != before) == !c.expected.empty());
  }
  CHECK(Active(above) == LevelOf("300", 1).fingerprint());
  CHECK(Active(underground) == 0);
  // Clearing a building that has no level changes nothing.
  const int64_t before = Token();
  Set(none, underground);
  CHECK(Pump().empty());
  CHECK(Token() == before);
}

TEST_CASE_FIXTURE(StateFixture, "Nested buildings share levels") {
  // The mall's ground floor is also the station's; its first floor is the mall's alone.
  BuildingSpec mall{"10", {{"11", 0, "G", {"10", "20"}}, {"12", 1000, "1", {"10"}}}, std::nullopt, false};
  BuildingSpec station{"20", {{"11", 0, "G", {"10", "20"}}, {"21", -1000, "-1", {"20"}}}, std::nullopt, false};
  station.defaultLevelIndex = 1;
  auto outer = Building(mall);
  auto inner = Building(station);
  state->addBuilding(outer);
  state->addBuilding(inner);
  // The inner building comes into view on the level it shares with the outer one.
  CHECK(Active(inner) == 11);

  // A level of the inner building alone: the outer one, which lacks it, leaves the shared level.
  Set(Id(21), inner);
  CHECK(Active(inner) == 21);
  CHECK(Active(outer) == 0);
  // The shared level set on the outer building becomes active in both.
  Set(Id(11), outer);
  CHECK(Active(outer) == 11);
  CHECK(Active(inner) == 11);
  const IndoorID shared = Id(11);
  auto visible = state->findVisibleLevelByID(&shared);
  REQUIRE(visible);
  CHECK((visible == outer->levels()[0] || visible == inner->levels()[0]));
  // The outer one switched to a level the inner one lacks clears the inner one's.
  Set(Id(12), outer);
  CHECK(Active(outer) == 12);
  CHECK(Active(inner) == 0);
  // Setting 11 on the outer building reports its own previous state, none, as 0, even though the
  // inner building moved from 21. The inner building's clearing when the outer moves to 12 is
  // silent.
  CHECK(Pump() == Heard{{21, 11}, {11, 0}, {12, 11}});
}

TEST_CASE_FIXTURE(StateFixture, "Queued levels wait for a building that has them") {
  auto first = Building(SimpleBuilding("500", {0, 1000}));
  state->addBuilding(first);
  const IndoorID elsewhere = LevelOf("600", 2);
  // No visible building has this level, so it waits in the queue.
  state->setActiveLevelIDQueueIfNotVisible(&elsewhere, true);
  CHECK(state->queuedLevelID().fingerprint() == elsewhere.fingerprint());

  std::vector<IndoorID> visibleAlready{LevelOf("700", 0), LevelOf("500", 0)};
  // Building 500 came into view on its first level, floor 0, so the second id is already visible
  // and nothing changes.
  state->activateLevelForLevelIDs(&visibleAlready, false);
  CHECK(state->queuedLevelID().valid());  // one of them is active already: nothing happens

  auto second = Building(SimpleBuilding("600", {0, 1000, 2000}));
  // Coming into view, the building takes the queued level and the queue empties.
  state->addBuilding(second);
  CHECK(Active(second) == elsewhere.fingerprint());
  CHECK_FALSE(state->queuedLevelID().valid());

  std::vector<IndoorID> wanted{LevelOf("500", 1)};
  state->activateLevelForLevelIDs(&wanted, false);
  CHECK(Active(first) == LevelOf("500", 1).fingerprint());
  const IndoorID nowhere = LevelOf("800", 0);
  // Not found and not queued: the old queue is cleared as well.
  state->setActiveLevelIDQueueIfNotVisible(&nowhere, false);
  CHECK_FALSE(state->queuedLevelID().valid());
}

TEST_CASE_FIXTURE(StateFixture, "Remembered levels are the 100 most recently used") {
  std::vector<std::shared_ptr<KRVIndoorBuilding>> buildings;
  // The buildings are never added, so every Set only remembers a level for an out-of-view
  // building.
  for (int i = 0; i < 101; ++i) {
    buildings.push_back(Building(SimpleBuilding(std::to_string(1000 + i), {0, 1000})));
    // Reading the first refreshes it, so the second is the least recently used at the 101st.
    if (i == 100) {
      CHECK(state->activeLevelIDForBuildingID(buildings[0]->indoorID()).valid());
    }
    Set(LevelOf(std::to_string(1000 + i), 1), buildings.back());
  }
  // Every building but the second still has a remembered level after 101 entries.
  for (int i = 0; i < 101; ++i) {
    if (i == 1) continue;
    CHECK(state->activeLevelIDForBuildingID(buildings[i]->indoorID()).valid());
  }
  CHECK_FALSE(state->activeLevelIDForBuildingID(buildings[1]->indoorID()).valid());
}

TEST_CASE_FIXTURE(StateFixture, "A listener whose target is gone is dropped; the others are called") {
  auto building = Building(SimpleBuilding("900", {0, 1000, 2000}));
  state->addBuilding(building);
  auto shortLived = std::make_shared<int>(0);
  int shortCalls = 0, lastCalls = 0;
  // Capturing by reference is possible because the callbacks all run inside Pump, while these
  // locals live.
  state->addActiveLevelChangeListener(shortLived, [&](KRVIndoorState&, IndoorID, IndoorID) {
    ++shortCalls;
  });
  auto last = std::make_shared<int>(0);
  state->addActiveLevelChangeListener(last, [&](KRVIndoorState& s, IndoorID to, IndoorID) {
    ++lastCalls;
    // Listeners may call back into the state.
    CHECK(s.activeLevelIDForBuilding(*building).fingerprint() == to.fingerprint());
  });
  Set(LevelOf("900", 1), building);
  CHECK(Pump().size() == 1);
  CHECK(shortCalls == 1);
  // Once its target is gone the short-lived listener is not called again. Pump still counts only
  // the fixture's pair.
  shortLived.reset();
  Set(LevelOf("900", 2), building);
  CHECK(Pump().size() == 1);
  CHECK(lastCalls == 2);
  CHECK(shortCalls == 1);

  // Removal by identity silences the fixture's listener, but the last listener is still called.
  state->removeActiveLevelChangeListener(target.get());
  Set(LevelOf("900", 0), building);
  CHECK(Pump().empty());
  CHECK(lastCalls == 3);
}

TEST_CASE_FIXTURE(StateFixture, "Restoring a snapshot broadcasts the changes back and moves the token") {
  auto a = Building(SimpleBuilding("30", {0, 1000}));
  auto b = Building(SimpleBuilding("40", {0, 1000}));
  // Both buildings come into view on their first level, floor 0, and the snapshot records that.
  state->addBuildings({a, b});
  auto snapshot = state->snapshotState();
  CHECK(snapshot->visibleBuildingIDs()->size() == 2);
  CHECK(snapshot->description().find("Visible buildings: [") != std::string::npos);
  Set(LevelOf("30", 1), a);
  Set(LevelOf("40", 1), b);
  Pump();

  const int64_t before = Token();
  // Both buildings go back to floor 0 through restoreState.
  state->restoreState(*snapshot);
  CHECK(Token() > before);
  CHECK(Active(a) == LevelOf("30", 0).fingerprint());
  CHECK(Active(b) == LevelOf("40", 0).fingerprint());
  // One broadcast per changed building, in ascending order of the previous level.
  CHECK(Pump() == Heard{{LevelOf("30", 0).fingerprint(), LevelOf("30", 1).fingerprint()},
                        {LevelOf("40", 0).fingerprint(), LevelOf("40", 1).fingerprint()}});
  // Restoring the same again changes nothing.
  const int64_t after = Token();
  state->restoreState(*snapshot);
  CHECK(Token() == after);
  CHECK(Pump().empty());
}

}  // namespace indoor_state_cases
