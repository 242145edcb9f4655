#include "mapview/ui_settings_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "mapview/control_resources_test_support.h"
#include "platform/animation/display_link.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "tests/support/test_paths.h"

namespace {

using platform::Color;
using platform::Rect;

class Taps : public KRVUISettingsViewDelegate {
 public:
  void didTapLogoButton() override { ++logo; }
  void didTapCompassButton() override { ++compass; }
  void didTapMyLocationButton() override { ++location; }
  int logo = 0, compass = 0, location = 0;
};

// A floor picker of fixed rows, 40 points each.
class RowsPicker : public KRVUISettingsFloorPicker {
 public:
  explicit RowsPicker(int rows) : rows_(rows), view_(platform::View::create()) {}
  std::shared_ptr<platform::View> view() const override { return view_; }
  double heightThatFits(double height, int maxRows) const override {
    const double wanted = 40.0 * std::min(rows_, maxRows);
    return std::max(0.0, std::min(wanted, std::floor(height / 40) * 40));
  }

 private:
  int rows_;
  std::shared_ptr<platform::View> view_;
};

enum class Idiom { kPhone, kPad };

// A settings view filling a window on manual time, as on a phone or on a pad.
struct SettingsFixture {
  explicit SettingsFixture(Idiom idiom = Idiom::kPhone) : time(1'700'000'000.0, 10.0) {
    window->setHidden(false);
    view = KRVUISettingsView::create(resources, idiom == Idiom::kPad);
    view->setFrame({0, 0, 320, 480});
    view->setDelegate(taps);
    window->addSubview(view);
    view->layoutIfNeeded();
  }
  // Runs the fades for the given time, a display frame at a time.
  void advance(double seconds) {
    const double frame = 1.0 / platform::DisplayLink::kScreenRefreshRate;
    for (double t = 0; t < seconds - 1e-9; t += frame) {
      time.advanceSeconds(std::min(frame, seconds - t));
      platform::RunLoop::main()->runUntilIdle();
    }
  }
  bool shown(const platform::View& v) const {
    return !v.isHidden() && v.isUserInteractionEnabled() && v.alpha() == 1;
  }
  double presentedAlpha(const platform::View& v) const {
    return v.layer()->presentationLayer()->opacity();
  }

  platform::ManualTimeScope time;
  std::shared_ptr<KRVTestControlResources> resources =
      std::make_shared<KRVTestControlResources>(krv_testing::RepoRoot() + "/resources");
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 320, 480});
  std::shared_ptr<KRVUISettingsView> view;
  std::shared_ptr<Taps> taps = std::make_shared<Taps>();
};

constexpr double kOneDegree = std::numbers::pi / 180;

TEST_CASE("The compass shows while the map is turned and fades out after north") {
  SettingsFixture f;
  auto& compass = *f.view->compass();
  CHECK(compass.isHidden());
  // Turned on while the bearing is exactly north: still nothing to show.
  f.view->setCompassButton(true);
  CHECK(compass.isHidden());

  f.view->updateBearing(0.5 * kOneDegree);
  CHECK(f.shown(compass));
  f.advance(0.2);
  CHECK(f.presentedAlpha(compass) == doctest::Approx(1));
  CHECK(compass.bearingInRadians() == 0.5 * kOneDegree);

  // Nearly north is not north.
  f.view->updateBearing(0.000001 * kOneDegree);
  f.advance(3);
  CHECK(f.shown(compass));

  f.view->updateBearing(0);
  CHECK_FALSE(compass.isUserInteractionEnabled());
  f.advance(1.9);
  CHECK_FALSE(compass.isHidden());
  CHECK(f.presentedAlpha(compass) == doctest::Approx(1));
  f.advance(0.4);
  CHECK(compass.isHidden());

  // Shown whatever the bearing once it no longer hides at north; hidden at once when off.
  f.view->setCompassButtonHiddenWhenNorth(false);
  CHECK(f.shown(compass));
  f.view->setCompassButton(false);
  f.advance(0.2);
  CHECK(compass.isHidden());
}

