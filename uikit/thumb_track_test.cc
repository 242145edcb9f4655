/*
 * Drives a thumb track inside a real window, with manual time and injected touches, and checks its
 * values, control events, delegate calls, colours, hit areas and drawn pixels. Each case builds a
 * Fixture, whose constructor lays out one 112-point track, installs the recorder as its delegate
 * and logs five control events with the value read at that moment. Touches go in through the
 * injector in window coordinates. Time only moves when a case calls Elapse, so animations are
 * checked at chosen instants through the thumb's presentation layer. The pixel cases render a
 * standalone track that has no window.
 */
#include "uikit/thumb_track.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "uikit/elapse_test_support.h"

namespace thumb_track_cases {

using krv_testing::Elapse;

// Records what a thumb track tells its delegate.
class Recorder : public VNTThumbTrackDelegate {
 public:
  // Decides whether the track may put the jump question at all; a later case shows that while this
  // is false, taps go through as if allowed.
  bool respondsToShouldJumpToValue() const override { return answersJumps; }
  // Logs each value the track asks about and answers with allowJumps.
  bool thumbTrackShouldJumpToValue(KRVx_VNTThumbTrack& /*track*/, double value) override {
    asked.push_back(value);
    return allowJumps;
  }
  // These three only log the value: the first case shows will-jump and will-animate arriving with
  // the tap, and did-animate arriving only when the settle ends.
  void thumbTrackWillJumpToValue(KRVx_VNTThumbTrack&, double value) override {
    willJump.push_back(value);
  }
  void thumbTrackWillAnimateToValue(KRVx_VNTThumbTrack&, double value) override {
    willAnimate.push_back(value);
  }
  void thumbTrackDidAnimateToValue(KRVx_VNTThumbTrack&, double value) override {
    didAnimate.push_back(value);
  }

  // Defaults: the question goes unanswered, and jumps would be allowed if asked.
  bool answersJumps = false;
  bool allowJumps = true;
  std::vector<double> asked, willJump, willAnimate, didAnimate;
};

// A window holding one 112 × 20 track at (20, 100), with its control events recorded.
struct Fixture {
  // Declared first so the manual clock exists before the window and track are built and outlives
  // them, since members are built in declaration order and destroyed in reverse.
  platform::ManualTimeScope time{1'700'000'000.0, 100.0};
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 320, 240});
  std::shared_ptr<KRVx_VNTThumbTrack> track =
      KRVx_VNTThumbTrack::initWithFrame({20, 100, 112, 20});
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  // Comes after window, which it takes, because members initialise in declaration order.
  platform::TouchInjector fingers{window};
  // Event names in order; value-changed carries the value.
  std::vector<std::string> events;
  // One entry per changed event, read from track->value() at the moment the event fires.
  std::vector<double> changedValues;

  Fixture() {
    window->setHidden(false);
    window->addSubview(track);
    // From here on the recorder gets every delegate call.
    track->setDelegate(recorder);
    struct Named {
      uint32_t event;
      const char* name;
    };
    const Named named[] = {{platform::kControlEventTouchDown, "down"},
                           {platform::kControlEventTouchUpInside, "up-inside"},
                           {platform::kControlEventTouchUpOutside, "up-outside"},
                           {platform::kControlEventTouchCancel, "cancel"},
                           {platform::kControlEventValueChanged, "changed"}};
    for (const Named& n : named) {
      // Each action captures this, so a Fixture must stay where it was built; a copy would leave
      // the actions writing into the old object.
      track->addAction(
          [this, n](platform::Control&) {
            events.emplace_back(n.name);
            if (n.event == platform::kControlEventValueChanged) {
              changedValues.push_back(track->value());
            }
          },
          n.event);
    }
    // Lays the track out now, so that value 0 already has the thumb at (6, 10) before the first
    // check.
    window->layoutIfNeeded();
  }

