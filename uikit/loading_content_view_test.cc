#include "uikit/loading_content_view.h"

#include <doctest/doctest.h>

#include "platform/foundation/time_source.h"
#include "platform/ui/window.h"
#include "uikit/elapse_test_support.h"
#include "uikit/text_content_view_object.h"

namespace {

using platform::Rect;

TEST_CASE("A loading row is the indicator's height plus the object's padding") {
  auto object = KRVx_ZOVLoadingContentViewObject::loadingContentViewObject();
  CHECK(&object->contentViewClass() == &KRVx_ZOVLoadingContentViewClass::shared());
  CHECK(KRVx_ZOVHeightForObject(*object, 320) == 88);
  object->setPadding({10, 0, 6, 0});
  CHECK(KRVx_ZOVHeightForObject(*object, 320) == 40);
  // Another kind of object shown by the loading view has no padding of its own.
  KRVx_ZOVBaseContentViewObject other;
  CHECK(KRVx_ZOVLoadingContentViewClass::shared().heightForObject(other, 320) == 24);
}

TEST_CASE("A loading row's indicator runs while the row is shown") {
  platform::ManualTimeScope time;
  auto window = platform::Window::create(Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto view = std::static_pointer_cast<KRVx_ZOVLoadingContentView>(
      KRVx_ZOVLoadingContentViewClass::shared().makeView(Rect(0, 0, 320, 88)));
  const auto& indicator = view->activityIndicatorView();
  REQUIRE(indicator);
  CHECK(indicator->superview().get() == view.get());
  CHECK(indicator->isAnimating());
  CHECK(view->accessibilityIdentifier() == "ZOVLoadingContentViewAutomationIdentifier");
  CHECK(view->isAccessibilityElement());
  window->addSubview(view);
  window->layoutIfNeeded();
  const auto box = indicator->frame();
  CHECK(box.minX() == std::floor((320 - box.size.width) / 2));
  CHECK(box.minY() == std::floor((88 - box.size.height) / 2));
  // On screen and running, the arc animates.
  CHECK_FALSE(indicator->strokeLayer()->animationKeys().empty());

  auto first = KRVx_ZOVLoadingContentViewObject::loadingContentViewObject();
  first->setAccessibilityIdentifier("first-loading-row");
  view->updateViewWithObject(first);
  CHECK(first->loadingContentView() == view);
  CHECK(view->accessibilityIdentifier() == "first-loading-row");

  view->setHidden(true);
  CHECK(view->isHidden());
  CHECK_FALSE(indicator->isAnimating());
  krv_testing::Elapse(time, 0.5);  // the fade-out ends and takes the animations away
  CHECK(indicator->strokeLayer()->animationKeys().empty());
  view->setHidden(false);
  CHECK(indicator->isAnimating());
  CHECK_FALSE(indicator->strokeLayer()->animationKeys().empty());

  first->stopAnimating();
  CHECK_FALSE(indicator->isAnimating());
  first->startAnimating();
  CHECK(indicator->isAnimating());

  // The view moves on to another object: the first no longer reaches it.
  auto second = KRVx_ZOVLoadingContentViewObject::loadingContentViewObject();
  view->updateViewWithObject(second);
  CHECK(view->accessibilityIdentifier().empty());  // the object's (none) replaces the old one
  CHECK(first->loadingContentView() == nullptr);
  first->stopAnimating();
  CHECK(indicator->isAnimating());
  second->stopAnimating();
  CHECK_FALSE(indicator->isAnimating());
  // Showing an object starts the indicator again.
  view->updateViewWithObject(second);
  CHECK(indicator->isAnimating());

  // An object that no view shows starts and stops nothing.
  second->stopAnimating();
  auto unseen = KRVx_ZOVLoadingContentViewObject::loadingContentViewObject();
  unseen->startAnimating();
  CHECK(unseen->loadingContentView() == nullptr);
  CHECK_FALSE(indicator->isAnimating());
  second->startAnimating();
  unseen->stopAnimating();
  CHECK(indicator->isAnimating());

  // The row is never selected or highlighted, and reuse keeps its object.
  view->setSelected(true);
  view->setHighlighted(true);
  CHECK_FALSE(view->isSelected());
  CHECK_FALSE(view->isHighlighted());
  view->prepareForReuse();
  CHECK(view->object() == second);
}

}  // namespace
