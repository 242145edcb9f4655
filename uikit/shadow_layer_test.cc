/*
 * Tests the shadow metrics formulas and the elevation table, then KRVx_WKCShadowLayer. The layer
 * tests cover the sublayer order, the geometry of the mask ring and a render checking that shadow
 * appears only outside the shape. They also cover how paths follow size changes and shadowPath,
 * switching the mask on and off, and forwarding of colour and rasterization. The last test uses a
 * manual clock to sample the presented shadow values partway through an elevation move and while
 * it reverses.
 */
#include "uikit/shadow_layer.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>

#include "platform/animation/layer_renderer.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/image.h"
#include "uikit/shadow_elevation.h"
#include "uikit/shadow_metrics.h"

namespace shadow_layer_cases {

using platform::Rect;

// The tolerance fits the four-decimal expected values in the tables below.
bool Near4(double actual, double expected) { return std::fabs(actual - expected) < 5e-5; }

TEST_CASE("shadow metrics of an elevation follow the kit's formulas") {
  struct Row {
    double elevation, top, bottom, y;
  };
  // Each row holds an elevation and its expected top radius, bottom radius and bottom offset
  // height, rounded to four places. For example, elevation 2 gives 0.889544*2 - 0.003701, which is
  // about 1.7754.
  const Row rows[] = {{1, 0.8858, 0.6653, 1.1918},  {2, 1.7754, 1.3322, 2.4230},
                      {6, 5.3336, 3.9999, 7.3477},  {8, 7.1127, 5.3337, 9.8101},
                      {12, 10.6708, 8.0014, 14.7348}, {24, 21.3454, 16.0044, 29.5090}};
  for (const Row& row : rows) {
    CAPTURE(row.elevation);
    const auto m = KRVx_WKCShadowMetrics::metricsWithElevation(row.elevation);
    CHECK(Near4(m->topShadowRadius(), row.top));
    CHECK(Near4(m->bottomShadowRadius(), row.bottom));
    CHECK(Near4(m->bottomShadowOffset().height, row.y));
    CHECK(m->topShadowOffset() == platform::Size{0, 0});
    CHECK(m->bottomShadowOffset().width == 0);
    CHECK(m->topShadowOpacity() == 0.08f);
    CHECK(m->bottomShadowOpacity() == 0.26f);
    CHECK(m->topShadowRadius() == KRVx_WKCShadowMetrics::ambientShadowBlur(row.elevation));
  }
  // Single-precision coefficients, widened: not the decimal ones.
  CHECK(KRVx_WKCShadowMetrics::keyShadowYOff(1) == double(1.23118f) - double(0.03933f));
  // Compares pointers: each positive elevation produces a new object, even for equal values.
  CHECK(KRVx_WKCShadowMetrics::metricsWithElevation(2) !=
        KRVx_WKCShadowMetrics::metricsWithElevation(2));

  const auto none = KRVx_WKCShadowMetrics::metricsWithElevation(0);
  // Any elevation of zero or less returns the same shared object, so a negative elevation compares
  // equal to zero.
  CHECK(none == KRVx_WKCShadowMetrics::metricsWithElevation(-3));
  CHECK(none->topShadowRadius() == 0);
  CHECK(none->bottomShadowRadius() == 0);
  CHECK(none->topShadowOpacity() == 0);
  CHECK(none->bottomShadowOpacity() == 0);
  CHECK(none->bottomShadowOffset() == platform::Size{0, 0});

  const double elevations[] = {
      KRVx_WKCShadowElevationNone,           KRVx_WKCShadowElevationSwitch,
      KRVx_WKCShadowElevationCardResting,    KRVx_WKCShadowElevationQuickEntryResting,
      KRVx_WKCShadowElevationRaisedButtonResting, KRVx_WKCShadowElevationSearchBarResting,
      KRVx_WKCShadowElevationQuickEntry,     KRVx_WKCShadowElevationRefresh,
      KRVx_WKCShadowElevationSearchBarScrolled, KRVx_WKCShadowElevationAppBar,
      KRVx_WKCShadowElevationFABResting,     KRVx_WKCShadowElevationSnackbar,
      KRVx_WKCShadowElevationCardPickedUp,   KRVx_WKCShadowElevationMenu,
      KRVx_WKCShadowElevationRaisedButtonPressed, KRVx_WKCShadowElevationSubMenu,
      KRVx_WKCShadowElevationFABPressed,     KRVx_WKCShadowElevationModalBottomSheet,
      KRVx_WKCShadowElevationNavDrawer,      KRVx_WKCShadowElevationRightDrawer,
      KRVx_WKCShadowElevationDialog,         KRVx_WKCShadowElevationPicker};
  const double expected[] = {0, 1, 2, 2, 2, 2, 3, 3, 3, 4, 6, 6, 8, 8, 8, 9, 12, 16, 16, 16, 24, 24};
  // Keeps the elevation constants fixed at their values, in table order.
  for (size_t i = 0; i < std::size(expected); ++i) CHECK(elevations[i] == expected[i]);
}

// A round 56-point surface, as the floating button is, laid out.
std::shared_ptr<KRVx_WKCShadowLayer> RoundSurface() {
  // create() rather than the constructor, so both shadow sublayers exist. A corner radius of half
  // the side makes the shape a circle.
  auto layer = KRVx_WKCShadowLayer::create();
  layer->setBounds(Rect(0, 0, 56, 56));
  layer->setCornerRadius(28);
  layer->layoutIfNeeded();
  return layer;
}

TEST_CASE("a shadow layer masks its shadows to a ring outside its shape") {
  auto layer = RoundSurface();
  REQUIRE(layer->sublayers().size() == 2);
  CHECK(layer->sublayers()[0] == layer->bottomShadow());
  CHECK(layer->sublayers()[1] == layer->topShadow());
  const auto spread = KRVx_WKCShadowLayer::shadowSpreadForElevation(24);
  CHECK(Near4(spread.width, 21.3454));
  // This is radius 21.3454 plus the key offset 29.5090. It compares within the four-place
  // tolerance of the rounded inputs.
  CHECK(Near4(spread.height, 50.8543));

  for (const auto& shadow : {layer->bottomShadow(), layer->topShadow()}) {
    CHECK(shadow->frame() == Rect(0, 0, 56, 56));
    auto mask = std::dynamic_pointer_cast<platform::ShapeLayer>(shadow->mask());
    REQUIRE(mask);
    const Rect b = mask->bounds();
    CHECK(Near4(b.minX(), -42.6907));
    CHECK(Near4(b.minY(), -101.7087));
    CHECK(Near4(b.size.width, 141.3814));
    CHECK(Near4(b.size.height, 259.4174));
    // The mask's frame starts where its bounds do, so the path needs no translation into the
    // shadow's space.
    CHECK(mask->frame().minX() == doctest::Approx(b.minX()));  // mask space is the shadow's
    CHECK(mask->fillRule() == platform::FillRule::EvenOdd);
    CHECK(mask->path().boundingBox() == b);
    REQUIRE(shadow->shadowPath());
    CHECK(*shadow->shadowPath() == platform::ShapePath::roundedRect(Rect(0, 0, 56, 56), 28));
  }

  // Drawn at elevation 6 inside a transparent stage: shadow all round the circle, most of it
  // below, none inside it (the surface itself draws nothing).
  layer->setElevation(KRVx_WKCShadowElevationFABResting);
  auto stage = platform::Layer::create();
  stage->setBounds(Rect(0, 0, 120, 140));
  // Positioned at (60,60), the 56-point circle spans 32 to 88 on both axes of the 120x140 stage.
  layer->setPosition({60, 60});
  stage->addSublayer(layer);
  for (double scale : {1.0, 2.0}) {
    CAPTURE(scale);
    auto image = platform::LayerRenderer().renderImage(*stage, scale);
    REQUIRE(image);
    auto alpha = [&](double x, double y) {
      // Reads the low byte of the pixel as alpha. It multiplies by scale so both render scales
      // sample the same point positions.
      return (image->rgbaAt(int(x * scale), int(y * scale)) & 0xFF) / 255.0;
    };
    // Inside: the circle's middle and points just inside its edge.
    for (double angle = 0; angle < 2 * M_PI; angle += M_PI / 8) {
      CAPTURE(angle);
      // Radius 25 lies inside the 28-point circle, where the mask's hole hides the shadow. Radius
      // 31 lies just outside, where some shadow must show.
      CHECK(alpha(60 + 25 * std::cos(angle), 60 + 25 * std::sin(angle)) == 0);
      CHECK(alpha(60 + 31 * std::cos(angle), 60 + 31 * std::sin(angle)) > 0.01);
    }
    CHECK(alpha(60, 60) == 0);
    // Points 31 below and 31 above the centre. The key shadow's downward offset makes the lower
    // one darker.
    CHECK(alpha(60, 91) > alpha(60, 29));  // the key shadow falls below
    // The stage corner lies beyond the reach of the elevation-6 shadows.
    CHECK(alpha(2, 2) == 0);
  }
}

TEST_CASE("a shadow layer's paths follow its size and shadow path, and its mask can go") {
  auto layer = RoundSurface();
  SUBCASE("an origin change keeps the paths, a size change rebuilds them at the next layout") {
    layer->setBounds(Rect(10, 10, 56, 56));
    CHECK(layer->topShadow()->shadowPath());
    CHECK(layer->bottomShadow()->shadowPath());
    layer->setBounds(Rect(10, 10, 80, 40));
    CHECK_FALSE(layer->topShadow()->shadowPath());
    CHECK_FALSE(layer->bottomShadow()->shadowPath());
    CHECK(layer->needsLayout());
    // Flushing runs the pending layout, which refills the shadows' paths for the new 80x40 size.
    platform::Transaction::flush();
    CHECK(*layer->topShadow()->shadowPath() ==
          platform::ShapePath::roundedRect(Rect(10, 10, 80, 40), 28));
    CHECK(layer->bottomShadow()->frame() == Rect(10, 10, 80, 40));
  }
  SUBCASE("a size change inside an animation of the bounds' size drops them too") {
    // Goes straight through setValue with the "bounds.size" key, to exercise the prefix match
    // rather than the exact bounds key.
    layer->setValue("bounds.size", platform::Value(platform::Value::Array{
                                       platform::Value(30.0), platform::Value(30.0)}));
    CHECK_FALSE(layer->topShadow()->shadowPath());
  }
  SUBCASE("the layer's shadow path goes to both shadows and their masks") {
    const auto square = platform::ShapePath::rect(Rect(0, 0, 56, 56));
    layer->setShadowPath(square);
    for (const auto& shadow : {layer->bottomShadow(), layer->topShadow()}) {
      CHECK(*shadow->shadowPath() == square);
      auto mask = std::dynamic_pointer_cast<platform::ShapeLayer>(shadow->mask());
      REQUIRE(mask);
      const auto& segments = mask->path().segments();
      // The mask path is the outer rectangle followed by the square. Both are rectangles, so there
      // are twice the square's segments, and it ends on the square's last segment.
      REQUIRE(segments.size() == 2 * square.segments().size());
      CHECK(segments.back() == square.segments().back());
    }
    // A size change now gives them the layer's own path back.
    layer->setBounds(Rect(0, 0, 60, 60));
    layer->layoutIfNeeded();
    CHECK(*layer->topShadow()->shadowPath() == square);
  }
  SUBCASE("turning the mask off removes both masks, on builds them again") {
    layer->setShadowMaskEnabled(false);
    CHECK_FALSE(layer->topShadow()->mask());
    CHECK_FALSE(layer->bottomShadow()->mask());
    layer->setBounds(Rect(0, 0, 60, 60));
    layer->layoutIfNeeded();
    // A layout pass with the mask off does not bring the masks back.
    CHECK_FALSE(layer->topShadow()->mask());
    layer->setShadowMaskEnabled(true);
    CHECK(layer->topShadow()->mask());
    CHECK(layer->bottomShadow()->mask());
  }
  SUBCASE("colour and rasterization reach both shadows") {
    layer->setShadowColor(platform::Color{0, 0, 1, 1});
    layer->setShouldRasterize(true);
    layer->setRasterizationScale(2);
    for (const auto& shadow : {layer->bottomShadow(), layer->topShadow()}) {
      CHECK(shadow->shadowColor() == platform::Color{0, 0, 1, 1});
      CHECK(shadow->shouldRasterize());
    }
    CHECK(layer->shouldRasterize());
    // The rasterization scale is checked on the layer only. Only the shouldRasterize flag is
    // forwarded to the shadows.
    CHECK(layer->rasterizationScale() == 2);
  }
}

TEST_CASE("a shadow layer's elevation animates over the transaction's duration") {
  // Freezes the clock, so presentation values depend only on advanceSeconds.
  platform::ManualTimeScope time;
  auto layer = RoundSurface();
  {
    platform::TransactionScope transaction;
    platform::Transaction::setDisableActions(true);
    layer->setElevation(KRVx_WKCShadowElevationRaisedButtonResting);
  }
  // Advancing a second lets any move from the first change end, so the next move starts from the
  // resting metrics.
  time.advanceSeconds(1);
  const auto resting = KRVx_WKCShadowMetrics::metricsWithElevation(2);
  const auto pressed = KRVx_WKCShadowMetrics::metricsWithElevation(8);
  {
    platform::TransactionScope transaction;
    platform::Transaction::setAnimationDuration(0.2);
    layer->setElevation(KRVx_WKCShadowElevationRaisedButtonPressed);
  }
  CHECK(layer->elevation() == 8);
  CHECK(layer->metrics()->topShadowRadius() == pressed->topShadowRadius());
  // The model moves at once, the shown shadows over 0.2 s, without keyed animations.
  CHECK(layer->bottomShadow()->shadowRadius() == pressed->bottomShadowRadius());
  // The moves are added without a key, so no keys are listed.
  CHECK(layer->topShadow()->animationKeys().empty());
  auto top = layer->topShadow()->presentationLayer();
  // At time zero the presented shadow still shows the resting radius.
  CHECK(top->shadowRadius() == doctest::Approx(resting->topShadowRadius()));
  time.advanceSeconds(0.1);
  top = layer->topShadow()->presentationLayer();
  auto bottom = layer->bottomShadow()->presentationLayer();
  auto mid = [](double a, double b) { return doctest::Approx((a + b) / 2); };
  // Halfway through the 0.2 s move, each changing value sits at the midpoint of resting and
  // pressed. The opacities are the same at both ends, so they stay fixed.
  CHECK(top->shadowRadius() == mid(resting->topShadowRadius(), pressed->topShadowRadius()));
  CHECK(top->shadowOpacity() == doctest::Approx(0.08f));
  CHECK(bottom->shadowRadius() ==
        mid(resting->bottomShadowRadius(), pressed->bottomShadowRadius()));
  CHECK(bottom->shadowOffset().height ==
        mid(resting->bottomShadowOffset().height, pressed->bottomShadowOffset().height));
  CHECK(bottom->shadowOpacity() == doctest::Approx(0.26f));

  // Back down from half way: the new move starts where the shadow is shown.
  {
    platform::TransactionScope transaction;
    platform::Transaction::setAnimationDuration(0.2);
    layer->setElevation(KRVx_WKCShadowElevationNone);
  }
  bottom = layer->bottomShadow()->presentationLayer();
  // Right after the reversal, the shown radius is still the mid value, because the new move starts
  // from the presented state.
  CHECK(bottom->shadowRadius() ==
        mid(resting->bottomShadowRadius(), pressed->bottomShadowRadius()));
  time.advanceSeconds(0.2);
  bottom = layer->bottomShadow()->presentationLayer();
  CHECK(bottom->shadowRadius() == doctest::Approx(0));
  CHECK(bottom->shadowOpacity() == doctest::Approx(0));
  // The pointer comparison shows the metrics are the shared empty ones for elevation 0.
  CHECK(layer->metrics() == KRVx_WKCShadowMetrics::metricsWithElevation(0));
}

}  // namespace shadow_layer_cases
