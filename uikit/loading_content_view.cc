/*
 * Implements loading rows: the object, its class answers and the view. The object keeps a weak
 * link to whichever view shows it and forwards start and stop to that view's indicator. The class
 * object supplies the row height from the object's padding. The view creates and centres an
 * indicator and ties its animation to being shown. updateViewWithObject moves the object link from
 * the previous object to the new one.
 */
#include "uikit/loading_content_view.h"

#include <cmath>

#include "uikit/text_content_view_object.h"

const KRVx_ZOVContentViewClass& KRVx_ZOVLoadingContentViewObject::contentViewClass() const {
  return KRVx_ZOVLoadingContentViewClass::shared();
}

void KRVx_ZOVLoadingContentViewObject::startAnimating() {
  auto view = loadingContentView();
  // Nothing happens when no live view shows the object or that view has no indicator.
  if (view && view->activityIndicatorView()) view->activityIndicatorView()->startAnimating();
}

void KRVx_ZOVLoadingContentViewObject::stopAnimating() {
  auto view = loadingContentView();
  if (view && view->activityIndicatorView()) view->activityIndicatorView()->stopAnimating();
}

const KRVx_ZOVLoadingContentViewClass& KRVx_ZOVLoadingContentViewClass::shared() {
  // There is a single instance, so contentViewClass returns the same address on every call.
  static const KRVx_ZOVLoadingContentViewClass instance;
  return instance;
}

std::shared_ptr<platform::View> KRVx_ZOVLoadingContentViewClass::makeView(
    const platform::Rect& frame) const {
  return KRVx_ZOVLoadingContentView::create(frame);
}

std::optional<double> KRVx_ZOVLoadingContentViewClass::heightForObject(
    const ZOVContentViewObject& object, double /*width*/) const {
  double padding = 0;
  if (const auto* loading = dynamic_cast<const KRVx_ZOVLoadingContentViewObject*>(&object)) {
    // Only loading objects contribute padding; any other object adds zero. The width plays no
    // part. With the default 32 and 32 the height is 64 plus the indicator height (88 in total).
    // Padding {10,0,6,0} gives 16 plus the indicator height.
    padding = loading->padding().top + loading->padding().bottom;
  }
  return padding + KRVx_VNTActivityIndicator::kDefaultHeight;
}

std::shared_ptr<KRVx_ZOVLoadingContentView> KRVx_ZOVLoadingContentView::create(
    const platform::Rect& frame) {
  auto view = View::make<KRVx_ZOVLoadingContentView>(frame);
  view->setAccessibilityIdentifier(kAutomationIdentifier);
  view->setIsAccessibilityElement(true);
  // The indicator starts from a zero rect, sizeToFit gives it its natural size, and it runs at
  // once, before any object arrives.
  view->indicator_ = KRVx_VNTActivityIndicator::initWithFrame(platform::Rect());
  view->indicator_->sizeToFit();
  view->indicator_->startAnimating();
  view->addSubview(view->indicator_);
  return view;
}

void KRVx_ZOVLoadingContentView::setHidden(bool hidden) {
  if (indicator_) {
    // The state changes only when it differs, so a running animation is not restarted.
    if (hidden && indicator_->isAnimating()) {
      indicator_->stopAnimating();
    } else if (!hidden && !indicator_->isAnimating()) {
      indicator_->startAnimating();
    }
  }
  KRVx_ZOVBaseContentView::setHidden(hidden);
}

void KRVx_ZOVLoadingContentView::layoutSubviews() {
  KRVx_ZOVBaseContentView::layoutSubviews();
  if (!indicator_) return;
  const auto size = indicator_->frame().size;
  const auto area = bounds().size;
  // Centred and floored to whole points. For a 320 by 88 row and a 24-point indicator, the origin
  // is (148, 32). An indicator larger than the bounds gets a negative origin.
  indicator_->setFrame(platform::Rect(std::floor((area.width - size.width) / 2),
                                      std::floor((area.height - size.height) / 2), size.width,
                                      size.height));
}

void KRVx_ZOVLoadingContentView::updateViewWithObject(
    const std::shared_ptr<ZOVContentViewObject>& object) {
  // The object shown before no longer reaches this view, so that it cannot stop the indicator
  // of the row that has moved on.
  if (auto previous = std::dynamic_pointer_cast<KRVx_ZOVLoadingContentViewObject>(this->object())) {
    // The link is cleared only when the previous object differs from the new one and still points
    // at this view. An object that another view now shows keeps its link.
    if (previous != object && previous->loadingContentView().get() == this) {
      previous->setLoadingContentView({});
    }
  }
  KRVx_ZOVBaseContentView::updateViewWithObject(object);
  std::optional<std::string> identifier;
  bool hasIdentifier = false;
  if (auto loading = std::dynamic_pointer_cast<KRVx_ZOVLoadingContentViewObject>(object)) {
    // The new object gets a weak link to this view, so its start and stop reach this indicator.
    loading->setLoadingContentView(
        std::static_pointer_cast<KRVx_ZOVLoadingContentView>(shared_from_this()));
    identifier = loading->accessibilityIdentifier();
    hasIdentifier = true;
  } else if (auto text = std::dynamic_pointer_cast<KRVx_ZOVTextContentViewObject>(object)) {
    identifier = text->accessibilityIdentifier();
    hasIdentifier = true;
  }
  // An object that carries an identifier gives it to the view, also when it has none.
  if (hasIdentifier) setAccessibilityIdentifier(identifier.value_or(""));
  // Every update restarts the indicator, even after the object stopped it.
  if (indicator_) indicator_->startAnimating();
}
