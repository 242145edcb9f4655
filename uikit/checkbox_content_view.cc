/*
 * Adds a sprite-animated checkbox to the text content view, placed leading or trailing as the
 * row's checkbox object says. The class widens the text insets to clear the box and picks the
 * sprite sheet for a state. The view places the box on layout, makes itself the object's delegate
 * on update and drops that on reuse. The object's callback ends in updateCheckmarkWithChecked,
 * which also keeps the Selected accessibility trait in step.
 */
#include "uikit/checkbox_content_view.h"

#include <cmath>

#include "uikit/resources.h"

const KRVx_ZOVCheckboxContentViewClass& KRVx_ZOVCheckboxContentViewClass::shared() {
  // Function-local static, built once on first use.
  static const KRVx_ZOVCheckboxContentViewClass kClass;
  return kClass;
}

std::shared_ptr<platform::View> KRVx_ZOVCheckboxContentViewClass::makeView(
    const platform::Rect& frame) const {
  return KRVx_ZOVTextContentView::make<KRVx_ZOVCheckboxContentView>(*this, frame);
}

platform::EdgeInsets KRVx_ZOVCheckboxContentViewClass::textInsetsFromObject(
    const ZOVContentViewObject* object) const {
  platform::EdgeInsets insets = KRVx_ZOVTextContentViewClass::textInsetsFromObject(object);
  const auto* checkbox = dynamic_cast<const KRVx_ZOVCheckboxContentViewObject*>(object);
  if (!checkbox) return insets;
  const platform::Size size = checkbox->checkboxSize();
  if (checkbox->checkboxIsLeading()) {
    // Leading replaces the left inset, so width 24 and margin 8 give 32. Trailing adds width plus
    // 10 to the right, so 24 adds 34.
    insets.left = size.width + checkbox->imageMargin();
  } else {
    insets.right += size.width + 10;
  }
  return insets;
}

std::shared_ptr<const platform::Image> KRVx_ZOVCheckboxContentViewClass::checkboxSpriteSheetForChecked(
    bool checked) {
  return KRVx_ZOVResources::sharedInstance()->imageWithResourceName(
      checked ? "zov_sprite_check__hide" : "zov_sprite_check__show", std::nullopt);
}

void KRVx_ZOVCheckboxContentView::initWithFrame() {
  KRVx_ZOVTextContentView::initWithFrame();
  box_ = KRVx_WKFSpritedAnimationView::initWithSpriteSheetImage(
      KRVx_ZOVCheckboxContentViewClass::checkboxSpriteSheetForChecked(false));
  // A starting frame only; layoutSubviews moves the box to frameForCheckboxView's rect.
  box_->setFrame({16, 16, 24, 24});
  box_->setTintColor(KRVx_VNTColorGroup::orvaneBlueColors()->regularColor());
  addSubview(box_);
}

std::shared_ptr<KRVx_ZOVCheckboxContentViewObject> KRVx_ZOVCheckboxContentView::checkboxObject()
    const {
  return std::dynamic_pointer_cast<KRVx_ZOVCheckboxContentViewObject>(object());
}

void KRVx_ZOVCheckboxContentView::updateViewWithObject(
    const std::shared_ptr<ZOVContentViewObject>& object) {
  KRVx_ZOVTextContentView::updateViewWithObject(object);
  auto checkbox = checkboxObject();
  // checkboxObject() is null for objects of another type, and then the rest is skipped.
  if (!checkbox) return;
  checkbox->setDelegate(std::dynamic_pointer_cast<ZOVCheckboxContentViewDelegate>(
      std::static_pointer_cast<KRVx_ZOVCheckboxContentView>(shared_from_this())));
  setAccessibilityIdentifier(checkbox->accessibilityIdentifier());
  // Not animated, so a refreshed or reused view shows the object's state at once.
  updateCheckmarkWithChecked(checkbox->isChecked(), false);
  box_->setTintColor(checkbox->checkboxColor());
}

void KRVx_ZOVCheckboxContentView::prepareForReuse() {
  box_->stop();
  // Clearing the delegate keeps the previous object from driving this view after it shows another
  // row.
  if (auto checkbox = checkboxObject()) checkbox->setDelegate({});
  setAccessibilityIdentifier({});
  KRVx_ZOVTextContentView::prepareForReuse();
}

void KRVx_ZOVCheckboxContentView::layoutSubviews() {
  layoutTextSubviewsMirroringAs<KRVx_ZOVCheckboxContentView>(
      [this] { box_->setFrame(frameForCheckboxView(*box_)); });
}

platform::Rect KRVx_ZOVCheckboxContentView::frameForCheckboxView(const platform::View&) const {
  // The class's padding, not the object's: the box keeps its place whatever the row's insets.
  const platform::EdgeInsets padding = contentViewClass().padding();
  auto checkbox = checkboxObject();
  const platform::Size size = checkbox ? checkbox->checkboxSize() : platform::Size{24, 24};
  const bool leading = checkbox && checkbox->checkboxIsLeading();
  const platform::Rect b = bounds();
  // Centred and floored: height 50 with a 24-point box gives y 13. Trailing in width 320 with
  // right padding 16 gives x 280.
  const double y = std::floor((b.size.height - size.height) / 2);
  const double x = leading ? padding.left : b.size.width - size.width - padding.right;
  return {x, y, size.width, size.height};
}

void KRVx_ZOVCheckboxContentView::updateCheckmarkWithChecked(bool checked, bool animated) {
  // The qualified call reads the base class's traits; only the Selected bit is set or cleared.
  const uint64_t traits = View::accessibilityTraits();
  setAccessibilityTraits(checked ? traits | platform::kAccessibilityTraitSelected
                                 : traits & ~platform::kAccessibilityTraitSelected);
  auto sheet = KRVx_ZOVCheckboxContentViewClass::checkboxSpriteSheetForChecked(checked);
  if (!animated) {
    box_->setSpriteSheetImage(std::move(sheet));
    return;
  }
  std::weak_ptr<KRVx_WKFSpritedAnimationView> box = box_;
  // The completion holds the box weakly, so a pending run does not keep it alive. It carries the
  // new sheet, which is shown only when the run finishes.
  box_->startAnimatingWithCompletion([box, sheet = std::move(sheet)](bool finished) {
    // A cancelled run leaves the sheet it had.
    if (!finished) return;
    if (auto shown = box.lock()) shown->setSpriteSheetImage(sheet);
  });
}

void KRVx_ZOVCheckboxContentView::checkboxObject(KRVx_ZOVCheckboxContentViewObject&,
                                                 bool didUpdateChecked, bool animated) {
  // The object's delegate callback; the flag it passes is the new checked state.
  updateCheckmarkWithChecked(didUpdateChecked, animated);
}
