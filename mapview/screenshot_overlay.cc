/*
 * Keeps a renderer view visible to layer-tree captures. The constructor registers for the will-
 * and did-screenshot notifications. The will-notification runs screenshotPrepare, which places a
 * still image view directly above the view and starts a one-shot timer. The did-notification and
 * the timer both run screenshotCleanup, which removes the image and the timer. Every callback
 * holds only a weak pointer to self_, a shared box holding this, so a callback that runs after
 * destruction finds nothing and does nothing.
 */
#include "mapview/screenshot_overlay.h"

#include <algorithm>
#include <string>

#include "mapview/gl_view_snapshot.h"
#include "mapview/screenshot_notifications.h"
#include "platform/ui/window.h"
#include "renderer/entity_renderer_view.h"

KRVScreenshotOverlay::KRVScreenshotOverlay(std::weak_ptr<KRVEntityRendererView> view)
    : view_(std::move(view)), self_(std::make_shared<KRVScreenshotOverlay*>(this)) {
  auto center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<KRVScreenshotOverlay*> weak = self_;
  observers_.push_back(center->addObserver(
      std::string(kKRVWillTakeScreenshotNotification), nullptr, nullptr,
      [weak](const platform::Notification& notification) {
        if (auto self = weak.lock()) (*self)->screenshotPrepare(notification);
      }));
  observers_.push_back(center->addObserver(std::string(kKRVDidTakeScreenshotNotification),
                                           nullptr, nullptr,
                                           [weak](const platform::Notification&) {
                                             if (auto self = weak.lock()) {
                                               (*self)->screenshotCleanup();
                                             }
                                           }));
}

KRVScreenshotOverlay::~KRVScreenshotOverlay() {
  auto center = platform::NotificationCenter::defaultCenter();
  for (auto token : observers_) center->removeObserver(token);
  screenshotCleanup();
}

void KRVScreenshotOverlay::screenshotPrepare(const platform::Notification& notification) {
  auto view = view_.lock();
  // A second will-notification while an overlay is up leaves the first one in place, and a hidden
  // or vanished view gets nothing.
  if (!view || snapshotOverlay_ || view->isHidden()) return;
  auto window = view->window();
  auto superview = view->superview();
  // The notification's object is compared by pointer with the window's screen, so a capture of
  // another screen places nothing.
  if (!window || !superview || notification.object.get() != window->screen().get()) return;
  auto image = KRVImageFromSelfSnapshot(*view);
  // If the snapshot fails, no overlay is placed and no timer is started.
  if (!image) return;
  snapshotOverlay_ = platform::ImageView::create(view->frame());
  snapshotOverlay_->setImage(image);
  snapshotOverlay_->setOpaque(true);
  const auto& siblings = superview->subviews();
  const auto at = std::find(siblings.begin(), siblings.end(), view);
  // Inserting one past the view's index puts the image just above it: a view at index 2 gets its
  // overlay at index 3.
  superview->insertSubview(snapshotOverlay_, static_cast<size_t>(at - siblings.begin()) + 1);
  std::weak_ptr<KRVScreenshotOverlay*> weak = self_;
  snapshotTakedownTimer_ =
      platform::Timer::scheduledTimer(kTakedownDelay, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) (*self)->screenshotCleanup();
      });
  snapshotTakedownTimer_->setTolerance(kTakedownDelay);
}

void KRVScreenshotOverlay::screenshotCleanup() {
  // Each part is released only if it is present, so the did-notification, the timer and the
  // destructor can each call this in any order.
  if (snapshotOverlay_) {
    snapshotOverlay_->removeFromSuperview();
    snapshotOverlay_.reset();
  }
  if (snapshotTakedownTimer_) {
    snapshotTakedownTimer_->invalidate();
    snapshotTakedownTimer_.reset();
  }
}
