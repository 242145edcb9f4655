#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/geometry.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"
#include "uikit/color_group.h"
#include "uikit/ink_gesture_recognizer.h"
#include "uikit/ink_view.h"

class KRVx_WKCInkTouchController;

// Optional hooks of an ink touch controller's delegate. Each hook is asked only when its
// capability query answers true.
class WKCInkTouchControllerDelegate {
 public:
  virtual ~WKCInkTouchControllerDelegate() = default;

  // Places the default ink view itself (instead of it going on top of the view).
  virtual bool respondsToInsertInkView() const { return false; }
  virtual void inkTouchControllerInsertInkView(KRVx_WKCInkTouchController& /*controller*/,
                                               const std::shared_ptr<KRVx_WKCInkView>& /*inkView*/,
                                               const std::shared_ptr<platform::View>& /*view*/) {}
  // Supplies the ink view for a touch at a location in the view; none cancels the touch.
  virtual bool respondsToInkViewAtTouchLocation() const { return false; }
  virtual std::shared_ptr<KRVx_WKCInkView> inkTouchControllerInkViewAtTouchLocation(
      KRVx_WKCInkTouchController& /*controller*/, const platform::Point& /*location*/) {
    return nullptr;
  }
  // Whether a touch at a location in the view shows ink at all.
  virtual bool respondsToShouldProcessInkTouchesAtTouchLocation() const { return false; }
  virtual bool inkTouchControllerShouldProcessInkTouchesAtTouchLocation(
      KRVx_WKCInkTouchController& /*controller*/, const platform::Point& /*location*/) {
    return true;
  }
  // Told after ink spread in an ink view for a touch at a location in the view.
  virtual bool respondsToDidProcessInkView() const { return false; }
  virtual void inkTouchControllerDidProcessInkView(
      KRVx_WKCInkTouchController& /*controller*/,
      const std::shared_ptr<KRVx_WKCInkView>& /*inkView*/, const platform::Point& /*location*/) {}
};

// The kit's delegate, which may also refuse touches without looking at their location.
class VNTInkTouchControllerDelegate : public WKCInkTouchControllerDelegate {
 public:
  virtual bool respondsToShouldInkTouchControllerProcessInkTouches() const { return false; }
  virtual bool shouldInkTouchControllerProcessInkTouches(
      KRVx_WKCInkTouchController& /*controller*/) {
    return true;
  }
};