  // The window point of a point of the track.
  platform::Point inWindow(double x, double y) const { return {20 + x, 100 + y}; }
  // Where the thumb is drawn, which lags thumbPosition() while a settle runs.
  double seenThumbX() const {
    return thumbViewPresentation()->position().x;
  }
  std::shared_ptr<platform::Layer> thumbViewPresentation() const {
    return track->thumbView()->layer()->presentationLayer();
  }
  // Moves time on in small steps until the condition holds; answers the time it took.
  template <typename Condition>
  double elapseUntil(Condition condition, double limit = 1) {
    double elapsed = 0;
    // Moves in steps of 1 ms, stopping at the limit even if the condition never holds; a result
    // equal to the limit therefore means it timed out.
    while (!condition() && elapsed < limit) {
      Elapse(time, 0.001);
      elapsed += 0.001;
    }
    return elapsed;
  }
  size_t count(const std::string& name) const {
    return static_cast<size_t>(std::count(events.begin(), events.end(), name));
  }
};

TEST_CASE("A tap at the middle settles on 0.5 in 0.25 s, then announces it once") {
  Fixture f;
  // Value 0 puts the thumb centre one radius (6) in from the left edge and halfway down the
  // 20-point height.
  CHECK(f.track->value() == 0);
  CHECK(f.track->thumbPosition() == platform::Point{6, 10});

  // x 56 maps to (56 − 6) / (106 − 6) = 0.5 across the thumb's 100-point travel.
  f.fingers.tap(f.inWindow(56, 10));
  CHECK(f.recorder->willAnimate == std::vector<double>{0.5});
  CHECK(f.recorder->willJump == std::vector<double>{0.5});
  // The model value changes at once; only the announcement waits.
  CHECK(f.track->value() == 0.5);
  CHECK(f.events.empty());

  // After 0.125 s the drawn thumb is partway between 6 and 56.
  Elapse(f.time, 0.125);
  CHECK(f.seenThumbX() > 6);
  CHECK(f.seenThumbX() < 56);
  // At 0.245 s the settle is just short of its 0.25 s, so nothing is announced yet.
  Elapse(f.time, 0.12);
  CHECK(f.events.empty());  // still on its way
  CHECK(f.recorder->didAnimate.empty());
  // At 0.255 s the settle is over: the thumb is drawn at 56 and changed fires once with 0.5.
  Elapse(f.time, 0.01);
  CHECK(f.seenThumbX() == doctest::Approx(56));
  CHECK(f.events == std::vector<std::string>{"changed"});
  CHECK(f.changedValues == std::vector<double>{0.5});
  CHECK(f.recorder->didAnimate == std::vector<double>{0.5});

  // x 80 gives (80 − 6) / 100 = 0.74; each tap is announced only after its own settle.
  f.fingers.tap(f.inWindow(80, 10));
  Elapse(f.time, 0.3);
  f.fingers.tap(f.inWindow(56, 10));
  Elapse(f.time, 0.3);
  CHECK(f.changedValues == std::vector<double>{0.5, 0.74, 0.5});
}

TEST_CASE("Programmatic values snap to steps and stay inside the bounds without events") {
  Fixture f;
  // Five values are 0, 0.25, 0.5, 0.75 and 1, so 0.3 snaps to 0.25 and 0.4 snaps to 0.5, the
  // nearest step.
  f.track->setNumDiscreteValues(5);
  f.track->setValue(0.3);
  CHECK(f.track->value() == 0.25);
  f.track->setValue(0.4);
  CHECK(f.track->value() == 0.5);
  f.track->setNumDiscreteValues(0);
  f.track->setValue(0.3);
  // Turning steps back on re-snaps the stored 0.3 to 0.25 without another setValue.
  f.track->setNumDiscreteValues(5);
  CHECK(f.track->value() == 0.25);

  f.track->setNumDiscreteValues(0);
  f.track->setValue(0.9);
  // Lowering the maximum below the value pulls the value down to it, and the thumb goes to the
  // right end, 106, because the range is now 0 to 0.6.
  f.track->setMaximumValue(0.6);
  CHECK(f.track->value() == 0.6);
  CHECK(f.track->thumbPosition().x == doctest::Approx(106));
  f.track->setMinimumValue(0.7);  // above the maximum: the lower bound wins
  CHECK(f.track->value() == 0.7);
  f.track->setMinimumValue(0);
  f.track->setMaximumValue(1);
  // The anchor is clamped into the range like the value, so 5 becomes 1.
  f.track->setFilledTrackAnchorValue(5);
  CHECK(f.track->filledTrackAnchorValue() == 1);
  // The animated form clamps as well: −3 becomes 0.
  f.track->setValue(-3, true);
  CHECK(f.track->value() == 0);
  Elapse(f.time, 0.5);
  // None of it came from the user: nothing is announced, now or later.
  CHECK(f.events.empty());
  // Even an explicit request to send the discrete change action sends nothing after programmatic
  // changes.
  f.track->sendDiscreteChangeAction();
  CHECK(f.events.empty());
}

