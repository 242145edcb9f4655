/*
 * Keeps a check box row's state, element identifier, box colour and accessibility hint and traits,
 * and pushes each real state change to the view that shows the row through a weakly held delegate.
 */
#include "uikit/checkbox_content_view_object.h"

#include "uikit/checkbox_content_view.h"
#include "uikit/resources.h"

// The base initialiser runs first, then every check box field is reset, so an object starts
// unchecked and trailing, with the blue group's regular box colour.
void KRVx_ZOVCheckboxContentViewObject::initWithTitle(Title title, Title subtitle,
                                                      ImagePtr image) {
  KRVx_ZOVTextContentViewObject::initWithTitle(std::move(title), std::move(subtitle),
                                               std::move(image));
  checked_ = false;
  checkboxIsLeading_ = false;
  elementID_ = 0;
  colorGroup_ = KRVx_VNTColorGroup::orvaneBlueColors();
  checkboxColor_ = colorGroup_->regularColor();
  setShouldLayoutForRTL(false);
  setAccessibilityTraits(accessibilityTraits() | platform::kAccessibilityTraitButton);
}

const KRVx_ZOVContentViewClass& KRVx_ZOVCheckboxContentViewObject::contentViewClass() const {
  return KRVx_ZOVCheckboxContentViewClass::shared();
}

void KRVx_ZOVCheckboxContentViewObject::setChecked(bool checked, bool animated) {
  // A repeated state returns here, so neither the hint, the traits nor the delegate is touched.
  if (checked == checked_) return;
  checked_ = checked;
  const auto& resources = KRVx_ZOVResources::sharedInstance();
  if (checked) {
    setAccessibilityHint(resources->contentViewsCheckBoxDeselectAccessibilityHint());
    setAccessibilityTraits(accessibilityTraits() | platform::kAccessibilityTraitSelected);
  } else {
    setAccessibilityHint(resources->contentViewsCheckBoxSelectAccessibilityHint());
    setAccessibilityTraits(accessibilityTraits() & ~platform::kAccessibilityTraitSelected);
  }
  // The delegate is held weakly; once the view is gone or detached, the change stays silent.
  if (auto delegate = delegate_.lock()) delegate->checkboxObject(*this, checked, animated);
}

void KRVx_ZOVCheckboxContentViewObject::setColorGroup(KRVx_VNTColorGroup::Ptr group) {
  colorGroup_ = std::move(group);
  // A null group keeps the box colour that was set before.
  if (colorGroup_) checkboxColor_ = colorGroup_->regularColor();
}
