/*
 * Exercises the kit button through its factories, elevation table, touch handling, title casing,
 * colours, archiving and rendering, using only its public calls. Tests that animate or take
 * touches build a manual time scope, a shown window holding the button and a touch injector over
 * that window. They then advance time with Elapse so that shadow and ink animations reach values
 * that can be checked. Most elevation expectations rest on one rule: a raised button rests at 2
 * and presses to 8, so an unset pressed elevation sits 6 above the resting one, while a flat rest
 * presses straight to 8.
 */
#include "uikit/vnt_button.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/time_source.h"
#include "platform/text/text_drawing.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/view_coding.h"
#include "platform/ui/window.h"
#include "uikit/elapse_test_support.h"
#include "uikit/shadow_metrics.h"
#include "uikit/typography.h"

namespace {

using platform::kControlStateDisabled;
using platform::kControlStateNormal;
using platform::kControlStateSelected;

// Because sizeToFit fixes the square at 56, a corner radius of 28 makes the button a circle, with
// insets of 16 all round; the white group gives it an opaque white background.
TEST_CASE("A floating kit button is a 56-point circle resting raised in its group's colour") {
  auto button =
      KRVx_VNTButton::floatingButtonWithColorGroup(KRVx_VNTColorGroup::whiteColors(), false);
  button->sizeToFit();
  CHECK(button->frame().size == platform::Size{56, 56});
  CHECK(button->cornerRadius() == 28);
  CHECK(button->contentEdgeInsets() == platform::EdgeInsets{16, 16, 16, 16});
  CHECK(button->shadowElevation() == KRVx_WKCShadowElevationRaisedButtonResting);
  CHECK(button->backgroundColor() == platform::Color{1, 1, 1, 1});
  CHECK(button->isExclusiveTouch());

  // A null colour group falls back to the grey group, and the mini flag shrinks the circle to 40
  // by 40.
  auto mini = KRVx_VNTButton::floatingButtonWithColorGroup(nullptr, true);
  mini->sizeToFit();
  CHECK(mini->frame().size == platform::Size{40, 40});
  CHECK(mini->colorGroup() == KRVx_VNTColorGroup::greyColors());
}

TEST_CASE("Kit button elevations by state") {
  auto button = KRVx_VNTButton::buttonWithColorGroup(KRVx_VNTColorGroup::orvaneBlueColors());
  // Resting flat: pressed is the pressed elevation, disabled none, and no background.
  CHECK(button->elevationForState(kControlStateNormal) == 0);
  // With no pressed elevation set, a flat resting button presses to 8, not to 0 plus the 6-point
  // lift.
  CHECK(button->elevationForState(kControlStateSelected) == 8);
  CHECK(button->elevationForState(kControlStateDisabled) == 0);
  CHECK_FALSE(button->backgroundColor().has_value());

  // Resting raised: pressed lifts by the pressed-resting difference, the background is opaque.
  button->setElevation(3, kControlStateNormal);
  // The button is in its normal state, so setting the normal elevation moves the shown shadow at
  // once; a non-zero rest also gives an opaque background in the group's regular colour.
  CHECK(button->shadowElevation() == 3);
  // Worked: a rest of 3 plus the lift of 8 minus 2 gives 9.
  CHECK(button->elevationForState(kControlStateSelected) == 9);
  CHECK(button->backgroundColor() == KRVx_VNTColorGroup::orvaneBlueColors()->regularColor());
  button->setElevation(4, kControlStateSelected);
  CHECK(button->elevationForState(kControlStateSelected) == 4);
  // Resetting drops the explicit 4, so the derived 9 comes back.
  button->resetElevationForState(kControlStateSelected);
  CHECK(button->elevationForState(kControlStateSelected) == 9);

  // Turned off: faded and in the disabled background; the shadow moves only with elevations
  // set and presses.
  button->setEnabled(false);
  CHECK(button->shadowElevation() == 3);
  // The disabled alpha defaults to 0.1 and the disabled background to 0.8 white.
  CHECK(button->alpha() == doctest::Approx(0.1));
  CHECK(button->backgroundColor() == platform::Color::white(0.8f));

  button->setEnabled(true);
  // Returning to no resting elevation drops the shadow to 0 and removes the background again, so
  // the opaque fill follows the resting elevation, not the factory.
  button->setElevation(KRVx_WKCShadowElevationNone, kControlStateNormal);
  CHECK(button->shadowElevation() == 0);
  CHECK_FALSE(button->backgroundColor().has_value());
}

TEST_CASE("A pressed kit button lifts and settles back, inside its hit area") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto window = platform::Window::create({0, 0, 200, 200});
  window->setHidden(false);
  auto button =
      KRVx_VNTButton::floatingButtonWithColorGroup(KRVx_VNTColorGroup::whiteColors(), false);
  button->setFrame({50, 50, 56, 56});
  window->addSubview(button);
  int taps = 0;
  button->addAction([&](platform::Button&) { ++taps; });
  // The injector works in window coordinates, and touches reach the button only because it sits in
  // a shown window.
  platform::TouchInjector fingers(window);