TEST_CASE("On two values a tap toggles; a tap on the thumb only when allowed") {
  Fixture f;
  // With two steps a tap does not pick the nearer step: from 0, a tap at x 30, closer to 0, still
  // goes to 1.
  f.track->setNumDiscreteValues(2);
  f.fingers.tap(f.inWindow(30, 10));  // anywhere off the thumb, even on its own half
  Elapse(f.time, 0.3);
  CHECK(f.track->value() == 1);
  // x 90 lies nearer 1, yet the tap toggles back to 0.
  f.fingers.tap(f.inWindow(90, 10));
  Elapse(f.time, 0.3);
  CHECK(f.track->value() == 0);
  CHECK(f.changedValues == std::vector<double>{1, 0});

  // On the thumb itself (centre (6, 10), radius 6) a tap does nothing...
  f.fingers.tap(f.inWindow(8, 12));
  // (8, 12) is about 2.8 points from the centre (6, 10), inside the radius of 6.
  Elapse(f.time, 0.3);
  CHECK(f.track->value() == 0);
  // ...unless taps on the thumb are allowed.
  f.track->setTapsAllowedOnThumb(true);
  // The same tap now counts and toggles 0 to 1.
  f.fingers.tap(f.inWindow(8, 12));
  Elapse(f.time, 0.3);
  CHECK(f.track->value() == 1);

  // A disabled track takes no taps.
  f.track->setEnabled(false);
  // A disabled track ignores the tap, so the value stays 1.
  f.fingers.tap(f.inWindow(30, 10));
  Elapse(f.time, 0.3);
  CHECK(f.track->value() == 1);
}

TEST_CASE("A delegate refusing jumps stops taps but not drags") {
  Fixture f;
  // The delegate now answers and refuses. The tap is asked about 0.5 and then dropped, with no new
  // value and no event.
  f.recorder->answersJumps = true;
  f.recorder->allowJumps = false;
  f.fingers.tap(f.inWindow(56, 10));
  Elapse(f.time, 0.3);
  CHECK(f.recorder->asked == std::vector<double>{0.5});
  CHECK(f.track->value() == 0);
  CHECK(f.events.empty());

  // A drag from the thumb's centre to x 120, past the right end at 106, ends on 1 without the
  // delegate being asked.
  f.fingers.drag(f.inWindow(6, 10), f.inWindow(120, 10), 0.2, 10);
  Elapse(f.time, 0.3);
  CHECK(f.track->value() == 1);
  CHECK(f.recorder->asked.size() == 1);  // a drag is not a jump

  // A delegate that does not answer the question lets taps through.
  f.recorder->answersJumps = false;
  f.fingers.tap(f.inWindow(56, 10));
  Elapse(f.time, 0.3);
  CHECK(f.track->value() == 0.5);
}