TEST_CASE("The compass needle turns against the bearing and dims when deselected") {
  SettingsFixture f;
  auto& compass = *f.view->compass();
  // The face with its content insets; the needle centred inside them.
  CHECK(compass.frame() == Rect(320 - 57, 0, 57, 60));
  compass.layoutIfNeeded();
  CHECK(compass.needle()->center() == platform::Point{7 + 20, 10 + 20});
  compass.setBearingInRadians(std::numbers::pi / 2);
  const platform::AffineTransform t = compass.needle()->transform();
  CHECK(t.a == doctest::Approx(0).epsilon(1e-9));
  CHECK(t.b == doctest::Approx(-1));
  CHECK(compass.needle()->displayedImage() == compass.needle()->activeImage());
  compass.setSelected(false);
  CHECK(compass.needle()->displayedImage() == compass.needle()->inactiveImage());
  CHECK(compass.needle()->inactiveImage() != nullptr);
  CHECK(compass.accessibilityIdentifier() == "compass");
  CHECK(compass.accessibilityLabel() == "Compass");
  CHECK(compass.veType() == 9768);
  CHECK((compass.accessibilityTraits() & platform::kAccessibilityTraitButton) != 0);
}

TEST_CASE("Controls sit at their insets, on the phone and on the pad") {
  struct Case {
    Idiom idiom;
    double bottom;
    bool copyright;
  };
  const Case cases[] = {{Idiom::kPhone, 10, false}, {Idiom::kPad, 21, true}};
  for (const Case& c : cases) {
    CAPTURE(c.bottom);
    SettingsFixture f(c.idiom);
    f.view->setMyLocationButton(true);
    f.view->layoutIfNeeded();
    CHECK(f.view->location()->frame() == Rect(320 - 56 - 10, 480 - 56 - c.bottom, 56, 56));
    CHECK((f.view->copyright() != nullptr) == c.copyright);
    // The logo in the bottom-left corner, 5 points in.
    const Rect logo = f.view->logo()->frame();
    CHECK(logo == Rect(5, 480 - 22 - 5, 60, 22));
    CHECK(f.view->logo()->accessibilityLabel() == "Orvane Maps");

    // The floor picker: 8 points above the button, or above the bottom margin without it;
    // never more than 8 rows, never into the compass.
    f.view->updateFloorPicker(std::make_shared<RowsPicker>(3));
    f.view->layoutIfNeeded();
    const Rect holder = f.view->floorPickerHolder()->frame();
    CHECK(holder == Rect(320 - 52 - 10 - 2, f.view->location()->frame().minY() - 8 - 120, 52, 120));
    f.view->setMyLocationButton(false);
    f.view->layoutIfNeeded();
    CHECK(f.view->floorPickerHolder()->frame().maxY() == doctest::Approx(480 - c.bottom));

    f.view->updateFloorPicker(std::make_shared<RowsPicker>(20));
    f.view->layoutIfNeeded();
    CHECK(f.view->floorPickerHolder()->frame().size.height == 8 * 40);
    f.view->setFrame({0, 0, 320, 300});
    f.view->layoutIfNeeded();
    CHECK(f.view->floorPickerHolder()->frame().minY() >= f.view->compass()->frame().maxY());
    CHECK(f.view->floorPicker()->view()->frame().size.width == 52);
  }
}

TEST_CASE("On the phone the copyright switches change nothing on screen") {
  SettingsFixture phone;
  phone.view->setCopyrightTextHidden(true);
  phone.view->updateVisibleCopyrights({"A"}, {}, 2016);
  phone.view->setLightTextOnDarkBackground(true);
  CHECK(phone.view->copyright() == nullptr);

  SettingsFixture pad(Idiom::kPad);
  pad.view->updateVisibleCopyrights({"A"}, {}, 2016);
  CHECK(pad.view->copyright()->label()->text() == "©2016 Orvane, Map data ©2016 A");
  pad.view->setCopyrightTextHidden(true);
  CHECK(pad.view->copyright()->isHidden());
  pad.view->setLightTextOnDarkBackground(true);
  CHECK(pad.view->copyright()->lightTextOnDarkBackground());
  CHECK(pad.view->logo()->currentImage()->pixelWidth() ==
        pad.resources->imageNamed(kKRVLogoLightImageName)->pixelWidth());
}

