#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/timer.h"
#include "platform/ui/image_view.h"

class KRVEntityRendererView;

// Keeps an on-screen GL view visible to layer-tree captures, whose drawing cannot see GL
// content: between the will- and did-screenshot notifications for the view's screen, a still
// image of its current frame lies directly above it in its superview. The image goes at the
// did-notification or after at most 0.5 s, whichever comes first. Main thread; the owner keeps
// it while the view is on screen with a renderer.
class KRVScreenshotOverlay {
 public:
  static constexpr double kTakedownDelay = 0.5;

  explicit KRVScreenshotOverlay(std::weak_ptr<KRVEntityRendererView> view);
  ~KRVScreenshotOverlay();
  KRVScreenshotOverlay(const KRVScreenshotOverlay&) = delete;
  KRVScreenshotOverlay& operator=(const KRVScreenshotOverlay&) = delete;

  void screenshotPrepare(const platform::Notification& notification);
  void screenshotCleanup();
  const std::shared_ptr<platform::ImageView>& snapshotOverlay() const { return snapshotOverlay_; }

 private:
  std::weak_ptr<KRVEntityRendererView> view_;
  std::shared_ptr<platform::ImageView> snapshotOverlay_;
  std::shared_ptr<platform::Timer> snapshotTakedownTimer_;
  std::vector<platform::NotificationObserverToken> observers_;
  // Lets the timer's block outlive this object safely.
  std::shared_ptr<KRVScreenshotOverlay*> self_;
};