TEST_CASE("A settle across the anchor runs in two legs split at the anchor") {
  // firstLeg is the time expected on the first leg: 0.25 s times the share of the distance that
  // lies before the anchor. For example, from 0.9 to 0.1 over anchor 0.3 gives 0.6 / 0.8 × 0.25 =
  // 0.1875.
  struct Case {
    double minimum, maximum, anchor, from, to;
    double firstLeg;
  };
  // The first two cases cross the anchor halfway, giving 0.125 s.
  const Case cases[] = {
      {-1, 1, 0, -0.5, 0.5, 0.125},
      {0, 1, 0.5, 0.2, 0.8, 0.125},
      {0, 1, 0.3, 0.9, 0.1, 0.1875},
  };
  for (const Case& c : cases) {
    CAPTURE(c.anchor);
    Fixture f;
    f.track->setMinimumValue(c.minimum);
    f.track->setMaximumValue(c.maximum);
    f.track->setFilledTrackAnchorValue(c.anchor);
    // Set without animation, so only the following call animates.
    f.track->setValue(c.from);
    int completions = 0;
    f.track->setValue(c.to, true, false, [&](bool finished) {
      CHECK(finished);
      ++completions;
    });
    // First leg: the value stands on the anchor, the filled part shrinks towards it.
    CHECK(f.track->value() == c.anchor);
    // Where the thumb should be drawn at the moment the first leg ends.
    const double anchorX = f.track->thumbPositionForValue(c.anchor).x;
    // The value reads as the anchor until the first leg ends, so the time taken measures that leg.
    const double first = f.elapseUntil([&] { return f.track->value() != c.anchor; });
    CHECK(first == doctest::Approx(c.firstLeg).epsilon(0.02));
    // At that moment the drawn thumb stands on the anchor, while the value has already moved on to
    // the target.
    CHECK(f.seenThumbX() == doctest::Approx(anchorX).epsilon(0.01));
    CHECK(f.track->value() == c.to);
    CHECK(completions == 0);
    const double second = f.elapseUntil([&] { return completions > 0; });
    // Together the two legs take the 0.25 s of a single settle.
    CHECK(first + second == doctest::Approx(0.25).epsilon(0.03));
    CHECK(f.seenThumbX() == doctest::Approx(f.track->thumbPositionForValue(c.to).x));
    // The filled part runs between the anchor and the thumb, so its left edge is the smaller of
    // the two.
    CHECK(f.track->onLayer()->frame().minX() == doctest::Approx(std::min(
                                                    anchorX, f.track->thumbPosition().x)));
  }
}

TEST_CASE("A move made during the first leg is not undone when the leg ends") {
  Fixture f;
  f.track->setFilledTrackAnchorValue(0.5);
  f.track->setValue(0.2);
  bool finished = true;
  f.track->setValue(0.8, true, false, [&](bool done) { finished = done; });
  // 0.05 s into a first leg of 0.125 s (0.3 of a 0.6 distance, with the anchor at 0.5).
  Elapse(f.time, 0.05);
  // A new value set without animation replaces the pending target.
  f.track->setValue(0.3);
  Elapse(f.time, 0.5);
  // 0.3 puts the thumb at 6 + 0.3 × 100 = 36, and the end of the old leg does not move it back.
  CHECK(f.track->value() == 0.3);
  CHECK(f.track->thumbPosition().x == doctest::Approx(36));
  CHECK(f.seenThumbX() == doctest::Approx(36));
  // The interrupted animation's completion is called with false.
  CHECK_FALSE(finished);

  // Without animation the value never reads as the anchor.
  f.track->setValue(0.9);
  // 0.9 puts the thumb at 6 + 90 = 96.
  CHECK(f.track->value() == 0.9);
  CHECK(f.track->thumbPosition().x == doctest::Approx(96));
}