// Spreads and evaporates ink in a view from an ink gesture recogniser it attaches to the view:
// a touch going down spreads (at once, or 0.1 s later when the spread is delayed, unless the
// touch moved first), lifting it evaporates, a cancel resets. The ink goes into the default
// ink view or into one the delegate supplies per touch. The view is kept weakly and fixed at
// creation. Made with the static initialisers, main thread only.
class KRVx_WKCInkTouchController : public platform::GestureRecognizerDelegate,
                                   public std::enable_shared_from_this<KRVx_WKCInkTouchController> {
 public:
  static constexpr double kInkSpreadDelay = 0.1f;

  // Attaches the recogniser to the view and makes the default ink view (not yet added).
  static std::shared_ptr<KRVx_WKCInkTouchController> initWithView(
      const std::shared_ptr<platform::View>& view);
  // The kit additions: the controller, the ink colour (none keeps the default), the delegate,
  // and the default ink view added.
  static std::shared_ptr<KRVx_WKCInkTouchController> initWithTouchableView(
      const std::shared_ptr<platform::View>& view,
      std::weak_ptr<WKCInkTouchControllerDelegate> delegate);
  static std::shared_ptr<KRVx_WKCInkTouchController> initWithTouchableView(
      const std::shared_ptr<platform::View>& view,
      const std::shared_ptr<const KRVx_VNTColorGroup>& backgroundColorGroup,
      std::weak_ptr<WKCInkTouchControllerDelegate> delegate);
  static std::shared_ptr<KRVx_WKCInkTouchController> initWithTouchableView(
      const std::shared_ptr<platform::View>& view, std::optional<platform::Color> inkColor,
      std::weak_ptr<WKCInkTouchControllerDelegate> delegate);

  KRVx_WKCInkTouchController() = default;
  ~KRVx_WKCInkTouchController() override;
  KRVx_WKCInkTouchController(const KRVx_WKCInkTouchController&) = delete;
  KRVx_WKCInkTouchController& operator=(const KRVx_WKCInkTouchController&) = delete;

  std::shared_ptr<platform::View> view() const { return view_.lock(); }
  std::shared_ptr<platform::View> baseView() const { return view(); }
  std::shared_ptr<WKCInkTouchControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<WKCInkTouchControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::shared_ptr<KRVx_WKCInkGestureRecognizer>& gestureRecognizer() const {
    return gestureRecognizer_;
  }
  const std::shared_ptr<KRVx_WKCInkView>& defaultInkView() const { return defaultInkView_; }
  void setDefaultInkView(std::shared_ptr<KRVx_WKCInkView> view) {
    defaultInkView_ = std::move(view);
  }
  const std::shared_ptr<KRVx_WKCInkView>& inkView() const { return defaultInkView_; }
  void setInkView(std::shared_ptr<KRVx_WKCInkView> view) { setDefaultInkView(std::move(view)); }
  // The ink view of the current touch.
  const std::shared_ptr<KRVx_WKCInkView>& addedInkView() const { return addedInkView_; }
  bool delaysInkSpread() const { return delaysInkSpread_; }
  void setDelaysInkSpread(bool delays) { delaysInkSpread_ = delays; }
  bool delayResponseToTouch() const { return delaysInkSpread_; }
  void setDelayResponseToTouch(bool delays) { delaysInkSpread_ = delays; }
  // A spread is pending (or allowed).
  bool shouldRespondToTouch() const { return shouldRespondToTouch_; }
  // The last location while a spread is pending, else (0, 0).
  const platform::Point& previousLocation() const { return previousLocation_; }

  // The recogniser's settings.
  double dragCancelDistance() const;
  void setDragCancelDistance(double distance);
  bool cancelsOnDragOut() const;
  void setCancelsOnDragOut(bool cancels);
  std::optional<platform::Rect> targetBounds() const;
  void setTargetBounds(std::optional<platform::Rect> bounds);

  // Makes the default ink view the added one and places it, unless the delegate supplies ink
  // views per touch.
  void addInkView();
  void cancelInkTouchProcessing();
  // The delegate's ink view for a location in the view; else the added ink view when the
  // location lies inside it; else none.
  std::shared_ptr<KRVx_WKCInkView> inkViewAtTouchLocation(const platform::Point& location);
  // Disables and re-enables the recogniser, which cancels its gesture.
  void cancelInkGestureWithRecognizer(platform::GestureRecognizer& recognizer);
  // Spreads at a point in the added ink view for a touch at a location in the view, when a
  // spread is still pending.
  void touchBeganAtPoint(const platform::Point& point, const platform::Point& location);
  // The recogniser's action.
  void handleInkGesture(platform::GestureRecognizer& recognizer);

  // GestureRecognizerDelegate.
  bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
  bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer& recognizer,
                                                      platform::GestureRecognizer& other) override;

 private:
  void setUpWithView(const std::shared_ptr<platform::View>& view);

  std::weak_ptr<platform::View> view_;
  std::weak_ptr<WKCInkTouchControllerDelegate> delegate_;
  std::shared_ptr<KRVx_WKCInkGestureRecognizer> gestureRecognizer_;
  std::shared_ptr<KRVx_WKCInkView> defaultInkView_;
  std::shared_ptr<KRVx_WKCInkView> addedInkView_;
  bool delaysInkSpread_ = false;
  bool shouldRespondToTouch_ = false;
  platform::Point previousLocation_;
};