  // The point {70,70} in the window is {20,20} inside a button at {50,50}; the down lifts the
  // shadow to the pressed 8 at once, and the up settles it to the resting 2 and fires the action
  // once.
  fingers.down(0, {70, 70});
  CHECK(button->shadowElevation() == 8);
  fingers.up(0);
  CHECK(button->shadowElevation() == 2);
  CHECK(taps == 1);

  // Negative insets enlarge the touch area past the bounds.
  CHECK_FALSE(button->pointInside({-4, 10}));
  // Points here are in the button's own coordinates: insets of -8 start the touch area at x -8, so
  // -4 is inside and -9 outside.
  button->setHitAreaInsets({-8, -8, -8, -8});
  CHECK(button->pointInside({-4, 10}));
  CHECK_FALSE(button->pointInside({-9, 10}));

  // With raising off, a press leaves the shadow at the resting 2.
  button->setShouldRaiseOnTouch(false);
  fingers.down(0, {70, 70});
  CHECK(button->shadowElevation() == 2);
  fingers.up(0);
}

// Sets the preferred languages for a test and puts the old ones back.
class LanguagesScope {
 public:
  // The current languages are read before they are replaced so that the destructor can restore
  // them; nested scopes unwind in order.
  explicit LanguagesScope(std::vector<std::string> languages)
      : saved_(platform::Bundle::preferredLanguages()) {
    platform::Bundle::setPreferredLanguages(std::move(languages));
  }
  ~LanguagesScope() { platform::Bundle::setPreferredLanguages(saved_); }

 private:
  std::vector<std::string> saved_;
};

