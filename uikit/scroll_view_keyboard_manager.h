#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/delayed_perform.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/scroll_view.h"
#include "uikit/keyboard_watcher.h"

namespace platform {
class Window;
}

// What a keyboard manager asks about the view to keep in sight. Both questions are optional: a
// delegate answers one only when its capability query says so.
class ZOVScrollViewKeyboardManagerDelegate {
 public:
  virtual ~ZOVScrollViewKeyboardManagerDelegate() = default;
  virtual bool respondsToTargetView() const { return false; }
  // The view to keep visible (null: none, and the content moves by the keyboard's growth).
  virtual std::shared_ptr<platform::View> keyboardManagerTargetViewForScrollView(
      platform::ScrollView& /*scrollView*/) {
    return nullptr;
  }
  virtual bool respondsToTargetViewPadding() const { return false; }
  // The gap to keep between that view and the keyboard.
  virtual double keyboardManagerTargetViewPaddingForScrollView(
      platform::ScrollView& /*scrollView*/) {
    return 0;
  }
};

// Keeps the content of one scroll view usable above a docked keyboard: raises the bottom content
// and indicator insets by the part of the scroll view the keyboard covers and scrolls the view
// being edited (the first responder, or the delegate's target) to sit a padding above it. Every
// update adjusts by the difference to what it added before, and hiding the keyboard, detaching
// or destroying the manager takes back exactly what it added; an offset the user has scrolled
// since stays. Keyboard notifications of one run-loop turn lead to one animated update with the
// last one's user info. Holds its scroll view and delegate weakly. Main thread.
class KRVx_ZOVScrollViewKeyboardManager
    : public std::enable_shared_from_this<KRVx_ZOVScrollViewKeyboardManager> {
  struct Passkey {};

 public:
  static constexpr double kDefaultTargetPadding = 10;

  static std::shared_ptr<KRVx_ZOVScrollViewKeyboardManager> initWithScrollView(
      const std::shared_ptr<platform::ScrollView>& scrollView);
  explicit KRVx_ZOVScrollViewKeyboardManager(Passkey) {}
  ~KRVx_ZOVScrollViewKeyboardManager();
  KRVx_ZOVScrollViewKeyboardManager(const KRVx_ZOVScrollViewKeyboardManager&) = delete;
  KRVx_ZOVScrollViewKeyboardManager& operator=(const KRVx_ZOVScrollViewKeyboardManager&) = delete;

  std::shared_ptr<ZOVScrollViewKeyboardManagerDelegate> delegate() const {
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<ZOVScrollViewKeyboardManagerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<platform::ScrollView> scrollView() const { return scrollView_.lock(); }
  const std::shared_ptr<KRVx_ZOVKeyboardWatcher>& keyboardWatcher() const { return watcher_; }
  double insetBottomDelta() const { return insetBottomDelta_; }
  double modifiedContentOffsetY() const { return modifiedContentOffsetY_; }
  double contentOffsetYDelta() const { return contentOffsetYDelta_; }

  // Cancels the update still waiting and schedules one for the next turn with this user info.
  void updateScrollViewPositionWithKeyboardUserInfo(const platform::Value& userInfo);
  // The animated update: along the keyboard's duration and curve, moves the content for the
  // watcher's keyboard, or takes the changes back when there is none. Nothing off window.
  void delayedUpdateScrollViewPositionWithKeyboardUserInfo(const platform::Value& userInfo);
  void delayedUpdateScrollViewPosition();
  void restoreFromDeltas();

  std::shared_ptr<platform::View> viewToScroll() const;
  double targetOffset() const;
  // The keyboard of that height at the bottom of the window, in the window's coordinates.
  static platform::Rect keyboardFrameForWindow(const platform::Window& window,
                                               double keyboardOffset);

 private:
  std::weak_ptr<ZOVScrollViewKeyboardManagerDelegate> delegate_;
  std::weak_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<KRVx_ZOVKeyboardWatcher> watcher_;
  double insetBottomDelta_ = 0;
  double modifiedContentOffsetY_ = 0;
  double contentOffsetYDelta_ = 0;
  platform::DelayedPerform pendingUpdate_;
  std::vector<platform::NotificationObserverToken> observers_;
};

// The manager a scroll view keeps (an associated value): starting replaces (and so releases)
// any earlier one; stopping releases it, which takes its changes back at once.
void KRVx_zov_startHandlingKeyboardEventsWithDelegate(
    platform::ScrollView& scrollView,
    std::weak_ptr<ZOVScrollViewKeyboardManagerDelegate> delegate);
void KRVx_zov_stopHandlingKeyboardEvents(platform::ScrollView& scrollView);
void KRVx_zov_setKeyboardManager(platform::ScrollView& scrollView,
                                 std::shared_ptr<KRVx_ZOVScrollViewKeyboardManager> manager);
std::shared_ptr<KRVx_ZOVScrollViewKeyboardManager> KRVx_zov_keyboardManager(
    const platform::ScrollView& scrollView);
