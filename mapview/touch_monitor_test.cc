/*
 * Exercises KRVTouchMonitor through a RecognizerTestScene whose shared log gathers both the
 * monitor's delegate events and its action calls, so one vector shows the order in which the two
 * are heard. The first case walks two fingers down and up along two branches, then checks that a
 * later touch starts over. The second checks that a KRVMultiTouchGestureRecognizer limited to one
 * touch follows only the first finger of a two-finger touch-down but still counts both.
 */
#include "mapview/touch_monitor.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "mapview/recognizer_test_scene.h"

namespace {

using Log = std::vector<std::string>;

// Logs the monitor's events beside the state the monitor is in when it reports them.
class EventLog : public KRVTouchMonitorDelegate {
 public:
  explicit EventLog(Log& log) : log_(log) {}
  // Reads the state at the moment of the callback, so each entry shows whether the event came
  // before or after the monitor changed state.
  void touchMonitor(KRVTouchMonitor& monitor, int event) override {
    log_.push_back("event " + std::to_string(event) + " in " +
                   std::to_string(static_cast<int>(monitor.state())));
  }

 private:
  Log& log_;
};

TEST_CASE("Touch monitor counts two fingers and reports their arrivals and departures") {
  RecognizerTestScene scene;
  auto monitor = scene.add<KRVTouchMonitor>("monitor");
  auto events = std::make_shared<EventLog>(scene.log);
  monitor->setTouchMonitorDelegate(events);
  auto& fingers = scene.fingers;

  // The first finger yields event 1 while the monitor is still in state 0, then the action runs
  // with state 1.
  fingers.down(0, {100, 100});
  // The event is heard before the monitor begins (and its action runs).
  CHECK(scene.log == Log{"event 1 in 0", "monitor:1"});
  CHECK(monitor->lastEvent() == 1);
  scene.log.clear();

  fingers.down(1, {200, 140});
  CHECK(scene.log == Log{"event 2 in 1"});
  CHECK(monitor->touches().size() == 2);
  // The location is the centroid of the followed fingers: ((100+200)/2, (100+140)/2) = (150, 120).
  const platform::Point centroid = monitor->locationInView(scene.view.get());
  CHECK(centroid.x == doctest::Approx(150));
  CHECK(centroid.y == doctest::Approx(120));
  scene.log.clear();

  SUBCASE("a third finger is never followed, and lifting it reports nothing") {
    // The monitor already follows two fingers, so finger 2 is ignored on the way down and on the
    // way up, and lastEvent stays 2.
    fingers.down(2, {300, 300});
    fingers.up(2);
    CHECK(scene.log.empty());
    CHECK(monitor->lastEvent() == 2);
    CHECK(monitor->touches().size() == 2);
    fingers.up(1);
    CHECK(scene.log == Log{"event 3 in 1"});
    scene.log.clear();
    fingers.up(0);
  }
  SUBCASE("back to one finger, then none") {
    fingers.up(0);
    CHECK(scene.log == Log{"event 3 in 1"});
    CHECK(monitor->lastEvent() == 3);
    // Only finger 1 at x 200 is left, so the centroid falls on it.
    CHECK(monitor->locationInView(scene.view.get()).x == doctest::Approx(200));
    scene.log.clear();
    fingers.up(1);
  }
  // The monitor is cancelled before the last finger's event is heard.
  CHECK(scene.log == Log{"monitor:4", "event 4 in 4"});
  CHECK(monitor->lastEvent() == 4);
  CHECK(monitor->touches().empty());

  // The next interaction starts afresh.
  scene.log.clear();
  fingers.wait(0.1);
  fingers.down(0, {50, 50});
  CHECK(scene.log == Log{"event 1 in 0", "monitor:1"});
  // Cancelling the finger reports no new event here, so lastEvent keeps the 4 of the earlier
  // interaction.
  fingers.cancel(0);
  CHECK(monitor->lastEvent() == 4);
}

TEST_CASE("Multi-touch recogniser follows the first fingers of a simultaneous touch-down") {
  RecognizerTestScene scene;
  // The constructor argument caps the followed touches at one.
  auto limited = std::make_shared<KRVMultiTouchGestureRecognizer>(1);
  platform::AddGestureRecognizer(scene.view, limited);
  scene.fingers.down2({10, 10}, {30, 30});
  REQUIRE(limited->touches().size() == 1);
  CHECK(limited->touches()[0]->locationInView(scene.view.get()).x == doctest::Approx(10));
  // numberOfTouches counts both fingers even though touches() holds only the first.
  CHECK(limited->numberOfTouches() == 2);
  scene.fingers.up2();
  CHECK(limited->touches().empty());
}

}  // namespace
