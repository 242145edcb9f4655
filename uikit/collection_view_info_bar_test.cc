/*
 * Tests the info bar inside a window with a manually advanced clock. A fixture builds a 320×48 bar
 * of a given kind and style at a given y and records each delegate call as a string. Each case
 * advances time and drains the main run loop, which drives both the slide animations and the
 * auto-dismiss timer. The cases cover slide direction, taps, shadows set through style, switch or
 * layout, where the rendered shadow falls, a show that overtakes a dismissal, and self-dismissal
 * with and without animation.
 */
#include "uikit/collection_view_info_bar.h"

#include <doctest/doctest.h>

#include "platform/animation/layer.h"
#include "platform/animation/layer_renderer.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/image.h"
#include "platform/graphics/shape_path.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "uikit/collection_view_flow_layout.h"

namespace {

using platform::Rect;

class InfoBarListener : public VNTCollectionViewInfoBarDelegate {
 public:
  void updateControllerWithInfoBar(KRVx_VNTCollectionViewInfoBar&) override {}
  void didPerformTapWithInfoBar(KRVx_VNTCollectionViewInfoBar&) override { events.push_back("tap"); }
  void willShow(KRVx_VNTCollectionViewInfoBar& bar, bool, bool autoDismiss) override {
    record("will-show", bar, autoDismiss);
  }
  void didShow(KRVx_VNTCollectionViewInfoBar& bar, bool, bool autoDismiss) override {
    record("did-show", bar, autoDismiss);
  }
  void willDismiss(KRVx_VNTCollectionViewInfoBar& bar, bool, bool autoDismiss) override {
    record("will-dismiss", bar, autoDismiss);
  }
  void didDismiss(KRVx_VNTCollectionViewInfoBar& bar, bool, bool autoDismiss) override {
    record("did-dismiss", bar, autoDismiss);
  }
  void record(const std::string& name, KRVx_VNTCollectionViewInfoBar& bar, bool autoDismiss) {
    // For example "did-dismiss YES hidden": the event name, the auto-dismiss flag, then "hidden"
    // if the background view was hidden at the moment of the call.
    events.push_back(name + (autoDismiss ? " YES" : " NO") + (bar.isVisible() ? "" : " hidden"));
  }
  std::vector<std::string> events;
};

struct InfoBarFixture {
  // The kind is set before the style, and the delegate is set last, so the setup itself reports no
  // events.
  InfoBarFixture(const char* kind, uint64_t style, double y) : listener(std::make_shared<InfoBarListener>()) {
    window = platform::Window::create(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    bar = KRVx_VNTCollectionViewInfoBar::create(Rect(0, y, 320, 48));
    bar->setKind(kind);
    bar->setStyle(style);
    bar->setMessage("Two items selected");
    bar->setDelegate(listener);
    window->addSubview(bar);
  }
  // Advances the manual clock, then runs the main run loop until idle, so animation frames and
  // dispatched blocks that are due by then have run.
  void elapse(double seconds) {
    time.advanceSeconds(seconds);
    platform::RunLoop::main()->runUntilIdle();
  }
  // Reads the presentation layer's vertical translation, which is the in-flight position; the
  // view's own transform already holds the target.
  double slide() const { return bar->backgroundView()->layer()->presentationLayer()->transform().ty; }

  platform::ManualTimeScope time;
  std::shared_ptr<InfoBarListener> listener;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<KRVx_VNTCollectionViewInfoBar> bar;
};

TEST_CASE("A footer action bar slides up, takes taps once shown and stays") {
  // At y 432 the 48-high bar fills the bottom of the 480-high window, so the tap point (160, 456)
  // is its centre.
  InfoBarFixture f(KRVx_kVNTCollectionInfoBarKindFooter, 0, 432);
  platform::TouchInjector touches(f.window);
  CHECK(f.bar->backgroundView()->transform() == platform::AffineTransform::translation(0, 48));
  CHECK_FALSE(f.bar->isVisible());
  CHECK(f.bar->allowsTap());
  CHECK(f.bar->textAlignment() == platform::TextAlignment::kCenter);
  CHECK(f.bar->isAccessibilityElement());
  touches.tap({160, 456});
  CHECK(f.listener->events.empty());  // hidden bars take no touches

  f.bar->showAnimated(true);
  CHECK(f.bar->isVisible());
  // 0.15 s into the 0.3 s ease-out slide, the offset lies strictly between 0 and 48.
  f.elapse(0.15);
  CHECK(f.slide() > 1);
  CHECK(f.slide() < 47);
  // 0.35 s in total, past the 0.3 s slide, so the completion has run and the bar now takes taps.
  f.elapse(0.2);
  CHECK(f.slide() == 0);
  CHECK(f.listener->events == std::vector<std::string>{"will-show NO", "did-show NO"});
  touches.tap({160, 456});
  // An action bar's auto-dismiss duration is 0, so it is still shown 5 s later.
  f.elapse(5);
  CHECK(f.bar->isVisible());
  CHECK(f.listener->events.back() == "tap");

}

// The shadow a bar's background view casts: black at 0.4, one point down, along its bounds.
void CheckCastsShadow(const KRVx_VNTCollectionViewInfoBar& bar) {
  const platform::Layer& layer = *bar.backgroundView()->layer();
  CHECK(layer.shadowOpacity() == doctest::Approx(0.4));
  CHECK(layer.shadowOffset() == platform::Size{0, 1});
  CHECK(layer.shadowColor() == platform::Color{0, 0, 0, 1});
  CHECK(layer.shadowPath() == platform::ShapePath::rect(bar.backgroundView()->bounds()));
}

TEST_CASE("An action bar's background view casts its shadow however it was asked for") {
  struct Case {
    const char* name;
    void (*ask)(InfoBarFixture&);
  };
  const Case cases[] = {
      {"style 0", [](InfoBarFixture&) {}},
      {"the switch on a notice bar", [](InfoBarFixture& f) {
         f.bar->setShouldApplyBackgroundViewShadow(true);
       }},
      {"the switch after a show", [](InfoBarFixture& f) {
         f.bar->showAnimated(false);
         f.elapse(0.1);
         f.bar->setShouldApplyBackgroundViewShadow(true);
       }},
      {"the switch, then layout", [](InfoBarFixture& f) {
         f.bar->setShouldApplyBackgroundViewShadow(true);
         f.bar->layoutSubviews();
       }},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    CAPTURE(name);
    const bool action = name == "style 0";
    // Only the style-0 case starts as an action bar; the other cases start as notice bars, which
    // cast no shadow until switched on.
    InfoBarFixture f(KRVx_kVNTCollectionInfoBarKindFooter, action ? 0 : 1, 100);
    if (!action) CHECK(f.bar->backgroundView()->layer()->shadowOpacity() == 0);
    c.ask(f);
    CHECK(f.bar->shouldApplyBackgroundViewShadow());
    CheckCastsShadow(*f.bar);

    // A resize moves the path with the bounds at the next layout (the background view takes the
    // bar's width only).
    f.bar->setFrame(Rect(0, 100, 400, 60));
    f.bar->layoutIfNeeded();
    CHECK(f.bar->backgroundView()->bounds().size == platform::Size{400, 48});
    CheckCastsShadow(*f.bar);

    // NO keeps the shadow already cast.
    f.bar->setShouldApplyBackgroundViewShadow(false);
    CHECK(f.bar->backgroundView()->layer()->shadowOpacity() == doctest::Approx(0.4));
  }
}

TEST_CASE("A shown action bar's shadow falls below it, not above, and no darker than 0.4") {
  InfoBarFixture f(KRVx_kVNTCollectionInfoBarKindFooter, 0, 100);
  f.bar->showAnimated(false);
  f.elapse(0.1);
  const double scale = 2;
  // Rendering at scale 2 doubles each point coordinate into pixels, as the alpha lambda does.
  auto picture = platform::LayerRenderer().renderImage(*f.window->layer(), scale);
  REQUIRE(picture);
  const auto alpha = [&](double y) {
    // The lowest byte of the RGBA pixel is read as alpha and scaled to 0..1.
    return (picture->rgbaAt(static_cast<int>(160 * scale), static_cast<int>(y * scale)) & 0xFF) /
           255.0;
  };
  // y 149 is one point below the background view's bottom edge (bar at 100, 48 high), inside the
  // one-point-down shadow; y 98 is two points above the top edge.
  CHECK(alpha(100 + 48 + 1) > 0.05);
  // At most the 0.4 shadow opacity plus one 8-bit rounding step.
  CHECK(alpha(100 + 48 + 1) <= 0.4 + 1 / 255.0);
  CHECK(alpha(100 + 48 + 1) > alpha(100 - 2));
}

TEST_CASE("A show begun while the bar slides away ends shown, and the dismissal is never reported") {
  InfoBarFixture f(KRVx_kVNTCollectionInfoBarKindFooter, 0, 432);
  platform::TouchInjector touches(f.window);
  f.bar->showAnimated(true);
  // 0.35 s: the first show has completed.
  f.elapse(0.35);
  f.bar->dismissAnimated(true);
  // The dismissal is 0.1 s into its 0.3 s slide when the next show starts.
  f.elapse(0.1);
  // This show increments slides_, so the dismissal's completion returns early: no hiding and no
  // did-dismiss.
  f.bar->showAnimated(true);
  f.elapse(0.5);
  CHECK(f.bar->isVisible());
  CHECK(f.slide() == 0);
  CHECK(f.listener->events == std::vector<std::string>{"will-show NO", "did-show NO",
                                                        "will-dismiss NO", "will-show NO",
                                                        "did-show NO"});
  touches.tap({160, 456});
  CHECK(f.listener->events.back() == "tap");
}

TEST_CASE("A header notice bar slides down, ignores taps and leaves a second after its show") {
  // A header bar at y 0 waits at -48 and slides down into place.
  InfoBarFixture f(KRVx_kVNTCollectionInfoBarKindHeader, 1, 0);
  platform::TouchInjector touches(f.window);
  CHECK(f.bar->backgroundView()->transform() == platform::AffineTransform::translation(0, -48));
  CHECK(f.bar->backgroundView()->alpha() == doctest::Approx(0.9));
  CHECK(f.bar->backgroundView()->layer()->shadowOpacity() == 0);
  f.bar->showAnimated(true);
  f.elapse(0.15);
  CHECK(f.slide() < -1);
  CHECK(f.slide() > -47);
  f.elapse(0.2);
  // The notice bar takes no touches, so no tap appears among the events below.
  touches.tap({160, 24});  // 0.05 s
  f.elapse(0.8);  // 0.85 s after the show ended: still there
  CHECK(f.bar->isVisible());
  CHECK(f.slide() == 0);
  f.elapse(0.2);  // the dismissal starts 1 s after the show ended
  f.elapse(0.15);
  CHECK(f.bar->isVisible());
  CHECK(f.slide() < -1);
  CHECK(f.slide() > -47);
  // 0.45 s after the dismissal started, past its 0.3 s slide, so the bar is hidden.
  f.elapse(0.3);
  CHECK_FALSE(f.bar->isVisible());
  // Only did-dismiss says hidden, because the completion hides the bar before reporting.
  CHECK(f.listener->events == std::vector<std::string>{"will-show YES", "did-show YES",
                                                       "will-dismiss YES", "did-dismiss YES hidden"});
}

TEST_CASE("Showing and dismissing without animation still complete; a pending dismissal keeps the bar") {
  InfoBarFixture f(KRVx_kVNTCollectionInfoBarKindHeader, 1, 0);
  f.bar->showAnimated(false);
  // Even a zero-length show completes only through the run loop, so didShow arrives here.
  f.elapse(0);
  CHECK(f.listener->events == std::vector<std::string>{"will-show YES", "did-show YES"});
  // One second after the show's completion, the timer calls dismissAnimated(false).
  f.elapse(1.0);
  f.elapse(0.02);  // the zero-length dismissal ends on the next frame
  CHECK(f.listener->events.back() == "did-dismiss YES hidden");

  // A pending self-dismissal keeps a bar that nothing else holds alive until it has run.
  auto loose = KRVx_VNTCollectionViewInfoBar::create(Rect(0, 0, 320, 48));
  loose->setKind(KRVx_kVNTCollectionInfoBarKindHeader);
  loose->setStyle(1);
  loose->setDelegate(f.listener);
  std::weak_ptr<KRVx_VNTCollectionViewInfoBar> weak = loose;
  // Scheduled without any show, so the bar is still hidden when the dismissal starts; that is why
  // willDismiss reports hidden.
  loose->autoDismissIfNecessaryWithAnimation(false);
  loose.reset();
  // The queued block is now the bar's only owner.
  CHECK_FALSE(weak.expired());
  f.elapse(1.0);
  CHECK(f.listener->events.back() == "will-dismiss YES hidden");
  // Once the block has run the bar is released, so the slide's weak completion finds nothing and
  // no did-dismiss follows.
  CHECK(weak.expired());
}

}  // namespace
