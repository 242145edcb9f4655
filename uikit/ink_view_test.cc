/*
 * Tests the ink view on its own: the set-up that initWithFrame applies, how the ink style maps to
 * layer masking and bounding, the forwarding setters, and the colour and colour-group
 * initialisers. The press case runs once for a bounded view and once for an unbounded view,
 * rendering presentation layers to see whether ink reaches past the view.
 */
#include "uikit/ink_view.h"

#include <doctest/doctest.h>

#include <string>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/image.h"
#include "uikit/elapse_test_support.h"

namespace ink_view_cases {

using krv_testing::Elapse;
using platform::Rect;

TEST_CASE("An ink view: a clear, untouchable view backed by an ink layer") {
  auto view = KRVx_WKCInkView::initWithFrame(Rect(0, 0, 100, 40));
  REQUIRE(view->inkLayer());
  CHECK(view->inkLayer() == view->layer());
  CHECK_FALSE(view->isUserInteractionEnabled());
  CHECK(view->backgroundColor() == platform::Color{0, 0, 0, 0});
  CHECK(view->autoresizingMask() ==
        (platform::kViewAutoresizingFlexibleWidth | platform::kViewAutoresizingFlexibleHeight));
  CHECK(view->inkStyle() == KRVx_WKCInkStyleBounded);
  // The float 0.06f is widened to double so the comparison matches the stored default colour
  // exactly.
  CHECK(view->inkColor() == platform::Color{0, 0, 0, double(0.06f)});
  CHECK(KRVx_WKCInkView::defaultInkColor() == platform::Color{0, 0, 0, double(0.06f)});
  CHECK(view->inkLayer()->masksToBounds());
  CHECK(view->clipsRippleToBounds());
  // The view's frame lays the ink circle out.
  CHECK(view->inkLayer()->compositeRipple()->frame().size.width == doctest::Approx(107.703296));

  SUBCASE("styles") {
    view->setInkStyle(KRVx_WKCInkStyleUnbounded);
    CHECK_FALSE(view->inkLayer()->masksToBounds());
    CHECK_FALSE(view->inkLayer()->isBounded());
    CHECK_FALSE(view->clipsRippleToBounds());
    // Another value is only stored.
    view->setInkStyle(static_cast<KRVx_WKCInkStyle>(7));
    CHECK(view->inkStyle() == 7);
    CHECK_FALSE(view->inkLayer()->masksToBounds());
    // Turning clipping on maps to the bounded style and sets both layer flags again.
    view->setClipsRippleToBounds(true);
    CHECK(view->inkStyle() == KRVx_WKCInkStyleBounded);
    CHECK(view->inkLayer()->masksToBounds());
    CHECK(view->inkLayer()->isBounded());
  }

  SUBCASE("colours, forwarded settings and the unused background fill") {
    view->setInkColor(std::nullopt);
    CHECK(view->inkColor() == KRVx_WKCInkView::defaultInkColor());
    view->setMaxRippleRadius(12);
    CHECK(view->inkLayer()->maxRippleRadius() == 12);
    view->setUsesCustomInkCenter(true);
    view->setCustomInkCenter({3, 4});
    CHECK(view->inkLayer()->useCustomInkCenter());
    CHECK(view->inkLayer()->customInkCenter() == platform::Point{3, 4});

    const auto blue = KRVx_VNTColorGroup::orvaneBlueColors();
    view->setBackgroundColorGroup(blue);
    CHECK(view->inkColor() == blue->buttonInkColor());
    CHECK(KRVx_WKCInkView::initWithFrame(Rect(0, 0, 10, 10), blue)->inkColor() ==
          blue->buttonInkColor());
    const platform::Color red{1, 0, 0, 0.5};
    CHECK(KRVx_WKCInkView::initWithFrame(Rect(0, 0, 10, 10), red)->inkColor() == red);
    // An empty optional keeps the default colour.
    CHECK(KRVx_WKCInkView::initWithFrame(Rect(0, 0, 10, 10), std::optional<platform::Color>())
              ->inkColor() == KRVx_WKCInkView::defaultInkColor());

    platform::ScopedLogCapture log;
    view->setFillsBackgroundOnSpread(true);
    CHECK_FALSE(view->fillsBackgroundOnSpread());
    CHECK(log.contains("setFillsBackgroundOnSpread is not used in WKCInkView"));
  }
}

TEST_CASE("Ink view presses: bounded ink stays inside the view, unbounded spreads past it") {
  platform::ManualTimeScope time(1'700'000'000.0, 50.0);
  struct Case {
    KRVx_WKCInkStyle style;
    bool inkAboveView;
  };
  for (const Case& c :
       {Case{KRVx_WKCInkStyleBounded, false}, Case{KRVx_WKCInkStyleUnbounded, true}}) {
    CAPTURE(c.style);
    auto host = platform::View::create(Rect(0, 0, 200, 200));
    // An opaque red ink makes the view's pixels easy to sample.
    auto view = KRVx_WKCInkView::initWithFrame(Rect(50, 80, 100, 40), platform::Color{1, 0, 0, 1});
    view->setInkStyle(c.style);
    host->addSubview(view);
    std::string runs;
    // (50, 20) is the middle of the 100 × 40 view.
    view->spreadFromPoint({50, 20}, [&runs] { runs += 'S'; });
    Elapse(time, 0.7);
    platform::LayerRenderer renderer;
    renderer.setDrawsPresentation(true);
    // Drawing presentation values captures the spread as it stands after 0.7 s.
    auto image = renderer.renderImage(*host->layer());
    REQUIRE(image);
    // Window (100, 100) is the view's origin (50, 80) plus its local middle (50, 20).
    CHECK(image->rgbaAt(100, 100) == 0xFF0000FF);  // the view's middle
    // 10 points above the view, inside the ink circle (radius 53.85 about the view's centre).
    CHECK(((image->rgbaAt(100, 70) & 0xFF) != 0) == c.inkAboveView);

    view->evaporateWithCompletion([&runs] { runs += 'E'; });
    Elapse(time, 1);
    // The spread's completion runs before the evaporation's.
    CHECK(runs == "SE");
    image = renderer.renderImage(*host->layer());
    CHECK((image->rgbaAt(100, 100) & 0xFF) == 0);

    // The touch-ended point is not used; the evaporate-to-point form runs the evaporate block.
    runs.clear();
    view->startTouchBeganAnimationAtPoint({10, 10}, nullptr);
    view->evaporateToPoint({0, 0}, [&runs] { runs += 'P'; });
    Elapse(time, 1);
    CHECK(runs == "P");
    CHECK(view->inkLayer()->evaporateToPointCompletionBlock() == nullptr);

    // The kit's reset cancels with animation.
    view->spreadFromPoint({10, 10}, nullptr);
    auto foreground = view->inkLayer()->foregroundRipple();
    // reset cancels with animation, so the exited ripple still carries animation keys.
    view->reset();
    CHECK(foreground->rippleState() == KRVx_WKCInkLayerRippleStateExited);
    CHECK_FALSE(foreground->animationKeys().empty());
  }
}

}  // namespace ink_view_cases