TEST_CASE("Kit button factories give their shapes, sizes, insets and resting elevations") {
  struct Case {
    const char* name;
    std::shared_ptr<KRVx_VNTButton> button;
    KRVx_VNTButtonShape shape;
    platform::EdgeInsets insets;
    double resting;
    bool raises;
  };
  // Each row pairs a factory with its shape, insets and resting elevation; only the flat one rests
  // at 0 and does not raise on touch.
  const Case cases[] = {
      {"flat", KRVx_VNTButton::flatButton(), KRVx_VNTButtonShapeRectangle, {8, 16, 8, 16}, 0,
       false},
      {"raised", KRVx_VNTButton::raisedButton(), KRVx_VNTButtonShapeRectangle, {8, 16, 8, 16}, 2,
       true},
      {"floating", KRVx_VNTButton::floatingButtonMiniSize(false), KRVx_VNTButtonShapeFloating,
       {16, 16, 16, 16}, 2, true},
      {"mini", KRVx_VNTButton::floatingButtonMiniSize(true), KRVx_VNTButtonShapeFloatingMini,
       {8, 8, 8, 8}, 2, true},
  };
  for (const Case& c : cases) {
    // The row name is captured so that a failing check reports which factory it came from.
    CAPTURE(std::string(c.name));
    CHECK(c.button->shape() == c.shape);
    CHECK(c.button->contentEdgeInsets() == c.insets);
    CHECK(c.button->elevationForState(kControlStateNormal) == c.resting);
    CHECK(c.button->shadowElevation() == c.resting);
    CHECK(c.button->shouldRaiseOnTouch() == c.raises);
    // Every factory here starts in the grey group, with upper-case titles in the kit button font
    // and no highlight image adjustment or touch glow.
    CHECK(c.button->colorGroup() == KRVx_VNTColorGroup::greyColors());
    CHECK(c.button->isUppercaseTitle());
    CHECK_FALSE(c.button->adjustsImageWhenHighlighted());
    CHECK_FALSE(c.button->showsTouchWhenHighlighted());
    CHECK(c.button->titleLabel()->font() == KRVx_ZOVTypography::buttonFont());
  }
  // The circles keep their size whatever is offered.
  for (const platform::Size offered : {platform::Size{}, platform::Size{10, 10},
                                       platform::Size{300, 20}, platform::Size{1e6, 1e6}}) {
    // cases[2] and cases[3] are the floating and mini circles; sizeThatFits ignores the offered
    // size anywhere from zero to 1e6.
    CHECK(cases[2].button->sizeThatFits(offered) == platform::Size{56, 56});
    CHECK(cases[3].button->sizeThatFits(offered) == platform::Size{40, 40});
  }
  CHECK(cases[3].button->intrinsicContentSize() == platform::Size{40, 40});
  cases[1].button->setFrame({0, 0, 120, 36});
  // A raised rectangle at 120 by 36 gets a corner radius of 2, unrelated to its height.
  CHECK(cases[1].button->cornerRadius() == 2);
  // An unsupported type makes buttonWithType throw a platform exception.
  CHECK_THROWS_AS(KRVx_VNTButton::buttonWithType(0), platform::Exception);
}

TEST_CASE("Kit button pressed elevations") {
  struct Case {
    const char* name;
    std::optional<double> normal;
    std::optional<double> pressed;
    double expected;
  };
  // Each row sets the normal and pressed elevations or leaves them unset; expected is the pressed
  // elevation, which is rest plus 6, explicit if set, or 8 when the rest is flat, whether unset or
  // 0.
  const Case cases[] = {
      {"raised rests at 2 and presses to 8", 2, std::nullopt, 8},
      {"resting at 4 presses to 10", 4, std::nullopt, 10},
      {"an explicit pressed elevation wins", 2, 5, 5},
      {"resting flat presses to 8", std::nullopt, std::nullopt, 8},
      {"a flat rest set explicitly presses to 8", 0, std::nullopt, 8},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    // A fresh button per row keeps an earlier explicit elevation from carrying over; a null group
    // is accepted.
    auto button = KRVx_VNTButton::buttonWithColorGroup(nullptr);
    if (c.normal) button->setElevation(*c.normal, kControlStateNormal);
    if (c.pressed) button->setElevation(*c.pressed, kControlStateSelected);
    CHECK(button->elevationForState(kControlStateSelected) == c.expected);
    // moveButtonToHeightForState shows a state's elevation without any touch, so the shadow must
    // equal the same derived value.
    button->moveButtonToHeightForState(kControlStateSelected);
    CHECK(button->shadowElevation() == c.expected);
  }
}

