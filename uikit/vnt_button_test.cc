#include "uikit/vnt_button.h"

#include <doctest/doctest.h>

#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace {

using platform::kControlStateDisabled;
using platform::kControlStateNormal;
using platform::kControlStateSelected;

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

  auto mini = KRVx_VNTButton::floatingButtonWithColorGroup(nullptr, true);
  mini->sizeToFit();
  CHECK(mini->frame().size == platform::Size{40, 40});
  CHECK(mini->colorGroup() == KRVx_VNTColorGroup::greyColors());
}

TEST_CASE("Kit button elevations by state") {
  auto button = KRVx_VNTButton::buttonWithColorGroup(KRVx_VNTColorGroup::orvaneBlueColors());
  // Resting flat: pressed is the pressed elevation, disabled none, and no background.
  CHECK(button->elevationForState(kControlStateNormal) == 0);
  CHECK(button->elevationForState(kControlStateSelected) == 8);
  CHECK(button->elevationForState(kControlStateDisabled) == 0);
  CHECK_FALSE(button->backgroundColor().has_value());

  // Resting raised: pressed lifts by the pressed-resting difference, the background is opaque.
  button->setElevation(3, kControlStateNormal);
  CHECK(button->shadowElevation() == 3);
  CHECK(button->elevationForState(kControlStateSelected) == 9);
  CHECK(button->backgroundColor() == KRVx_VNTColorGroup::orvaneBlueColors()->regularColor());
  button->setElevation(4, kControlStateSelected);
  CHECK(button->elevationForState(kControlStateSelected) == 4);
  button->resetElevationForState(kControlStateSelected);
  CHECK(button->elevationForState(kControlStateSelected) == 9);

  // Turned off: flat, faded and in the disabled background.
  button->setEnabled(false);
  CHECK(button->shadowElevation() == 0);
  CHECK(button->alpha() == doctest::Approx(0.1));
  CHECK(button->backgroundColor() == platform::Color::white(0.8f));

  button->setEnabled(true);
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
  platform::TouchInjector fingers(window);

  fingers.down(0, {70, 70});
  CHECK(button->shadowElevation() == 8);
  fingers.up(0);
  CHECK(button->shadowElevation() == 2);
  CHECK(taps == 1);

  // Negative insets enlarge the touch area past the bounds.
  CHECK_FALSE(button->pointInside({-4, 10}));
  button->setHitAreaInsets({-8, -8, -8, -8});
  CHECK(button->pointInside({-4, 10}));
  CHECK_FALSE(button->pointInside({-9, 10}));

  button->setShouldRaiseOnTouch(false);
  fingers.down(0, {70, 70});
  CHECK(button->shadowElevation() == 2);
  fingers.up(0);
}

}  // namespace
