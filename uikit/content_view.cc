/*
 * Supplies the shared class object of the base content view and the helpers a list reads: an
 * object's element kind defaults to item, and its row height to 0 when its view class gives none.
 */
#include "uikit/content_view.h"

namespace {

class BaseContentViewClass : public KRVx_ZOVContentViewClass {
 public:
  std::string className() const override { return "KRVx_ZOVBaseContentView"; }
  std::shared_ptr<platform::View> makeView(const platform::Rect& frame) const override {
    return platform::View::make<KRVx_ZOVBaseContentView>(frame);
  }
};

}  // namespace

uint64_t KRVx_ZOVElementKindOfObject(const ZOVContentViewObject& object) {
  return object.elementKind().value_or(KRVx_ZOVElementKindItem);
}

double KRVx_ZOVHeightForObject(const ZOVContentViewObject& object, double width) {
  return object.contentViewClass().heightForObject(object, width).value_or(0);
}

const KRVx_ZOVContentViewClass& KRVx_ZOVBaseContentViewObject::contentViewClass() const {
  return KRVx_ZOVBaseContentView::viewClass();
}

const KRVx_ZOVContentViewClass& KRVx_ZOVBaseContentView::viewClass() {
  // A function-local static, built once on first use; every base object and view hands back this
  // same instance.
  static const BaseContentViewClass kClass;
  return kClass;
}

void KRVx_ZOVBaseContentView::updateViewWithObject(
    const std::shared_ptr<ZOVContentViewObject>& object) {
  object_ = object;
}

void KRVx_ZOVBaseContentView::prepareForReuse() {
  // Drops the held object and resets accessibility traits so a reused view carries nothing over
  // from its previous row.
  object_.reset();
  setAccessibilityTraits(platform::kAccessibilityTraitNone);
}
