/*
 * Ties wrapped text objects to one shared class, which builds wrapped views; those views lay out
 * their labels with the base text layout and add nothing of their own.
 */
#include "uikit/wrapped_text_content_view.h"

const KRVx_ZOVContentViewClass& KRVx_ZOVWrappedTextContentViewObject::contentViewClass() const {
  return KRVx_ZOVWrappedTextContentViewClass::shared();
}

const KRVx_ZOVWrappedTextContentViewClass& KRVx_ZOVWrappedTextContentViewClass::shared() {
  static const KRVx_ZOVWrappedTextContentViewClass kClass;
  return kClass;
}

std::shared_ptr<platform::View> KRVx_ZOVWrappedTextContentViewClass::makeView(
    const platform::Rect& frame) const {
  return KRVx_ZOVTextContentView::make<KRVx_ZOVWrappedTextContentView>(*this, frame);
}

void KRVx_ZOVWrappedTextContentView::layoutSubviews() {
  // No callback is given, so only the base text layout runs.
  layoutTextSubviewsMirroringAs<KRVx_ZOVWrappedTextContentView>();
}
