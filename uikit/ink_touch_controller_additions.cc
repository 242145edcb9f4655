// The kit additions of the ink touch controller: initialisers that take the touchable view, an
// ink colour or a colour group, and the delegate, and add the default ink view at once.
#include <utility>

#include "uikit/ink_touch_controller.h"

std::shared_ptr<KRVx_WKCInkTouchController> KRVx_WKCInkTouchController::initWithTouchableView(
    const std::shared_ptr<platform::View>& view,
    std::weak_ptr<WKCInkTouchControllerDelegate> delegate) {
  return initWithTouchableView(view, std::shared_ptr<const KRVx_VNTColorGroup>(),
                               std::move(delegate));
}

std::shared_ptr<KRVx_WKCInkTouchController> KRVx_WKCInkTouchController::initWithTouchableView(
    const std::shared_ptr<platform::View>& view,
    const std::shared_ptr<const KRVx_VNTColorGroup>& backgroundColorGroup,
    std::weak_ptr<WKCInkTouchControllerDelegate> delegate) {
  std::optional<platform::Color> ink;
  if (backgroundColorGroup) ink = backgroundColorGroup->buttonInkColor();
  return initWithTouchableView(view, ink, std::move(delegate));
}

std::shared_ptr<KRVx_WKCInkTouchController> KRVx_WKCInkTouchController::initWithTouchableView(
    const std::shared_ptr<platform::View>& view, std::optional<platform::Color> inkColor,
    std::weak_ptr<WKCInkTouchControllerDelegate> delegate) {
  auto controller = initWithView(view);
  controller->defaultInkView()->setInkColor(std::move(inkColor));
  controller->setDelegate(std::move(delegate));
  controller->addInkView();
  return controller;
}
