/*
 * Configures and builds section headers on top of the text content view. The object sets the
 * header kind, a light text color and fonts, and its content view class points at one shared class
 * object that creates the header views. Those views take no touches, get clear label backgrounds
 * and present themselves to accessibility as a header.
 */
#include "uikit/section_header_content_view.h"

#include "uikit/resources.h"
#include "uikit/typography.h"

void KRVx_ZOVSectionHeaderContentViewObject::initWithTitle(Title title, Title subtitle,
                                                           ImagePtr image) {
  KRVx_ZOVTextContentViewObject::initWithTitle(std::move(title), std::move(subtitle),
                                               std::move(image));
  // Set after the base initializer, so these values override whatever it chose.
  setElementKind(KRVx_ZOVElementKindHeader);
  setTextColor(KRVx_ZOVResources::sharedInstance()->lightTextColor());
  setTextFont(KRVx_ZOVTypography::body2Font());
  setDetailTextFont(KRVx_ZOVTypography::captionFont());
}

const KRVx_ZOVContentViewClass& KRVx_ZOVSectionHeaderContentViewObject::contentViewClass() const {
  return KRVx_ZOVSectionHeaderContentViewClass::shared();
}

const KRVx_ZOVSectionHeaderContentViewClass& KRVx_ZOVSectionHeaderContentViewClass::shared() {
  // A function-local static, created once on first use and shared by every header object.
  static const KRVx_ZOVSectionHeaderContentViewClass kClass;
  return kClass;
}

std::shared_ptr<platform::View> KRVx_ZOVSectionHeaderContentViewClass::makeView(
    const platform::Rect& frame) const {
  return KRVx_ZOVTextContentView::make<KRVx_ZOVSectionHeaderContentView>(*this, frame);
}

double KRVx_ZOVSectionHeaderContentViewClass::minimumTextFontSize() const {
  return KRVx_ZOVResources::sharedInstance()->minimumCardHeaderFontSize();
}

void KRVx_ZOVSectionHeaderContentView::initWithFrame() {
  KRVx_ZOVTextContentView::initWithFrame();
  textLabel()->setTextColor(KRVx_ZOVResources::sharedInstance()->lightTextColor());
  setUserInteractionEnabled(false);
  textLabel()->setBackgroundColor(platform::Color{0, 0, 0, 0});
  detailTextLabel()->setBackgroundColor(platform::Color{0, 0, 0, 0});
}

void KRVx_ZOVSectionHeaderContentView::layoutSubviews() {
  layoutTextSubviewsMirroringAs<KRVx_ZOVSectionHeaderContentView>();
}

uint64_t KRVx_ZOVSectionHeaderContentView::accessibilityTraits() const {
  return platform::kAccessibilityTraitHeader;
}

std::string KRVx_ZOVSectionHeaderContentView::accessibilityLabel() const {
  const std::string title = textLabel()->text();
  const std::string detail = detailTextLabel()->text();
  // Both present: "Inbox" and "3 new" read "Inbox, 3 new". With only one, that one is used; with
  // neither, the label is empty.
  if (!title.empty() && !detail.empty()) return title + ", " + detail;
  return title.empty() ? detail : title;
}
