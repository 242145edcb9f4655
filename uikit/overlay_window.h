#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

class KRVx_WKCOverlayWindow;

// The full-size view of an overlay window that holds its overlays. Removing an overlay from it
// by any means keeps the window's list and levels right; touches that hit no overlay pass
// through to the window's other views.
class KRVx_WKCOverlayWindowContainerView : public platform::View {
 public:
  void willRemoveSubview(platform::View& subview) override;
  std::shared_ptr<platform::View> hitTest(const platform::Point& point) override;
};

// A window that shows overlay views (banners, dialogs, snack bars) above everything else it
// holds, stacked by a numeric level. The overlays live in a container that stays the window's
// frontmost subview, is hidden while no overlay is shown and is accessibility-modal while any
// overlay is. Main thread only.
class KRVx_WKCOverlayWindow : public platform::Window {
 public:
  static std::shared_ptr<KRVx_WKCOverlayWindow> initWithFrame(const platform::Rect& frame);

  ~KRVx_WKCOverlayWindow() override;

  // Lowest level first, which is also their order in the container.
  const std::vector<std::shared_ptr<platform::View>>& overlays() const { return overlays_; }
  const std::shared_ptr<KRVx_WKCOverlayWindowContainerView>& overlayView() const {
    return container_;
  }

  // Shows the view above the overlays of its level or lower and below higher ones, filling the
  // container; an overlay already shown moves to its new level. Nothing for null.
  void activateOverlay(const std::shared_ptr<platform::View>& view, double level);
  // Takes an overlay away; other views are left alone.
  void deactivateOverlay(const std::shared_ptr<platform::View>& view);

  // The level kept on the view, read back in single precision; 0 when it has none.
  static double windowLevelForOverlay(const platform::View& view);
  static void setLevelForOverlay(double level, const platform::View& view);
  static void removeLevelForOverlay(const platform::View& view);

  // Bookkeeping after an overlay left the container; other views are ignored.
  void noteOverlayRemoved(platform::View* view);
  void updateOverlayHiddenState();
  void updateAccessibilityIsModal();
  // The status bar's orientation; nothing depends on it while screens keep one coordinate space
  // and the container follows the window.
  void updateOverlayViewForOrientation(platform::InterfaceOrientation orientation);

  void didAddSubview(platform::View& subview) override;

  // The window's set-up once it exists (the factories call it).
  void commonInit();

 private:
  std::vector<std::shared_ptr<platform::View>> overlays_;
  std::shared_ptr<KRVx_WKCOverlayWindowContainerView> container_;
  platform::NotificationObserverToken rotationToken_ = 0;
};

// The overlay window under the kit's own name.
class KRVx_ZOVOverlayWindow : public KRVx_WKCOverlayWindow {
 public:
  static std::shared_ptr<KRVx_ZOVOverlayWindow> initWithFrame(const platform::Rect& frame);
};