TEST_CASE("Touches between the controls reach the map; the controls take theirs") {
  SettingsFixture f(Idiom::kPad);
  f.view->setCompassButton(true);
  f.view->setCompassButtonHiddenWhenNorth(false);
  f.view->setMyLocationButton(true);
  f.view->layoutIfNeeded();
  // The controls fade in; a view animating without user interaction takes no touch.
  f.advance(0.5);
  // The middle of the view, and the copyright strip along the bottom edge.
  CHECK(f.view->hitTest({160, 240}) == nullptr);
  CHECK(f.view->hitTest({150, 475}) == nullptr);
  CHECK(f.view->hitTest({300, 20}) == f.view->compass());

  platform::TouchInjector fingers(f.window);
  const Rect location = f.view->location()->frame();
  fingers.tap({location.minX() + 28, location.minY() + 28});
  fingers.tap({300, 20});
  fingers.tap({20, 470});
  CHECK(f.taps->location == 1);
  CHECK(f.taps->compass == 1);
  CHECK(f.taps->logo == 1);

  // Faded out: no longer a target.
  f.view->setMyLocationButton(false);
  CHECK(f.view->hitTest({location.minX() + 28, location.minY() + 28}) == nullptr);
}

TEST_CASE("The my-location button rests raised only while it is switched on") {
  SettingsFixture f;
  auto& button = *f.view->location();
  CHECK(button.shadowElevation() == 0);
  CHECK(button.accessibilityIdentifier() == "my_location");
  CHECK(button.accessibilityLabel() == "My location");
  CHECK(button.colorGroup() == KRVx_VNTColorGroup::whiteColors());
  // The bundle's icon, tinted grey.
  REQUIRE(button.currentImage());
  CHECK(button.currentImage()->size() == f.resources->imageNamed(kKRVMyLocationImageName)->size());
  // The icon's grey is the one the controls always drew, 0.38 (tone 7 of the grey group).
  int opaque = 0;
  const auto& icon = *button.currentImage();
  for (int y = 0; y < icon.pixelHeight(); ++y) {
    for (int x = 0; x < icon.pixelWidth(); ++x) {
      const uint32_t rgba = icon.rgbaAt(x, y);
      if ((rgba & 0xFF) != 0xFF) continue;
      ++opaque;
      for (int shift : {8, 16, 24}) CHECK(((rgba >> shift) & 0xFF) == 97);
    }
  }
  CHECK(opaque > 10);
  f.view->setMyLocationButton(true);
  CHECK(button.shadowElevation() == KRVx_WKCShadowElevationRaisedButtonResting);
  CHECK(f.shown(button));
  f.view->setMyLocationButton(false);
  CHECK(button.shadowElevation() == 0);
  CHECK_FALSE(button.isHidden());  // fading
  f.advance(0.2);
  CHECK(button.isHidden());
  // Switched on again before a fade ends, it stays.
  f.view->setMyLocationButton(true);
  f.view->setMyLocationButton(false);
  f.view->setMyLocationButton(true);
  f.advance(0.2);
  CHECK(f.shown(button));
}

TEST_CASE("A replaced floor picker does not fade in again; a cleared one leaves the newer") {
  SettingsFixture f;
  auto first = std::make_shared<RowsPicker>(2);
  f.view->updateFloorPicker(first);
  CHECK(f.view->floorPickerHolder()->layer()->animationKeys().size() == 1);
  f.advance(0.2);
  CHECK(f.view->floorPickerHolder()->layer()->animationKeys().empty());

  auto second = std::make_shared<RowsPicker>(3);
  f.view->updateFloorPicker(second);
  CHECK(f.view->floorPickerHolder()->layer()->animationKeys().empty());
  CHECK(first->view()->superview() == nullptr);

  // Clearing the second, and a third arrives while it fades.
  f.view->clearIndoorPicker();
  auto third = std::make_shared<RowsPicker>(1);
  f.view->updateFloorPicker(third);
  f.advance(0.3);
  CHECK(f.view->floorPicker() == third);
  CHECK(third->view()->superview() == f.view->floorPickerHolder());
  CHECK(second->view()->superview() == nullptr);

  // Switching the picker off clears it; while off no picker is taken.
  f.view->setIndoorPicker(false);
  f.advance(0.3);
  CHECK(f.view->floorPicker() == nullptr);
  f.view->updateFloorPicker(std::make_shared<RowsPicker>(2));
  CHECK(f.view->floorPicker() == nullptr);
}

