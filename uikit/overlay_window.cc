/*
 * Keeps overlay views above the rest of a window, stacked by a level stored on each view as an
 * associated value. activateOverlay inserts a view into both the overlays_ list and the container
 * at the same index. Any removal from the container, however it happens, reaches
 * noteOverlayRemoved through the container's willRemoveSubview, which drops the entry and its
 * level. Each change then updates the container's hidden state and accessibility modality, and
 * didAddSubview moves the container back in front whenever other subviews are added.
 */
#include "uikit/overlay_window.h"

#include <algorithm>
#include <any>

#include "platform/ui/associated_values.h"

namespace {

// The associated-value key under which each overlay's level is kept.
constexpr const char kLevelKey[] = "kLevelKey";

}  // namespace

void KRVx_WKCOverlayWindowContainerView::willRemoveSubview(platform::View& subview) {
  View::willRemoveSubview(subview);
  // The container tells its window before an overlay leaves, so removeFromSuperview called from
  // anywhere keeps the list and levels in step.
  if (auto window = std::dynamic_pointer_cast<KRVx_WKCOverlayWindow>(this->window())) {
    window->noteOverlayRemoved(&subview);
  }
}

std::shared_ptr<platform::View> KRVx_WKCOverlayWindowContainerView::hitTest(
    const platform::Point& point) {
  auto hit = View::hitTest(point);
  // Returning null when only the container itself is hit lets the touch go to views beneath it;
  // hits on overlays are returned unchanged.
  return hit.get() == this ? nullptr : hit;
}

std::shared_ptr<KRVx_WKCOverlayWindow> KRVx_WKCOverlayWindow::initWithFrame(
    const platform::Rect& frame) {
  auto window = make<KRVx_WKCOverlayWindow>(frame);
  // commonInit runs only once make has returned a shared_ptr, because it calls shared_from_this.
  window->commonInit();
  return window;
}

std::shared_ptr<KRVx_ZOVOverlayWindow> KRVx_ZOVOverlayWindow::initWithFrame(
    const platform::Rect& frame) {
  auto window = make<KRVx_ZOVOverlayWindow>(frame);
  window->commonInit();
  return window;
}

KRVx_WKCOverlayWindow::~KRVx_WKCOverlayWindow() {
  // A zero token means no observer was registered.
  if (rotationToken_) platform::NotificationCenter::defaultCenter()->removeObserver(rotationToken_);
}

void KRVx_WKCOverlayWindow::commonInit() {
  setBackgroundColor(platform::Color{0, 0, 0, 0});
  container_ = make<KRVx_WKCOverlayWindowContainerView>(bounds());
  container_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                                  platform::kViewAutoresizingFlexibleHeight);
  container_->setBackgroundColor(platform::Color{0, 0, 0, 0});
  addSubview(container_);
  std::weak_ptr<KRVx_WKCOverlayWindow> weak =
      std::static_pointer_cast<KRVx_WKCOverlayWindow>(shared_from_this());
  // The closure holds only a weak pointer, so the observer does not keep the window alive and does
  // nothing once it is gone.
  rotationToken_ = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(platform::kApplicationWillChangeStatusBarOrientationNotification), nullptr,
      nullptr, [weak](const platform::Notification& notification) {
        auto window = weak.lock();
        if (!window) return;
        const int64_t orientation =
            notification.userInfo[platform::kApplicationStatusBarOrientationUserInfoKey]
                .intValue();
        window->updateOverlayViewForOrientation(
            static_cast<platform::InterfaceOrientation>(orientation));
      });
  // Applies the current orientation and hides the still-empty container.
  updateOverlayViewForOrientation(platform::Application::shared()->statusBarOrientation());
  updateOverlayHiddenState();
}

void KRVx_WKCOverlayWindow::updateOverlayViewForOrientation(platform::InterfaceOrientation) {}

double KRVx_WKCOverlayWindow::windowLevelForOverlay(const platform::View& view) {
  std::any level = platform::AssociatedValues::get(view, kLevelKey);
  const double* value = std::any_cast<double>(&level);
  // Levels read back through float, so a level of 0.1 compares as 0.100000001…; a missing value or
  // one that is not a double gives 0.
  return value ? static_cast<double>(static_cast<float>(*value)) : 0;
}

void KRVx_WKCOverlayWindow::setLevelForOverlay(double level, const platform::View& view) {
  platform::AssociatedValues::set(view, kLevelKey, level);
}

void KRVx_WKCOverlayWindow::removeLevelForOverlay(const platform::View& view) {
  // Storing an empty value clears the level, so later reads return 0.
  platform::AssociatedValues::set(view, kLevelKey, std::any());
}

void KRVx_WKCOverlayWindow::activateOverlay(const std::shared_ptr<platform::View>& view,
                                            double level) {
  if (!view) return;
  // For an overlay already shown, this removal goes through noteOverlayRemoved, erasing its old
  // entry before the search below.
  view->removeFromSuperview();
  size_t index = overlays_.size();
  for (size_t i = 0; i < overlays_.size(); ++i) {
    // Strictly greater, so a view joins after others of equal level: with levels 0, 1, 1, 3 a new
    // level-1 overlay goes in at index 3.
    if (windowLevelForOverlay(*overlays_[i]) > level) {
      index = i;
      break;
    }
  }
  const platform::Rect bounds = container_ ? container_->bounds() : platform::Rect();
  view->setBounds(bounds);
  // Centred with the container's bounds, so the overlay fills the container exactly.
  view->setCenter({bounds.size.width / 2, bounds.size.height / 2});
  view->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                            platform::kViewAutoresizingFlexibleHeight);
  setLevelForOverlay(level, *view);
  overlays_.insert(overlays_.begin() + static_cast<std::ptrdiff_t>(index), view);
  // The same index keeps the container's subview order matching overlays_.
  container_->insertSubview(view, index);
  updateOverlayHiddenState();
}

void KRVx_WKCOverlayWindow::deactivateOverlay(const std::shared_ptr<platform::View>& view) {
  if (view && std::find(overlays_.begin(), overlays_.end(), view) != overlays_.end()) {
    // The list is updated by noteOverlayRemoved, reached through the container's
    // willRemoveSubview.
    view->removeFromSuperview();
  }
}

void KRVx_WKCOverlayWindow::noteOverlayRemoved(platform::View* view) {
  if (!view) return;
  // Matched by address, because the removal hook passes a plain reference.
  auto it = std::find_if(overlays_.begin(), overlays_.end(),
                         [&](const auto& overlay) { return overlay.get() == view; });
  if (it == overlays_.end()) return;
  removeLevelForOverlay(*view);
  overlays_.erase(it);
  updateOverlayHiddenState();
}

void KRVx_WKCOverlayWindow::updateOverlayHiddenState() {
  // Hidden exactly while there are no overlays.
  if (container_) container_->setHidden(overlays_.empty());
  updateAccessibilityIsModal();
}

void KRVx_WKCOverlayWindow::updateAccessibilityIsModal() {
  if (!container_) return;
  // The container is modal when at least one overlay is modal.
  container_->setAccessibilityViewIsModal(
      std::any_of(overlays_.begin(), overlays_.end(),
                  [](const auto& overlay) { return overlay->accessibilityViewIsModal(); }));
}

void KRVx_WKCOverlayWindow::didAddSubview(platform::View& subview) {
  Window::didAddSubview(subview);
  // Views added later never cover the overlays.
  if (container_ && &subview != container_.get()) addSubview(container_);
}