TEST_CASE("A drag sends touch-down, each new value once, and touch-up by where it ends") {
  Fixture f;
  // A drag from the thumb's centre to x 56.
  f.fingers.drag(f.inWindow(6, 10), f.inWindow(56, 10), 0.2, 10);
  REQUIRE(f.events.size() >= 3);
  CHECK(f.events.front() == "down");
  CHECK(f.events.back() == "up-inside");
  CHECK(f.count("down") == 1);
  // Every event between down and up-inside is a change.
  CHECK(f.count("changed") == f.events.size() - 2);
  // No two changes in a row carry the same value, so a move that leaves the value alone is not
  // announced.
  for (size_t i = 1; i < f.changedValues.size(); ++i) {
    CHECK(f.changedValues[i] != f.changedValues[i - 1]);
  }
  CHECK(f.changedValues.back() == f.track->value());
  CHECK(f.track->value() > 0.3);
  CHECK_FALSE(f.track->isTracking());
  // The settle after a continuous drag has nothing new to announce.
  const size_t before = f.events.size();
  Elapse(f.time, 0.3);
  CHECK(f.events.size() == before);
  // The release still animates once to the settled place and tells the delegate, but sends no
  // event.
  CHECK(f.recorder->didAnimate.size() == 1);

  // Ending far below the band: touch-up-outside. A finger held still sends nothing more.
  f.events.clear();
  // Finger 1 goes down on the thumb's centre, wherever the first drag left it.
  f.fingers.down(1, f.inWindow(f.track->thumbPosition().x, 10));
  for (double y : {10.0, 30.0, 60.0, 90.0}) {
    // y 90 is 56 points past the touch band's lower edge at 34.
    f.fingers.move(1, f.inWindow(70, y));
  }
  CHECK(f.track->isTracking());
  const size_t changes = f.count("changed");
  // The same point again leaves the value unchanged, so no changed event follows.
  f.fingers.move(1, f.inWindow(70, 90));
  CHECK(f.count("changed") == changes);
  f.fingers.up(1);
  CHECK(f.events.front() == "down");
  CHECK(f.events.back() == "up-outside");

  // A cancelled drag ends with touch-cancel.
  f.events.clear();
  // Lets the previous settle end before the next touch.
  Elapse(f.time, 0.3);
  const double x = f.track->thumbPosition().x;
  f.fingers.down(2, f.inWindow(x, 10));
  f.fingers.move(2, f.inWindow(x - 20, 10));
  f.fingers.move(2, f.inWindow(x - 25, 10));
  f.fingers.cancel(2);
  CHECK(f.events.back() == "cancel");
  CHECK_FALSE(f.track->isTracking());

  // Without continuous events only the settled value is announced.
  Elapse(f.time, 0.3);
  f.events.clear();
  // From now on, changes are held back until the release's settle ends.
  f.track->setContinuousUpdateEvents(false);
  // A drag left to x 20, value (20 − 6) / 100 = 0.14.
  f.fingers.drag(f.inWindow(f.track->thumbPosition().x, 10), f.inWindow(20, 10), 0.2, 10);
  CHECK(f.events == std::vector<std::string>{"down", "up-inside"});
  Elapse(f.time, 0.3);
  // The single changed event arrives only after the 0.3 s wait.
  CHECK(f.events == std::vector<std::string>{"down", "up-inside", "changed"});
}

TEST_CASE("With steps a drag moves the thumb from step to step, announcing each once") {
  Fixture f;
  f.track->setNumDiscreteValues(5);
  // A drag to x 120 that leaves finger 0 down, which the move and up that follow rely on. Each
  // step is announced once, as the thumb reaches it.
  f.fingers.drag(f.inWindow(6, 10), f.inWindow(120, 10), 0.5, 40, false);
  CHECK(f.changedValues == std::vector<double>{0.25, 0.5, 0.75, 1});
  // While still down, the finger slides back to x 45; the value falls to 0.25 and the thumb goes
  // straight to that step at 6 + 25 = 31.
  f.fingers.move(0, f.inWindow(45, 10));
  CHECK(f.track->value() == 0.25);
  CHECK(f.track->thumbPosition().x == doctest::Approx(31));
  // After the release and its settle, the value and the drawn thumb stay at 0.25 and 31, and 0.25
  // ends the list of changes once more.
  f.fingers.up(0);
  Elapse(f.time, 0.3);
  CHECK(f.track->value() == 0.25);
  CHECK(f.seenThumbX() == doctest::Approx(31));
  CHECK(f.changedValues == std::vector<double>{0.25, 0.5, 0.75, 1, 0.25});
}

