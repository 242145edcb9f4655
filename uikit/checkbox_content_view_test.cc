/*
 * Checks the check box row against the kit's built sheets and a manual clock. It covers the sheet
 * shapes, the frame-by-frame animated toggle, the object's hints, traits and delegate calls, the
 * box and text frames in both edge positions and for right to left, and the detaching on reuse.
 * Helpers show an object in a laid-out view and read alpha values from the rendered box layer and
 * from sheet frames, compared within a tolerance.
 */
#include "uikit/checkbox_content_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/interface_environment.h"
#include "tests/support/test_paths.h"
#include "uikit/elapse_test_support.h"
#include "uikit/resources.h"

namespace {

using krv_testing::Elapse;

// The kit bundles of the build, on a screen of one pixel a point so that the tinted sheets
// keep the sheets' pixels.
struct CheckKitBundle {
  // The screen scale is saved before it is forced to 1, and the destructor puts it back, so later
  // tests see the device as before.
  CheckKitBundle() : scale(platform::Device::current()->screenScale()) {
    KRVx_ZOVResources::setBaseBundle(platform::Bundle::bundleWithPath(krv_testing::BuildRoot()));
    platform::Device::current()->setScreenScale(1);
  }
  ~CheckKitBundle() {
    KRVx_ZOVResources::setBaseBundle(nullptr);
    platform::Device::current()->setScreenScale(scale);
  }
  double scale;
};

class CheckRecorder : public ZOVCheckboxContentViewDelegate {
 public:
  // Each call is stored as a (state, animated) pair, so a test can check both how many calls came
  // and what each one carried.
  void checkboxObject(KRVx_ZOVCheckboxContentViewObject&, bool checked, bool animated) override {
    calls.push_back({checked, animated});
  }
  std::vector<std::pair<bool, bool>> calls;
};

std::shared_ptr<KRVx_ZOVCheckboxContentView> CheckboxShown(
    const std::shared_ptr<KRVx_ZOVCheckboxContentViewObject>& object, double width,
    double height) {
  // Laying out right away gives the box and text labels their final frames before any check reads
  // them.
  auto view = KRVx_ZOVCheckboxContentView::create({0, 0, width, height});
  view->updateViewWithObject(object);
  view->layoutIfNeeded();
  return view;
}

// The alpha of each pixel of the box as shown now, at one pixel a point.
std::vector<int> BoxAlpha(const KRVx_ZOVCheckboxContentView& view) {
  platform::LayerRenderer renderer;
  // Drawing the presentation layer captures the box mid-animation, not only its model state.
  renderer.setDrawsPresentation(true);
  auto image = renderer.renderImage(*view.checkboxView()->layer(), 1.0);
  std::vector<int> alpha;
  for (int y = 0; y < image->pixelHeight(); ++y) {
    // The low byte of each pixel is read as its alpha, row by row, so the vector length is width
    // times height of the box.
    for (int x = 0; x < image->pixelWidth(); ++x) alpha.push_back(image->rgbaAt(x, y) & 0xFF);
  }
  return alpha;
}

// The alpha of frame k of the sheet, 24 pixels a side.
std::vector<int> SheetFrameAlpha(const platform::Image& sheet, int k) {
  std::vector<int> alpha;
  for (int y = 0; y < 24; ++y) {
    // Frames are stacked vertically, so frame k starts at pixel row k * 24; frame 9 covers rows
    // 216 to 239.
    for (int x = 0; x < 24; ++x) alpha.push_back(sheet.rgbaAt(x, k * 24 + y) & 0xFF);
  }
  return alpha;
}

bool AlphaWithin(const std::vector<int>& a, const std::vector<int>& b, int tolerance) {
  // A size mismatch fails outright, so a box rendered at a size other than 24 by 24 never matches
  // a sheet frame.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

}  // namespace

TEST_CASE("The check sheets stack ten 24-point frames; the show run ends where the hide run starts") {
  CheckKitBundle bundle;
  auto show = KRVx_ZOVCheckboxContentViewClass::checkboxSpriteSheetForChecked(false);
  auto hide = KRVx_ZOVCheckboxContentViewClass::checkboxSpriteSheetForChecked(true);
  REQUIRE(show);
  REQUIRE(hide);
  // Ten 24-point frames stacked give 24 by 240.
  CHECK(show->size() == platform::Size{24, 240});
  CHECK(hide->size() == platform::Size{24, 240});
  // The last frame of the drawing-in sheet equals the first of the taking-away sheet, and the
  // reverse, so a finished run can rest on the other sheet's first frame with no visible jump.
  CHECK(SheetFrameAlpha(*show, 9) == SheetFrameAlpha(*hide, 0));
  CHECK(SheetFrameAlpha(*show, 0) == SheetFrameAlpha(*hide, 9));
  CHECK(SheetFrameAlpha(*show, 0) != SheetFrameAlpha(*show, 9));
}

TEST_CASE("An animated toggle plays the current sheet once and rests on the other") {
  CheckKitBundle bundle;
  platform::ManualTimeScope time(1'700'000'000.0, 500.0);
  auto show = KRVx_ZOVCheckboxContentViewClass::checkboxSpriteSheetForChecked(false);
  auto hide = KRVx_ZOVCheckboxContentViewClass::checkboxSpriteSheetForChecked(true);
  auto object = KRVx_ZOVCheckboxContentViewObject::objectWithText("Option", false, 7);
  auto view = CheckboxShown(object, 320, 56);
  // An unchecked object shows frame 0 of the drawing-in sheet before any toggle; a tolerance of 1
  // allows for tint rounding.
  CHECK(AlphaWithin(BoxAlpha(*view), SheetFrameAlpha(*show, 0), 1));

  struct Run {
    bool checked;
    const platform::Image* played;
    const platform::Image* rest;
  };
  // Checking plays the drawing-in sheet and rests on the taking-away sheet; unchecking plays the
  // taking-away sheet and rests on the drawing-in one.
  const Run runs[] = {{true, show.get(), hide.get()}, {false, hide.get(), show.get()}};
  for (const Run& run : runs) {
    CAPTURE(run.checked);
    object->setChecked(run.checked, true);
    CHECK(view->checkboxView()->isAnimating());
    // Each frame in turn at 60 frames a second, sampled in the middle of its sixtieth.
    Elapse(time, 0.5 / 60);
    // Frame k is sampled at (k + 0.5) / 60 seconds, for example frame 3 at 3.5 / 60, midway
    // through its own sixtieth.
    for (int k = 0; k < 10; ++k) {
      CAPTURE(k);
      CHECK(AlphaWithin(BoxAlpha(*view), SheetFrameAlpha(*run.played, k), 1));
      Elapse(time, 1.0 / 60);
    }
    // A further 0.1 seconds, past the ten frames, lets the run finish and the resting sheet go in
    // place.
    Elapse(time, 0.1);
    CHECK_FALSE(view->checkboxView()->isAnimating());
    CHECK(AlphaWithin(BoxAlpha(*view), SheetFrameAlpha(*run.rest, 0), 1));
    // The view's selected trait must follow the object's state after each run.
    CHECK((view->accessibilityTraits() & platform::kAccessibilityTraitSelected) ==
          (run.checked ? uint64_t{platform::kAccessibilityTraitSelected} : uint64_t{0}));
  }
  // The box keeps the object's colour.
  CHECK(view->checkboxView()->tintColor() == object->checkboxColor());
}

TEST_CASE("Check box objects: hints, traits and the delegate hear only real changes") {
  CheckKitBundle bundle;
  const auto& resources = KRVx_ZOVResources::sharedInstance();
  auto unchecked = KRVx_ZOVCheckboxContentViewObject::objectWithText("A", false, 1);
  // An object made unchecked has no hint yet, since the constructor's setChecked(false) matches
  // the initial state and returns early.
  CHECK(unchecked->accessibilityHint().empty());
  CHECK(unchecked->accessibilityTraits() == platform::kAccessibilityTraitButton);
  CHECK_FALSE(unchecked->shouldLayoutForRTL());
  CHECK(unchecked->elementID() == 1);
  CHECK_FALSE(unchecked->checkboxIsLeading());
  CHECK(unchecked->checkboxColor() == KRVx_VNTColorGroup::orvaneBlueColors()->regularColor());

  // Position 0 asks for a leading box.
  auto checked = KRVx_ZOVCheckboxContentViewObject::objectWithText("B", "detail", true, 2, 0);
  CHECK(checked->checkboxIsLeading());
  REQUIRE(checked->subtitle());
  CHECK(checked->accessibilityHint() == resources->contentViewsCheckBoxDeselectAccessibilityHint());
  CHECK(checked->accessibilityTraits() ==
        (platform::kAccessibilityTraitButton | platform::kAccessibilityTraitSelected));
  // Any nonzero position, here 1, gives a trailing box.
  CHECK_FALSE(KRVx_ZOVCheckboxContentViewObject::objectWithText("C", false, 3, 1)
                  ->checkboxIsLeading());

  auto recorder = std::make_shared<CheckRecorder>();
  checked->setDelegate(recorder);
  // Setting the state it already has reaches no delegate; the second unchecking is ignored the
  // same way, leaving one recorded call.
  checked->setChecked(true);
  CHECK(recorder->calls.empty());
  checked->setChecked(false, true);
  checked->setChecked(false, true);
  CHECK(recorder->calls == std::vector<std::pair<bool, bool>>{{false, true}});
  CHECK(checked->accessibilityHint() == resources->contentViewsCheckBoxSelectAccessibilityHint());
  CHECK(checked->accessibilityTraits() == platform::kAccessibilityTraitButton);

  checked->setColorGroup(KRVx_VNTColorGroup::orvaneRedColors());
  CHECK(checked->checkboxColor() == KRVx_VNTColorGroup::orvaneRedColors()->regularColor());
}

TEST_CASE("The box sits inside the class padding and the texts keep clear of it") {
  CheckKitBundle bundle;
  struct Case {
    uint64_t position;
    platform::Rect box;
    double textX, textMaxX;
  };
  // Trailing: the texts end 24 + 10 before the trailing padding; leading: they start at
  // 16 + 24 + 10.
  const Case cases[] = {{1, {280, 16, 24, 24}, 16, 270}, {0, {16, 16, 24, 24}, 50, 304}};
  // In a 320 by 56 row the box is centred at y (56 - 24) / 2 = 16; trailing, it sits at 320 - 16 -
  // 24 = 280 and the text ends 10 before it at 270; leading, the text ends at 320 - 16 = 304.
  for (const Case& c : cases) {
    CAPTURE(c.position);
    auto object = KRVx_ZOVCheckboxContentViewObject::objectWithText("Option", "Detail", false,
                                                                    1, c.position);
    auto view = CheckboxShown(object, 320, 56);
    CHECK(view->checkboxView()->frame() == c.box);
    const platform::Rect text = view->textLabel()->frame();
    CHECK(text.origin.x == c.textX);
    CHECK(text.origin.x + text.size.width == c.textMaxX);
    // The public frame method must agree with the frame that layout applied.
    CHECK(view->frameForCheckboxView(*view->checkboxView()) == c.box);
  }
}

TEST_CASE("A check box row mirrors for right to left only when its object asks") {
  CheckKitBundle bundle;
  // The layout policy and direction are global state, so the test resets both at its end to keep
  // later tests unaffected.
  KRVx_ZOVSetRTLLayoutPolicy(1);
  platform::InterfaceEnvironment::setLayoutDirection(
      platform::UserInterfaceLayoutDirection::kRightToLeft);
  REQUIRE(KRVx_ZOVShouldLayoutForRTL());
  auto object = KRVx_ZOVCheckboxContentViewObject::objectWithText("Option", false, 1);
  // Without the object's opt-in the box stays trailing at 280 even under right to left.
  CHECK(CheckboxShown(object, 320, 56)->checkboxView()->frame().origin.x == 280);
  object->setShouldLayoutForRTL(true);
  auto mirrored = CheckboxShown(object, 320, 56);
  // Mirrored, the box moves to the leading padding and the text starts after it at 16 + 24 + 10 =
  // 50.
  CHECK(mirrored->checkboxView()->frame().origin.x == 16);
  CHECK(mirrored->textLabel()->frame().origin.x == 50);
  KRVx_ZOVSetRTLLayoutPolicy(0);
  platform::InterfaceEnvironment::setLayoutDirection(
      platform::UserInterfaceLayoutDirection::kLeftToRight);
}

TEST_CASE("Reuse stops a running box animation and detaches the object") {
  CheckKitBundle bundle;
  platform::ManualTimeScope time(1'700'000'000.0, 500.0);
  auto object = KRVx_ZOVCheckboxContentViewObject::objectWithText("Option", false, 1);
  object->setAccessibilityIdentifier("option-1");
  auto view = CheckboxShown(object, 320, 56);
  // Showing the object makes the view its delegate and copies its accessibility identifier onto
  // the view.
  CHECK(object->delegate() == std::dynamic_pointer_cast<ZOVCheckboxContentViewDelegate>(view));
  CHECK(view->accessibilityIdentifier() == "option-1");
  object->setChecked(true, true);
  // Two sixtieths in, the run is still going, so reuse has a live animation to stop.
  Elapse(time, 2.0 / 60);
  REQUIRE(view->checkboxView()->isAnimating());

  view->prepareForReuse();
  CHECK_FALSE(view->checkboxView()->isAnimating());
  CHECK(object->delegate() == nullptr);
  CHECK(view->accessibilityIdentifier().empty());
  CHECK(view->object() == nullptr);
  // The cancelled run left the sheet it had; the object now changes silently.
  Elapse(time, 1);
  // With the delegate cleared, this change cannot reach the view, and the box stays still.
  object->setChecked(false, true);
  CHECK_FALSE(view->checkboxView()->isAnimating());
}
