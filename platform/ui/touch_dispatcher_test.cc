/*
 * Drives a window holding two RecordingViews through a TouchInjector and checks what the views
 * log. The cases cover which view gets each phase of a touch and where, how a tap recogniser on
 * the window ends or cancels the touch in the view beneath it, and that an action whose target has
 * been released does not run. Each SUBCASE reruns the shared setup, so each case starts with a
 * fresh window and fresh views.
 */
#include "platform/ui/touch_dispatcher.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// A view that records the touch phases it receives and where.
class RecordingView : public View, public TouchResponder {
 public:
  void touchesBegan(const TouchList& t, const TouchEvent&) override { note("began", t); }
  void touchesMoved(const TouchList& t, const TouchEvent&) override { note("moved", t); }
  void touchesEnded(const TouchList& t, const TouchEvent&) override { note("ended", t); }
  void touchesCancelled(const TouchList& t, const TouchEvent&) override { note("cancelled", t); }
  void note(const std::string& phase, const TouchList& touches) {
    // Logs the first touch's location in this view's own coordinates, cut to whole points, so an
    // entry such as "began@10,20" shows both the phase and the conversion.
    const Point p = touches.front()->locationInView(this);
    log.push_back(phase + "@" + std::to_string(static_cast<int>(p.x)) + "," +
                  std::to_string(static_cast<int>(p.y)));
  }
  std::vector<std::string> log;
};

TEST_CASE("touch delivery follows hit testing and recognisers cancel view touches") {
  ManualTimeScope time(1'700'000'000.0, 100.0);
  auto window = Window::create({0, 0, 300, 300});
  window->setHidden(false);
  auto left = View::make<RecordingView>({0, 0, 100, 100});
  auto right = View::make<RecordingView>({150, 150, 100, 100});
  window->addSubview(left);
  window->addSubview(right);
  TouchInjector fingers(window);

  SUBCASE("each touch reaches the view under it, in its coordinates") {
    // The right view's frame starts at 150,150, so 160,170 is 10,20 inside it. The move to 20,30
    // lands at -130,-120 in its coordinates, and the end keeps that location.
    fingers.down(0, {160, 170});
    fingers.move(0, {20, 30});  // leaves the view: still delivered to it
    fingers.up(0);
    CHECK(right->log ==
          std::vector<std::string>{"began@10,20", "moved@-130,-120", "ended@-130,-120"});
    CHECK(left->log.empty());
    CHECK(TouchDispatcher::shared().activeTouches().empty());
  }
  SUBCASE("a recognising tap cancels the touch in its view, or lets it end") {
    // The same views see the tap twice. Clearing the log and removing the recogniser each round
    // keeps the first round's traces out of the second.
    for (const bool cancels : {true, false}) {
      CAPTURE(cancels);
      left->log.clear();
      auto tap = std::make_shared<TapGestureRecognizer>();
      int taps = 0;
      tap->addAction([&](GestureRecognizer&) { ++taps; });
      tap->setCancelsTouchesInView(cancels);
      AddGestureRecognizer(window, tap);  // an ancestor's recogniser sees the touch too
      fingers.tap({10, 10});
      CHECK(taps == 1);
      CHECK(left->log.back() == (cancels ? "cancelled@10,10" : "ended@10,10"));
      RemoveGestureRecognizer(window, tap);
      CHECK(GestureRecognizers(*window).empty());
    }
  }
  SUBCASE("a dead target's action is skipped") {
    auto tap = std::make_shared<TapGestureRecognizer>();
    int calls = 0;
    auto target = std::make_shared<int>(0);
    tap->addTarget(target, [&](GestureRecognizer&) { ++calls; });
    AddGestureRecognizer(left, tap);
    fingers.tap({10, 10});
    target.reset();
    // The next tap falls past the injector's 0.35 s tap-count interval, so it starts again as a
    // single tap. With the target gone, calls stays at one.
    fingers.wait(1);
    fingers.tap({10, 10});
    CHECK(calls == 1);
  }
}

}  // namespace
}  // namespace platform