TEST_CASE("A touch on the thumb shows unbounded ink in the group's ink colour") {
  Fixture f;
  // The ink view lives inside the thumb, not in the track.
  const auto& ink = f.track->inkTouchController()->defaultInkView();
  REQUIRE(ink);
  CHECK(ink->superview() == f.track->thumbView());
  CHECK(ink->inkStyle() == KRVx_WKCInkStyleUnbounded);
  CHECK(ink->inkColor() == KRVx_VNTColorGroup::orvaneBlueColors()->buttonInkColor());
  // The radius set on the track reaches the ink view.
  f.track->setThumbMaxRippleRadius(30);
  CHECK(ink->maxRippleRadius() == 30);
  CHECK(f.track->thumbMaxRippleRadius() == 30);

  // A press inside the thumb's square, just off the thumb itself, spreads ink.
  f.fingers.down(0, f.inWindow(20, 10));
  // x 20 is 14 points right of the thumb's centre: outside its radius of 6, but inside its
  // 48-point square, which grows 18 beyond the thumb.
  CHECK(ink->inkLayer()->foregroundRipple() != nullptr);
  f.fingers.up(0);
  // Lifting the finger clears the foreground ripple; the elapse that follows lets the rest run out
  // before the next press.
  CHECK(ink->inkLayer()->foregroundRipple() == nullptr);
  Elapse(f.time, 1);

  // With ink off, even a press at the thumb's centre spreads nothing.
  f.track->setShouldDisplayInk(false);
  f.fingers.down(0, f.inWindow(6, 10));
  CHECK(ink->inkLayer()->foregroundRipple() == nullptr);
  f.fingers.up(0);

  // A new colour group recolours the existing ink view.
  f.track->setColorGroup(KRVx_VNTColorGroup::orvaneRedColors());
  CHECK(ink->inkColor() == KRVx_VNTColorGroup::orvaneRedColors()->buttonInkColor());
}

TEST_CASE("A short track takes touches in a 48-point band, the thumb in a 48-point square") {
  Fixture f;
  // True when the hit lands on the track or on anything inside it, such as the thumb.
  auto hits = [&](double x, double y) {
    auto hit = f.window->hitTest(f.inWindow(x, y));
    return hit && (hit == f.track || hit->isDescendantOfView(f.track.get()));
  };
  // 20 points tall: 14 points beyond every edge.
  struct Case {
    double x, y;
    bool inside;
  };
  // The band runs from −14 to 34 in y and from −14 to 126 in x; the cases sit half a point either
  // side of each edge.
  const Case cases[] = {{56, -13.5, true},  {56, -14.5, false}, {56, 33.5, true},
                        {56, 34.5, false},  {-13.5, 10, true},  {-14.5, 10, false},
                        {125.5, 10, true},  {126.5, 10, false}};
  for (const Case& c : cases) {
    CAPTURE(c.x);
    CAPTURE(c.y);
    CHECK(hits(c.x, c.y) == c.inside);
  }

  // The thumb (radius 6) takes a 48 × 48 square about its centre.
  const auto& thumb = f.track->thumbView();
  // In thumb coordinates the 12-point thumb grows by 24 − 6 = 18, to −18 through 30 on each axis,
  // with the upper edge excluded.
  CHECK(thumb->pointInside({-17.5, 6}));
  CHECK_FALSE(thumb->pointInside({-18.5, 6}));
  CHECK(thumb->pointInside({29.5, 29.5}));
  CHECK_FALSE(thumb->pointInside({30.5, 6}));

  // While it moves it takes touches where it is seen, not where it is going.
  f.track->setValue(1, true);
  // After 0.125 s of the settle to 1, the drawn thumb is more than 40 points behind the model at
  // 106.
  Elapse(f.time, 0.125);
  const double seen = f.seenThumbX();
  const double model = f.track->thumbPosition().x;
  REQUIRE(model - seen > 40);
  // A point on the drawn thumb's centre, given relative to the model frame, is inside; the model's
  // own centre is not.
  CHECK(thumb->pointInside({6 - (model - seen), 6}));
  CHECK_FALSE(thumb->pointInside({6, 6}));
  // Once the 0.25 s settle is over, the two places agree again.
  Elapse(f.time, 0.2);
  CHECK(thumb->pointInside({6, 6}));
}

// Equal within 1e-9 in each channel, because blended colours come out of arithmetic; false when a
// holds no colour.
bool Same(const std::optional<platform::Color>& a, const platform::Color& b) {
  return a && std::fabs(a->red - b.red) < 1e-9 && std::fabs(a->green - b.green) < 1e-9 &&
         std::fabs(a->blue - b.blue) < 1e-9 && std::fabs(a->alpha - b.alpha) < 1e-9;
}

