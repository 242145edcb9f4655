/*
 * Exercises KRVIndoorDisplay against a real KRVIndoorState. The fixture installs a recording event
 * sink and a delegate that logs each call as a string, then adds one building with three levels.
 * Before reading the log, Take() drains the main run loop, so calls the state dispatches later are
 * included. The cases cover several behaviours: focus updates report the building and then the
 * level, the display follows level changes broadcast by the state, setActiveLevel has acceptance
 * rules and counts events, setActiveLevel enforces the main thread, and a destroyed display is
 * unaffected by its state's later broadcasts.
 */
#include "indoor/indoor_display.h"

#include <doctest/doctest.h>

#include <thread>

#include "indoor/indoor_test_support.h"
#include "mapview/api_event_sink_test_support.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

using krvcore::model::IndoorID;
namespace indoor_display_cases {

using namespace indoor_testing;

namespace {

// Records the calls in order, as "building:<short id>" / "level:<short name>", "-" for null.
class RecordingDisplayDelegate : public KRVIndoorDisplayDelegate {
 public:
  void didChangeActiveBuilding(const std::shared_ptr<KRVIndoorBuilding>& building) override {
    calls.push_back(building ? "building:" + building->indoorID()->StringValue() : "building:-");
  }
  void didChangeActiveLevel(const std::shared_ptr<KRVIndoorLevel>& level) override {
    calls.push_back(level ? "level:" + level->shortName() : "level:-");
  }
  // Emptied by Take(), so each check sees only the calls made since the previous Take().
  std::vector<std::string> calls;
};

struct DisplayFixture {
  platform::ManualTimeScope time;
  std::shared_ptr<RecordingAPIEventSink> sink = std::make_shared<RecordingAPIEventSink>();
  std::shared_ptr<KRVIndoorState> state = KRVIndoorState::create();
  std::shared_ptr<KRVIndoorDisplay> display = KRVIndoorDisplay::create();
  std::shared_ptr<RecordingDisplayDelegate> delegate = std::make_shared<RecordingDisplayDelegate>();
  std::shared_ptr<KRVIndoorBuilding> building = Building(SimpleBuilding("100", {0, 1000, 2000}));

  DisplayFixture() {
    // The sink is made active before any display read, so the counted reads of every case land in
    // it; the destructor unsets it so it is not left active after the case.
    KRVAPIEventSink::setActive(sink);
    display->setDelegate(delegate);
    state->addBuilding(building);
  }
  ~DisplayFixture() { KRVAPIEventSink::setActive(nullptr); }