TEST_CASE("Kit button titles show upper case and read as set") {
  // de-DE fixes the casing rules for these checks until the nested block switches to tr.
  LanguagesScope languages({"de-DE"});
  auto button = KRVx_VNTButton::raisedButton();
  button->setTitle("Go", kControlStateNormal);
  // The label shows the upper-cased title, while accessibility reads the title as it was set.
  CHECK(button->titleLabel()->text() == "GO");
  CHECK(button->accessibilityLabel() == "Go");
  button->setTitle("Stop", platform::kControlStateHighlighted);
  // Highlighted with its own title, both the shown text and the read text switch to that state's
  // title.
  button->setHighlighted(true);
  CHECK(button->titleLabel()->text() == "STOP");
  CHECK(button->accessibilityLabel() == "Stop");
  button->setHighlighted(false);
  // A label set on the view wins over the titles.
  button->setAccessibilityLabel("Leave");
  CHECK(button->accessibilityLabel() == "Leave");
  // Clearing the view's label with an empty string hands reading back to the titles.
  button->setAccessibilityLabel("");
  // An empty title removes what it set: the base reads the shown title, there is none.
  button->setTitle("", kControlStateNormal);
  CHECK(button->accessibilityLabel().empty());

  // One letter becomes two: the run over it covers both.
  platform::TextFont bold = KRVx_ZOVTypography::buttonFont();
  bold.bold = true;
  // Three runs with only the middle one bold; upper-casing lengthens the middle run's text, and
  // the check expects the bold font to stay over both resulting letters without shifting the
  // neighbouring runs.
  button->setAttributedTitle({{"stra", {}, {}}, {"\xC3\x9F", bold, {}}, {"e", {}, {}}},
                             kControlStateNormal);
  const std::vector<platform::TextRun> shown = button->titleLabel()->attributedText();
  // REQUIRE stops before indexing if the runs were merged or split.
  REQUIRE(shown.size() == 3);
  CHECK(shown[0].text == "STRA");
  CHECK(shown[1].text == "SS");
  CHECK(shown[1].font == bold);
  CHECK(shown[2].text == "E");
  // Accessibility reads the runs joined, in their original case.
  CHECK(button->accessibilityLabel() == "stra\xC3\x9F" "e");

  // The current locale's rules: a Turkish i keeps its dot.
  {
    LanguagesScope turkish({"tr"});
    button->setTitle("Git", kControlStateNormal);
    // Clearing the attributed title lets the plain title show again, so the check sees how the new
    // text is cased under tr.
    button->setAttributedTitle({}, kControlStateNormal);
    CHECK(button->titleLabel()->text() == "G\xC4\xB0T");
  }
  // Without upper-casing titles are shown and read as they are.
  button->setUppercaseTitle(false);
  button->setTitle("Go", kControlStateNormal);
  CHECK(button->titleLabel()->text() == "Go");
  CHECK(button->accessibilityLabel() == "Go");
}

TEST_CASE("Kit button colours follow the effective background") {
  const platform::Color white{1, 1, 1, 1};
  const platform::Color black{0, 0, 0, 1};
  auto flat = KRVx_VNTButton::flatButtonWithColorGroup(KRVx_VNTColorGroup::orvaneBlueColors());
  CHECK_FALSE(flat->backgroundColor().has_value());
  // Nothing known behind a flat button: the title colour stays as it was.
  const platform::Color before = flat->currentTitleColor();
  flat->setTitle("Go", kControlStateNormal);
  CHECK(flat->currentTitleColor() == before);
  // Over white the title is dark at the button text opacity, over black light.
  flat->setUnderlyingColor(white);
  const platform::Color onWhite = flat->currentTitleColor();
  CHECK(onWhite.red < 0.5);
  // The dark title keeps about 0.87 alpha, while disabled titles are opaque black over white and
  // opaque white over black.
  CHECK(onWhite.alpha == doctest::Approx(0.87).epsilon(0.01));
  CHECK(flat->titleColorForState(kControlStateDisabled) == black);
  flat->setUnderlyingColor(black);
  CHECK(flat->currentTitleColor().red > 0.5);
  CHECK(flat->titleColorForState(kControlStateDisabled) == white);
  // A custom title colour overrides the derived one, whatever lies underneath.
  flat->setCustomTitleColor(platform::Color{1, 0, 0, 1});
  CHECK(flat->currentTitleColor() == platform::Color{1, 0, 0, 1});

  // A raised button's own colour is its effective background; disabled, it takes the disabled
  // background that reads over it.
  auto raised = KRVx_VNTButton::raisedButtonWithColorGroup(KRVx_VNTColorGroup::whiteColors());
  // The black underlying colour does not decide the title here: the raised button's own white
  // background does, so the title is dark.
  raised->setUnderlyingColor(black);
  CHECK(raised->backgroundColor() == KRVx_VNTColorGroup::whiteColors()->buttonBackgroundColor());
  CHECK(raised->currentTitleColor().red < 0.5);
  raised->setEnabled(false);
  CHECK(raised->alpha() == doctest::Approx(0.1));
  // Disabled, the background becomes disabledBackgroundColorDark; setDisabledAlpha takes effect at
  // once while disabled, and enabling restores full alpha and the group background.
  CHECK(raised->backgroundColor() == raised->disabledBackgroundColorDark());
  raised->setDisabledAlpha(0.5);
  CHECK(raised->alpha() == doctest::Approx(0.5));
  raised->setEnabled(true);
  CHECK(raised->alpha() == 1);
  CHECK(raised->backgroundColor() == KRVx_VNTColorGroup::whiteColors()->buttonBackgroundColor());
  // A flat button may keep an opaque background.
  flat->setFlatButtonHasOpaqueBackground(true);
  CHECK(flat->backgroundColor() == KRVx_VNTColorGroup::orvaneBlueColors()->buttonBackgroundColor());
}