TEST_CASE("Thumb track colours: a filled part from the anchor, a blend, the disabled look") {
  Fixture f;
  const auto blue = KRVx_VNTColorGroup::orvaneBlueColors();
  const platform::Color grey{0.5, 0.5, 0.5, 1};
  const platform::Color light{0.9, 0.9, 0.9, 1};
  f.track->setTrackOffColor(light);
  f.track->setThumbOffColor(grey);
  // A new track starts with the blue group.
  CHECK(f.track->colorGroup() == blue);

  // A slider: thumb in the on colour, the track off, the filled part from the start.
  f.track->setValue(0.5);
  CHECK(f.track->thumbView()->backgroundColor() == blue->regularColor());
  CHECK(f.track->thumbView()->layer()->borderColor() == blue->regularColor());
  CHECK(f.track->trackView()->backgroundColor() == light);
  CHECK(f.track->onLayer()->backgroundColor() == blue->regularColor());
  // The filled part spans from the track's left end to the thumb's centre at 56 and is 2 points
  // tall.
  CHECK(f.track->onLayer()->frame() == platform::Rect(0, 0, 56, 2));
  // The 2-point track is centred in the 20-point height, at y = 20 / 2 − 1 = 9.
  CHECK(f.track->trackView()->frame() == platform::Rect(0, 9, 112, 2));

  // A switch: off and on blended by position, the track at half alpha, no filled part.
  f.track->setInterpolateOnOffColors(true);
  // In switch mode the track's on colour is the group's colour at half alpha.
  CHECK(f.track->trackOnColor().alpha == 0.5);
  f.track->setValue(0);
  CHECK(f.track->thumbView()->backgroundColor() == grey);
  CHECK(f.track->trackView()->backgroundColor() == light);
  // At value 0 the filled part is fully clear.
  CHECK(f.track->onLayer()->backgroundColor()->alpha == 0);
  f.track->setValue(1);
  // At value 1 the blend is entirely the on colour, compared with tolerance.
  CHECK(Same(f.track->thumbView()->backgroundColor(), blue->regularColor()));
  CHECK(Same(f.track->thumbView()->layer()->borderColor(), blue->regularColor()));
  platform::Color half = blue->regularColor();
  half.alpha = 0.5;
  CHECK(Same(f.track->trackView()->backgroundColor(), half));

  // Disabled: the disabled colours, the border only while the thumb is at the start.
  const platform::Color dim{0.7, 0.7, 0.7, 1};
  f.track->setThumbDisabledColor(dim);
  f.track->setTrackDisabledColor(light);
  f.track->setEnabled(false);
  // Disabled at value 1, the thumb takes the disabled colour and its border is clear.
  CHECK(f.track->thumbView()->backgroundColor() == dim);
  CHECK(f.track->thumbView()->layer()->borderColor()->alpha == 0);
  f.track->setValue(0);
  // At the start, the border shows in the disabled colour.
  CHECK(f.track->thumbView()->layer()->borderColor() == dim);
  CHECK(f.track->trackView()->backgroundColor() == light);
  CHECK(f.track->onLayer()->backgroundColor()->alpha == 0);

  // Another group gives other on colours once enabled again.
  f.track->setColorGroup(KRVx_VNTColorGroup::orvaneRedColors());
  f.track->setEnabled(true);
  f.track->setValue(1);
  CHECK(Same(f.track->thumbView()->backgroundColor(),
             KRVx_VNTColorGroup::orvaneRedColors()->regularColor()));
}