// Straight components of a pixel, 0..1.
Color PixelAt(const platform::Image& image, int x, int y) {
  const uint32_t rgba = image.rgbaAt(x, y);
  return {((rgba >> 24) & 0xFF) / 255.0, ((rgba >> 16) & 0xFF) / 255.0,
          ((rgba >> 8) & 0xFF) / 255.0, (rgba & 0xFF) / 255.0};
}

void CheckNear(const Color& actual, const Color& expected) {
  constexpr double kTolerance = 2.5 / 255;
  CHECK(std::abs(actual.alpha - expected.alpha) <= kTolerance);
  if (expected.alpha < 0.02) return;  // colour of a nearly clear pixel is not kept exactly
  CHECK(std::abs(actual.red - expected.red) <= kTolerance * 2);
  CHECK(std::abs(actual.green - expected.green) <= kTolerance * 2);
  CHECK(std::abs(actual.blue - expected.blue) <= kTolerance * 2);
}

TEST_CASE("Control images are tinted with destination-in and source-atop") {
  // Four pixels of different colours and coverage, at the screen's scale of 2.
  const Color pixels[] = {{1, 0, 0, 1}, {0, 1, 0, 0.5}, {0, 0, 1, 0.25}, {0.5, 0.5, 0.5, 0}};
  auto context = platform::BitmapContext::createRGB(2, 2);
  context->setBlendMode(platform::BlendMode::Copy);
  for (int i = 0; i < 4; ++i) {
    context->setFillColor(pixels[i]);
    context->fillRect(Rect(i % 2, i / 2, 1, 1));
  }
  auto image = context->makeImage(2.0);
  const Color tint{0.2, 0.4, 0.6, 0.8};

  // Destination-in: the colour remains, scaled by the image's coverage.
  auto tinted = KRVUISettingsView::tintImage(image, tint);
  REQUIRE(tinted);
  CHECK(tinted->pixelWidth() == 2);
  for (int i = 0; i < 4; ++i) {
    CAPTURE(i);
    CheckNear(PixelAt(*tinted, i % 2, i / 2),
              {tint.red, tint.green, tint.blue, tint.alpha * pixels[i].alpha});
  }

  // Source-atop: the colour laid over the image where it is drawn, its coverage kept:
  // straight result = tint * tint alpha + image * (1 - tint alpha).
  auto atop = KRVCompassButton::imageTintedUsingColor(*image, tint);
  REQUIRE(atop);
  CHECK(atop->pixelWidth() == 1);  // scale 1: one pixel per point
  auto unscaled = image->withScale(1.0, platform::ImageOrientation::Up);
  auto atopFull = KRVCompassButton::imageTintedUsingColor(*unscaled, tint);
  for (int i = 0; i < 4; ++i) {
    CAPTURE(i);
    const Color& p = pixels[i];
    const double a = tint.alpha;
    CheckNear(PixelAt(*atopFull, i % 2, i / 2),
              {tint.red * a + p.red * (1 - a), tint.green * a + p.green * (1 - a),
               tint.blue * a + p.blue * (1 - a), p.alpha});
  }

  // The my-location icon comes in grey tone 7.
  KRVTestControlResources resources(krv_testing::RepoRoot() + "/resources");
  resources.images[kKRVMyLocationImageName] = image;
  auto icon = KRVUISettingsView::locationImage(&resources);
  REQUIRE(icon);
  CheckNear(PixelAt(*icon, 1, 0), {0.38, 0.38, 0.38, 0.5});
}

}  // namespace