TEST_CASE("Kit button hit area and text baseline") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto window = platform::Window::create({0, 0, 200, 200});
  window->setHidden(false);
  auto button = KRVx_VNTButton::raisedButton();
  button->setFrame({50, 50, 80, 36});
  window->addSubview(button);
  int taps = 0;
  button->addAction([&](platform::Button&) { ++taps; });
  platform::TouchInjector fingers(window);
  // {45,60} lies 5 points left of the frame at x 50, so nothing fires; with insets of -10 the area
  // spans x 40 to 140 and y 40 to 96, which takes it, and also {60,95}, 9 below the bottom at 86.
  fingers.tap({45, 60});
  CHECK(taps == 0);
  button->setHitAreaInsets({-10, -10, -10, -10});
  fingers.tap({45, 60});
  CHECK(taps == 1);
  fingers.tap({60, 95});
  CHECK(taps == 2);

  button->setTitle("Go", kControlStateNormal);
  const platform::Rect bounds(0, 0, 80, 36);
  // The title rect comes through the same content-rect path the button lays out with, so the
  // baseline is its bottom plus the negative descender.
  const platform::Rect title =
      button->titleRectForContentRect(button->contentRectForBounds(bounds));
  const double descender = platform::TextDrawing::descender(button->titleLabel()->font());
  CHECK(descender < 0);
  CHECK(button->textBaselineForBounds(bounds) == doctest::Approx(title.maxY() + descender));
  // Taller bounds move the baseline by half the growth, as the title stays centred.
  CHECK(button->textBaselineForBounds({0, 0, 80, 56}) ==
        doctest::Approx(title.maxY() + descender + 10));
}