TEST_CASE("A disabled track with gaps is cut around the thumb by the track height") {
  Fixture f;
  f.track->setValue(0.5);
  f.track->setTrackEndsAreRounded(true);
  f.track->setDisabledTrackHasThumbGaps(true);
  // Rounding is applied on the next layout, so a layout is forced here.
  f.track->setNeedsLayout();
  f.window->layoutIfNeeded();
  CHECK_FALSE(f.track->trackMaskShape().gap.has_value());
  // The corner radius is half the 2-point track height.
  CHECK(f.track->trackMaskShape().cornerRadius == 1);

  // Disabled with gaps, the mask gets a cut around the thumb.
  f.track->setEnabled(false);
  f.window->layoutIfNeeded();
  const auto gap = f.track->trackMaskShape().gap;
  REQUIRE(gap.has_value());
  // Thumb from 50 to 62: cut from 48 to 64.
  CHECK(gap->minX() == 48);
  CHECK(gap->maxX() == 64);
  // The mask covers the whole track view.
  CHECK(f.track->trackMaskLayer()->frame() == platform::Rect(0, 0, 112, 2));
  CHECK_FALSE(f.track->trackMaskLayer()->path().isEmpty());

  f.track->setEnabled(true);
  f.window->layoutIfNeeded();
  CHECK_FALSE(f.track->trackMaskShape().gap.has_value());
}

}  // namespace thumb_track_cases

namespace thumb_track_pixel_cases {

// The alpha of row y of the track as drawn, one pixel a point.
std::vector<int> TrackRowAlpha(const KRVx_VNTThumbTrack& track, int y) {
  platform::LayerRenderer renderer;
  auto image = renderer.renderImage(*track.trackView()->layer(), 1.0);
  std::vector<int> alpha;
  // The low byte of each pixel is taken as its alpha.
  for (int x = 0; x < image->pixelWidth(); ++x) alpha.push_back(image->rgbaAt(x, y) & 0xFF);
  return alpha;
}

TEST_CASE("The drawn track: cut around a disabled thumb, rounded at its ends") {
  // A track with no window, so layout is run on it directly.
  auto track = KRVx_VNTThumbTrack::initWithFrame({0, 0, 112, 20});
  track->setTrackDisabledColor(platform::Color{0, 0, 0, 1});
  track->setThumbDisabledColor(platform::Color{0.5, 0.5, 0.5, 1});
  track->setTrackOffColor(platform::Color{0, 0, 0, 1});
  track->setValue(0.5);
  // Height 4 widens the cut to 4 points either side of the thumb, 46 to 66, and gives rows 0 to 3
  // to sample.
  track->setTrackHeight(4);
  track->setDisabledTrackHasThumbGaps(true);
  track->setEnabled(false);
  track->layoutIfNeeded();

  // The thumb spans 50 to 62: the track is cut from 46 to 66 (a track height either side).
  const auto row = TrackRowAlpha(*track, 2);
  REQUIRE(row.size() == 112);
  // Outside the cut the black track has full alpha; 66 is the first pixel past the cut.
  for (int x : {1, 20, 45, 66, 80, 110}) {
    CAPTURE(x);
    CHECK(row[x] == 255);
  }
  // Inside 46 to 65 the track is cut away.
  for (int x : {46, 50, 56, 61, 65}) {
    CAPTURE(x);
    CHECK(row[x] == 0);
  }
  // The thumb, added before the track, is drawn above it.
  platform::LayerRenderer renderer;
  auto whole = renderer.renderImage(*track->layer(), 1.0);
  // The thumb's centre at (56, 10): opaque, with its high byte within 1 of 128 from the 0.5 grey.
  const uint32_t centre = whole->rgbaAt(56, 10);
  CHECK((centre & 0xFF) == 255);
  CHECK(std::abs(static_cast<int>(centre >> 24) - 128) <= 1);

  // Enabled again: whole, its square ends reaching the bounds; rounded, the corners clear.
  track->setEnabled(true);
  track->layoutIfNeeded();
  CHECK(TrackRowAlpha(*track, 2)[56] == 255);
  // With square ends the top-left pixel is filled.
  CHECK(TrackRowAlpha(*track, 0)[0] == 255);
  track->setTrackEndsAreRounded(true);
  track->setNeedsLayout();
  track->layoutIfNeeded();
  // Rounded with radius 2, the outer corner pixels fall below half alpha, while the inside stays
  // full.
  CHECK(TrackRowAlpha(*track, 0)[0] < 128);
  CHECK(TrackRowAlpha(*track, 2)[2] == 255);
  CHECK(TrackRowAlpha(*track, 0)[111] < 128);
}

}  // namespace thumb_track_pixel_cases