  // Index into the building's level list; with levels at 0, 1000 and 2000 the short names asserted
  // below are "0", "1" and "2".
  std::shared_ptr<KRVIndoorLevel> Level(size_t i) const { return building->levels()[i]; }
  std::vector<std::string> Take() {
    // Runs the main loop first so calls dispatched there, such as the state's level broadcast,
    // reach the log; std::exchange returns the log and leaves it empty.
    platform::RunLoop::main()->runUntilIdle();
    return std::exchange(delegate->calls, {});
  }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_CASE_FIXTURE(DisplayFixture, "A focus update reports the building, then the level") {
  display->updateFocusedBuilding(building, Level(0), state);
  const std::string b = "building:" + building->indoorID()->StringValue();
  CHECK(Take() == Calls{b, "level:0"});
  // Again with the same values: both again.
  display->updateFocusedBuilding(building, Level(0), state);
  CHECK(Take() == Calls{b, "level:0"});
  CHECK(display->currentIndoorState() == state);

  CHECK(display->activeBuilding() == building);
  CHECK(display->activeLevel() == Level(0));
  // Only the two reads count, activeBuilding as "if"/1806 and activeLevel as "ia"/1805; the two
  // focus updates and currentIndoorState() added nothing.
  CHECK(sink->codes == std::vector<std::string>{"if", "ia"});
  CHECK(sink->numbers == std::vector<int>{1806, 1805});

  // A null building also reports a null level, ignoring the level passed, and drops the state.
  display->updateFocusedBuilding(nullptr, Level(0), state);
  CHECK(Take() == Calls{"building:-", "level:-"});
  CHECK(display->currentIndoorState() == nullptr);
}

TEST_CASE_FIXTURE(DisplayFixture, "The display follows level changes made on the state") {
  display->updateFocusedBuilding(building, Level(0), state);
  Take();
  // The change is made on the state, not the display; the display hears it only after the run loop
  // runs.
  state->setActiveLevelID(Level(2)->indoorID(), building->indoorID());
  CHECK(Take() == Calls{"level:2"});
  CHECK(display->activeLevel() == Level(2));

  // Only the focused building's active level is compared, and it is still Level(2), so nothing is
  // reported.
  SUBCASE("another building's change finds the level unchanged") {
    auto other = Building(SimpleBuilding("200", {0, 1000}));
    state->addBuilding(other);
    state->setActiveLevelID(other->levels()[1]->indoorID(), other->indoorID());
    CHECK(Take().empty());
  }
  // Losing focus dropped the state, so its later broadcast is not followed.
  SUBCASE("without a focused building nothing is heard") {
    display->updateFocusedBuilding(nullptr, nullptr, state);
    Take();
    state->setActiveLevelID(Level(1)->indoorID(), building->indoorID());
    CHECK(Take().empty());
  }
}

TEST_CASE_FIXTURE(DisplayFixture, "setActiveLevel takes a level of the building in focus only") {
  display->updateFocusedBuilding(building, Level(0), state);
  Take();
  // Cleared so each subcase sees only the events of its own setActiveLevel calls.
  sink->codes.clear();
  sink->numbers.clear();

  // The call is counted even though it changes nothing.
  SUBCASE("the active level again is counted and changes nothing") {
    display->setActiveLevel(Level(0));
    CHECK(sink->codes == std::vector<std::string>{"isa"});
    CHECK(sink->numbers == std::vector<int>{1804});
    CHECK(Take().empty());
  }
  SUBCASE("another level is reported at once and once only") {
    display->setActiveLevel(Level(1));
    // Checked before any Take(), so the delegate was called synchronously inside setActiveLevel.
    CHECK(delegate->calls == Calls{"level:1"});
    CHECK(state->activeLevelIDForBuilding(*building) == *Level(1)->indoorID());
    // The state's broadcast finds it active already.
    CHECK(Take() == Calls{"level:1"});
  }
  SUBCASE("what does not fit is ignored without an event") {
    auto other = Building(SimpleBuilding("200", {0, 1000}));
    display->setActiveLevel(other->levels()[1]);
    // Null only for a building below ground.
    display->setActiveLevel(nullptr);
    // Rejected levels are not counted, while an accepted but unchanged level is counted (see the
    // first subcase).
    CHECK(sink->codes.empty());
    CHECK(Take().empty());
    CHECK(state->activeLevelIDForBuilding(*building) == *Level(0)->indoorID());
  }
  SUBCASE("an underground building accepts null: no level") {
    BuildingSpec spec = SimpleBuilding("300", {-2000, -1000});
    spec.underground = true;
    auto underground = Building(spec);
    state->addBuilding(underground);
    display->updateFocusedBuilding(underground, underground->levels()[0], state);
    Take();
    display->setActiveLevel(nullptr);
    CHECK(delegate->calls == Calls{"level:-"});
    // Null clears the state's level for the underground building, leaving no valid level id.
    CHECK_FALSE(state->activeLevelIDForBuilding(*underground).valid());
  }
  SUBCASE("off the main thread it raises") {
    std::string name;
    std::thread([&] {
      try {
        display->setActiveLevel(Level(1));
      } catch (const platform::Exception& e) {
        name = e.name() + ": " + e.reason();
      }
    }).join();
    // The exception's name and reason are joined by ": " in the catch block above.
    CHECK(name == "KRVThreadException: The API method must be called from the main thread");
    // The thread check comes before the usage event is recorded.
    CHECK(sink->codes.empty());
  }
}

TEST_CASE("A display that goes leaves its state") {
  platform::ManualTimeScope time;
  auto state = KRVIndoorState::create();
  auto building = Building(SimpleBuilding("100", {0, 1000}));
  state->addBuilding(building);
  std::weak_ptr<KRVIndoorDisplay> weak;
  {
    auto display = KRVIndoorDisplay::create();
    display->updateFocusedBuilding(building, building->levels()[0], state);
    weak = display;
  }
  // The state does not keep the display alive once the last outside reference goes.
  CHECK(weak.expired());
  // A broadcast afterwards reaches nobody and does not fail.
  state->setActiveLevelID(building->levels()[1]->indoorID(), building->indoorID());
  platform::RunLoop::main()->runUntilIdle();
}

}  // namespace indoor_display_cases