TEST_CASE("Kit button archives") {
  // Archive keys are state numbers as strings: key 0 with z 3 gives 2 cubed, 8, for normal; key 4
  // with z 0.5 gives the square root of 2, compared as a float, for selected; disabled has no
  // entry and reads 0.
  SUBCASE("z-indices become elevations of 2 to the power z") {
    platform::Value archive = platform::Value::Dictionary{};
    archive.set("class", "KRVx_VNTButton");
    platform::Value z = platform::Value::Dictionary{};
    z.set("0", 3);
    z.set("4", 0.5);
    archive.set(KRVx_kVNTButtonUserZIndicesKey, std::move(z));
    // DecodeView builds the class named under the class key; if another view comes back the cast
    // yields null and REQUIRE stops.
    auto button = std::dynamic_pointer_cast<KRVx_VNTButton>(platform::DecodeView(archive));
    REQUIRE(button != nullptr);
    CHECK(button->elevationForState(kControlStateNormal) == 8);
    CHECK(button->elevationForState(kControlStateSelected) == static_cast<float>(std::sqrt(2.0)));
    CHECK(button->elevationForState(kControlStateDisabled) == 0);
    CHECK(button->shadowElevation() == 8);
    // A decoded button without a group falls back to grey, as the factories do.
    CHECK(button->colorGroup() == KRVx_VNTColorGroup::greyColors());
  }
  SUBCASE("a round trip keeps shape, group, flags, colours and elevations") {
    auto button = KRVx_VNTButton::floatingButtonWithColorGroup(
        KRVx_VNTColorGroup::orvaneRedColors(), true);
    button->setShouldRaiseOnTouch(false);
    button->setUppercaseTitle(false);
    button->setFlatButtonHasOpaqueBackground(true);
    button->setUnderlyingColor(platform::Color{0, 0, 1, 1});
    button->setDisabledBackgroundColorDark(platform::Color{0.2, 0.3, 0.4, 1});
    button->setElevation(6, kControlStateSelected);
    button->setElevation(3, kControlStateNormal);
    // Encode then decode, so that any setting lost in the archive shows up as a changed value
    // below.
    auto copy =
        std::dynamic_pointer_cast<KRVx_VNTButton>(platform::DecodeView(platform::EncodeView(*button)));
    REQUIRE(copy != nullptr);
    CHECK(copy->shape() == KRVx_VNTButtonShapeFloatingMini);
    // The groups are compared by contents, so the check passes even when the decoded group is a
    // separate object.
    CHECK(*copy->colorGroup() == *KRVx_VNTColorGroup::orvaneRedColors());
    CHECK_FALSE(copy->shouldRaiseOnTouch());
    CHECK_FALSE(copy->isUppercaseTitle());
    CHECK(copy->flatButtonHasOpaqueBackground());
    CHECK(copy->underlyingColor() == platform::Color{0, 0, 1, 1});
    CHECK(copy->disabledBackgroundColorDark() == platform::Color{0.2, 0.3, 0.4, 1});
    for (uint32_t state : {kControlStateNormal, kControlStateSelected, kControlStateDisabled}) {
      CAPTURE(state);
      CHECK(copy->elevationForState(state) == button->elevationForState(state));
    }
    CHECK(copy->shadowElevation() == 3);
    // The mini shape's 8-point insets come back with the shape.
    CHECK(copy->contentEdgeInsets() == platform::EdgeInsets{8, 8, 8, 8});
  }
}


