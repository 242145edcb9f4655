/*
 * Test support that runs the gesture view headless: a subclass logs each hook by name and keeps a
 * model map offset, and a fixture builds a window, a display link and the view under manual time.
 * Tests play touches through the injector, advance time with its waits or with settle, and then
 * check the log, the per-hook vectors and the offset. The view records everything it is told and
 * changes no gesture behaviour, except that force-touch handling follows actOnForceTouch.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mapview/gesture_handler_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

// A gesture view that records its hooks and moves a model map the way the map view does: a pan
// anchors the point under the finger and keeps it there, so `offset` is how far the map moved.
class RecordingGestureView : public KRVGestureHandlerView {
 public:
  // One zoom step as received: where it happened and in which direction.
  struct Zoom {
    platform::Point point;
    bool zoomingIn;
  };

  void willStartGestures() override { log.push_back("willStartGestures"); }
  void didEndGestures() override { log.push_back("didEndGestures"); }
  void willStartPanFrom(const platform::Point& p) override {
    log.push_back("willStartPanFrom");
    // The anchor is the finger's point minus the current offset. With offset (10, 0) and a finger
    // at (100, 50), the anchor is (90, 50).
    anchor = {p.x - offset.x, p.y - offset.y};
  }
  void didPanTo(const platform::Point& p) override {
    log.push_back("didPanTo");
    // The new offset is the finger minus the anchor. Continuing the example, a pan to (130, 50)
    // gives offset (40, 0): the map moved 30 more.
    offset = {p.x - anchor.x, p.y - anchor.y};
    panTargets.push_back(p);
  }
  void willStartPanDeceleration() override { log.push_back("willStartPanDeceleration"); }
  void didEndPanDeceleration() override { log.push_back("didEndPanDeceleration"); }
  void willStartZoom() override { log.push_back("willStartZoom"); }
  void didZoomRelative(double scale) override {
    log.push_back("didZoomRelative");
    scales.push_back(scale);
  }
  void willStartZoomDeceleration() override { log.push_back("willStartZoomDeceleration"); }
  void didEndZoomDeceleration() override { log.push_back("didEndZoomDeceleration"); }
  void willStartRotation() override { log.push_back("willStartRotation"); }
  void didRotateRelative(double radians) override {
    log.push_back("didRotateRelative");
    rotations.push_back(radians);
  }
  void willStartRotationDeceleration() override {
    log.push_back("willStartRotationDeceleration");
  }
  void didEndRotationDeceleration() override { log.push_back("didEndRotationDeceleration"); }
  void willStartTilt() override { log.push_back("willStartTilt"); }
  void didTiltRelative(double points) override {
    log.push_back("didTiltRelative");
    tilts.push_back(points);
  }
  void didZoomStepAt(const platform::Point& p, bool zoomingIn) override {
    log.push_back("didZoomStepAt");
    zoomSteps.push_back({p, zoomingIn});
  }
  void didTapAt(const platform::Point& p) override {
    log.push_back("didTapAt");
    taps.push_back(p);
  }
  void didStartLongPressAt(const platform::Point& p) override {
    log.push_back("didStartLongPressAt");
    longPresses.push_back(p);
  }
  bool didStartForceTouchAt(const platform::Point& /*p*/) override {
    log.push_back("didStartForceTouchAt");
    // The return value reports whether the view acted on the force touch, so a test can clear
    // actOnForceTouch to see the gesture view go on without it.
    return actOnForceTouch;
  }

  int count(const std::string& hook) const {
    // The number of times the named hook was logged. Zero for a name that was never logged.
    return static_cast<int>(std::count(log.begin(), log.end(), hook));
  }
  // Empties the log and the recorded values. anchor, offset and actOnForceTouch are kept, so the
  // model map stays where the last pan left it.
  void clear() {
    log.clear();
    panTargets.clear();
    scales.clear();
    rotations.clear();
    tilts.clear();
    zoomSteps.clear();
    taps.clear();
    longPresses.clear();
  }

  std::vector<std::string> log;
  platform::Point anchor;
  platform::Point offset;
  std::vector<platform::Point> panTargets;
  std::vector<double> scales;
  std::vector<double> rotations;
  std::vector<double> tilts;
  std::vector<Zoom> zoomSteps;
  std::vector<platform::Point> taps;
  std::vector<platform::Point> longPresses;
  bool actOnForceTouch = true;
};

// A recording gesture view filling a headless window under manual time, with the map view's
// gesture mask and an injector playing fingers into it.
struct GestureViewFixture {
  // The mask the map view uses, passed to the view by default. A test can pass a narrower mask to
  // the constructor.
  static constexpr uint32_t kMapGestures = 511;

  platform::ManualTimeScope time{1'700'000'000.0, 500.0};
  std::shared_ptr<KRVDisplayLink> link =
      KRVDisplayLink::initWithRenderingThread(platform::RunLoop::main());
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 320, 480});
  std::shared_ptr<RecordingGestureView> view;
  platform::TouchInjector fingers{window};

  explicit GestureViewFixture(uint32_t gestures = kMapGestures) {
    window->makeKeyAndVisible();
    // The view shares the fixture's display link and fills the whole window.
    view = KRVGestureHandlerView::create<RecordingGestureView>({0, 0, 320, 480}, link, nullptr,
                                                               gestures);
    window->addSubview(view);
  }
  // Detaches the view so it does not outlive the fixture in the window's hierarchy.
  ~GestureViewFixture() { view->removeFromSuperview(); }

  // Lets every recogniser's timers run out and any fling finish.
  void settle() {
    // 120 waits of 1/60 s advance the manual clock by 2 seconds in total.
    for (int i = 0; i < 120; ++i) fingers.wait(1.0 / 60);
  }
};

// The straight-line distance between two points, for tolerance checks on positions.
inline double Distance(const platform::Point& a, const platform::Point& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}