TEST_CASE("Kit button presses lift the shadow within 0.2 s and spread ink to the content centre") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto window = platform::Window::create({0, 0, 300, 200});
  window->setHidden(false);
  struct Case {
    const char* name;
    double normal;
    std::optional<double> pressed;
    double expected;
  };
  const Case cases[] = {
      {"raised from 2 to 8", 2, std::nullopt, 8},
      {"from 4 to 10", 4, std::nullopt, 10},
      {"an explicit pressed elevation wins", 2, 3, 3},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    auto button = KRVx_VNTButton::raisedButton();
    button->setFrame({100, 80, 88, 36});
    button->setContentEdgeInsets({8, 30, 8, 16});
    window->addSubview(button);
    button->setElevation(c.normal, kControlStateNormal);
    if (c.pressed) button->setElevation(*c.pressed, kControlStateSelected);
    // One second of elapsed time lets the resting shadow settle before anything is measured.
    krv_testing::Elapse(time, 1);
    const auto resting = KRVx_WKCShadowMetrics::metricsWithElevation(c.normal);
    const auto lifted = KRVx_WKCShadowMetrics::metricsWithElevation(c.expected);
    // These read presentation layers, so the checks see the animated values in flight rather than
    // the targets.
    auto bottomRadius = [&] {
      return button->shadowLayer()->bottomShadow()->presentationLayer()->shadowRadius();
    };
    auto topRadius = [&] {
      return button->shadowLayer()->topShadow()->presentationLayer()->shadowRadius();
    };
    platform::TouchInjector fingers(window);
    // The window point {110,90} is {10,10} inside a button at {100,80}, which is within the
    // content too.
    fingers.down(0, {110, 90});
    CHECK(button->shadowElevation() == c.expected);
    // Half way after 0.1 s, there at 0.2 s.
    krv_testing::Elapse(time, 0.1);
    // The midpoint radius after 0.1 s matches an evenly paced 0.2 s lift.
    CHECK(bottomRadius() == doctest::Approx((resting->bottomShadowRadius() +
                                             lifted->bottomShadowRadius()) / 2));
    krv_testing::Elapse(time, 0.1);
    CHECK(bottomRadius() == doctest::Approx(lifted->bottomShadowRadius()));
    CHECK(topRadius() == doctest::Approx(lifted->topShadowRadius()));
    CHECK(button->shadowLayer()->bottomShadow()->presentationLayer()->shadowOffset().height ==
          doctest::Approx(lifted->bottomShadowOffset().height));
    // The ink: a press spread from the touch point, heading for the content's centre.
    auto ink = button->inkView()->inkLayer();
    REQUIRE(ink->foregroundRipple() != nullptr);
    CHECK(ink->foregroundRipple()->point() == platform::Point{10, 10});
    CHECK(button->inkView()->usesCustomInkCenter());
    // Content rect: a width of 88 less insets of 30 and 16 is 42, so the centre x is 30 plus 21; a
    // height of 36 less 8 and 8 is 20, so the centre y is 8 plus 10, which is 18.
    CHECK(button->inkView()->customInkCenter() == platform::Point{30 + 42.0 / 2, 18});
    CHECK(ink->backgroundRipple()->presentationLayer()->opacity() > 0);

    fingers.up(0);
    // Lifting the finger clears the foreground ripple at once, while the shadow settles over the
    // next 0.2 s.
    CHECK(ink->foregroundRipple() == nullptr);
    krv_testing::Elapse(time, 0.2);
    CHECK(bottomRadius() == doctest::Approx(resting->bottomShadowRadius()));
    CHECK(button->shadowElevation() == c.normal);
    // The button is removed so that the next row's button alone sits under the same touch point.
    button->removeFromSuperview();
  }
}

TEST_CASE("Kit button ink follows drags out and back in") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto window = platform::Window::create({0, 0, 300, 200});
  window->setHidden(false);
  auto button = KRVx_VNTButton::raisedButton();
  button->setFrame({100, 80, 88, 36});
  window->addSubview(button);
  // An image is added so that the check below can see the ink view stay first, beneath the image.
  button->setImage(platform::Image::withPixels(4, 4, platform::PixelFormat::ARGB32Premultiplied,
                                               std::vector<uint8_t>(64, 255)),
                   kControlStateNormal);
  // The ink lies below the image, made after it.
  CHECK(button->subviews().front() == button->inkView());
  platform::TouchInjector fingers(window);
  auto ink = button->inkView()->inkLayer();
  fingers.down(0, {110, 90});
  CHECK(ink->foregroundRipple() != nullptr);
  // {250,150} lies outside the frame spanning x 100 to 188 and y 80 to 116, so the ripple ends and
  // the shadow drops to 2; coming back to {120,100}, which is local {20,20}, restarts both.
  fingers.move(0, {250, 150});
  CHECK(ink->foregroundRipple() == nullptr);
  CHECK(button->shadowElevation() == 2);
  fingers.move(0, {120, 100});
  CHECK(ink->foregroundRipple() != nullptr);
  CHECK(ink->foregroundRipple()->point() == platform::Point{20, 20});
  CHECK(button->shadowElevation() == 8);
  // Cancelling ends the touch like lifting it outside: no ripple, and the resting elevation.
  fingers.cancel(0);
  CHECK(ink->foregroundRipple() == nullptr);
  CHECK(button->shadowElevation() == 2);
  // A disabled button starts no ink.
  button->setEnabled(false);
  fingers.down(0, {110, 90});
  CHECK(ink->foregroundRipple() == nullptr);
  fingers.up(0);
}

TEST_CASE("A floating kit button draws a round shadow") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto button =
      KRVx_VNTButton::floatingButtonWithColorGroup(KRVx_VNTColorGroup::whiteColors(), false);
  button->setFrame({0, 0, 300, 10});  // the offered size does not count
  button->sizeToFit();
  CHECK(button->frame().size == platform::Size{56, 56});
  button->setFrame({32, 32, 56, 56});
  button->layoutIfNeeded();
  // After layout the shadow layer's corner and path are the radius-28 circle over the 56 square,
  // so the shadow follows the disc rather than the square.
  CHECK(button->shadowLayer()->cornerRadius() == 28);
  CHECK(*button->shadowLayer()->shadowPath() ==
        platform::ShapePath::roundedRect({0, 0, 56, 56}, 28));
  // The 120 by 140 stage leaves room for the shadow around the button at {32,32}, whose centre is
  // {60,60}.
  auto stage = platform::Layer::create();
  stage->setBounds({0, 0, 120, 140});
  stage->addSublayer(button->layer());
  krv_testing::Elapse(time, 1);
  // Each image is rendered at scale 1 and 2; rgba turns point coordinates into pixel ones by
  // multiplying by the scale.
  for (double scale : {1.0, 2.0}) {
    CAPTURE(scale);
    auto image = platform::LayerRenderer().renderImage(*stage, scale);
    REQUIRE(image);
    auto rgba = [&](double x, double y) {
      return image->rgbaAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    // The white disc, transparent corners of its square, the shadow all round just outside the
    // circle and stronger below.
    CHECK(rgba(60, 60) == 0xFFFFFFFF);
    // The square's corner at {33,33}, about 38 from the centre, holds less in the low byte than
    // the disc pixel at {60,87}, 27 below the centre.
    CHECK((rgba(33, 33) & 0xFF) < (rgba(60, 87) & 0xFF));
    // Eight samples 29 from the centre, one point past the 28 radius, must each show some shadow.
    for (double angle = 0; angle < 2 * M_PI; angle += M_PI / 4) {
      CAPTURE(angle);
      CHECK((rgba(60 + 29 * std::cos(angle), 60 + 29 * std::sin(angle)) & 0xFF) > 0);
    }
    // Comparing a sample 30 below the centre with one 30 above shows the shadow is stronger below.
    CHECK((rgba(60, 90) & 0xFF) > (rgba(60, 30) & 0xFF));
    // {2,2} is far from the button and stays empty.
    CHECK(rgba(2, 2) == 0);
  }

  // Ink spread in the button stays inside its round outline: in its square, every pixel more
  // than a point outside the circle is drawn as before, every one more than a point inside
  // takes the ink.
  const auto before = platform::LayerRenderer().renderImage(*stage, 1);
  // The ink starts at {10,10} with no completion and is then given a second to spread.
  button->inkView()->startTouchBeganAnimationAtPoint({10, 10}, nullptr);
  krv_testing::Elapse(time, 1);
  const auto inked = platform::LayerRenderer().renderImage(*stage, 1);
  int outsideChanged = 0, insideKept = 0, inside = 0;
  for (int y = 32; y < 88; ++y) {
    for (int x = 32; x < 88; ++x) {
      // This is the distance from the pixel centre to the circle centre; over 29 means more than a
      // point outside the radius of 28, under 27 more than a point inside, and the ring between is
      // not checked.
      const double d = std::hypot(x + 0.5 - 60, y + 0.5 - 60);
      const bool same = inked->rgbaAt(x, y) == before->rgbaAt(x, y);
      if (d > 29) outsideChanged += same ? 0 : 1;
      if (d < 27) {
        ++inside;
        insideKept += same ? 1 : 0;
      }
    }
  }
  // A disc of radius 27 covers about 2290 pixels, so more than 2000 inside shows the loop really
  // sampled the disc.
  CHECK(inside > 2000);
  CHECK(insideKept == 0);
  CHECK(outsideChanged == 0);
}

}  // namespace
