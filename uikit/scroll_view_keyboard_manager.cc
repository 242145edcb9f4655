/*
 * Keeps one scroll view's content usable while a docked keyboard covers part of it, driven by the
 * shared keyboard watcher's notifications. Each notification only schedules work. The scheduled
 * update then animates either an adjustment or a full restore, chosen by the watcher's keyboard
 * height at that moment. Every change to the bottom insets and content offset is counted in the
 * manager's deltas, so restoreFromDeltas subtracts exactly what was added, whether it is called on
 * a hide, by the destructor or on replacement. The free functions store the manager as an
 * associated value of its scroll view.
 */
#include "uikit/scroll_view_keyboard_manager.h"

#include <string>
#include <utility>

#include "platform/ui/associated_values.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/window.h"
#include "uikit/animation_curve.h"
#include "uikit/utilities.h"

namespace {

// The single key under which a scroll view keeps its manager, so a second start overwrites the
// first manager.
constexpr const char kKeyboardManagerKey[] = "KRVx_ZOVScrollViewKeyboardManager";

}  // namespace

std::shared_ptr<KRVx_ZOVScrollViewKeyboardManager>
KRVx_ZOVScrollViewKeyboardManager::initWithScrollView(
    const std::shared_ptr<platform::ScrollView>& scrollView) {
  // Passkey is private, so a manager can only be built here as a shared object, which is what
  // later makes weak_from_this valid.
  auto manager = std::make_shared<KRVx_ZOVScrollViewKeyboardManager>(Passkey{});
  manager->scrollView_ = scrollView;
  manager->watcher_ = KRVx_ZOVKeyboardWatcher::sharedKeyboardWatcher();
  auto center = platform::NotificationCenter::defaultCenter();
  // The observers capture only a weak pointer; a strong one would keep the manager alive through
  // the notification center, and detaching would never reach the destructor's restore.
  std::weak_ptr<KRVx_ZOVScrollViewKeyboardManager> weak = manager;
  for (const char* name : {KRVx_ZOVKeyboardWatcherKeyboardWillShowNotification,
                           KRVx_ZOVKeyboardWatcherKeyboardWillHideNotification,
                           KRVx_ZOVKeyboardWatcherKeyboardWillChangeFrameNotification}) {
    // With the watcher as sender, only its re-posted notifications are heard, and those come after
    // its keyboard frame is up to date.
    manager->observers_.push_back(center->addObserver(
        std::string(name), manager->watcher_.get(), nullptr,
        [weak](const platform::Notification& notification) {
          if (auto self = weak.lock()) {
            self->updateScrollViewPositionWithKeyboardUserInfo(notification.userInfo);
          }
        }));
  }
  return manager;
}

KRVx_ZOVScrollViewKeyboardManager::~KRVx_ZOVScrollViewKeyboardManager() {
  // Restores before unsubscribing. If the scroll view is already gone, only the deltas are
  // cleared.
  restoreFromDeltas();
  auto center = platform::NotificationCenter::defaultCenter();
  for (auto token : observers_) center->removeObserver(token);
}

void KRVx_ZOVScrollViewKeyboardManager::updateScrollViewPositionWithKeyboardUserInfo(
    const platform::Value& userInfo) {
  std::weak_ptr<KRVx_ZOVScrollViewKeyboardManager> weak = weak_from_this();
  // Delay 0 defers to a later run-loop turn, and a new call replaces the waiting one. A show
  // followed by a frame change in one turn therefore makes one update, with the second user info.
  pendingUpdate_.schedule(0, [weak, userInfo] {
    if (auto self = weak.lock()) self->delayedUpdateScrollViewPositionWithKeyboardUserInfo(userInfo);
  });
}

void KRVx_ZOVScrollViewKeyboardManager::delayedUpdateScrollViewPositionWithKeyboardUserInfo(
    const platform::Value& userInfo) {
  auto scroll = scrollView();
  // A scroll view off window has no frame to compare with the keyboard, so nothing changes, not
  // even a restore.
  if (!scroll || !scroll->window()) return;
  // The duration is read in single precision, as the keyboard's own animation reports it.
  const double duration =
      static_cast<double>(static_cast<float>(platform::KeyboardAnimationDuration(userInfo)));
  const uint64_t options =
      KRVx_ZOVAnimationOptionsFromAnimationCurve(
          static_cast<uint64_t>(platform::KeyboardAnimationCurve(userInfo))) |
      platform::kViewAnimationOptionBeginFromCurrentState;
  // Read now and captured, so the choice between adjusting and restoring is fixed when the
  // animation is set up.
  const double keyboardOffset = watcher_->keyboardOffset();
  std::weak_ptr<KRVx_ZOVScrollViewKeyboardManager> weak = weak_from_this();
  platform::View::animateWithOptions(duration, 0, options, [weak, keyboardOffset] {
    auto self = weak.lock();
    if (!self) return;
    if (keyboardOffset > 0) {
      self->delayedUpdateScrollViewPosition();
    } else {
      self->restoreFromDeltas();
    }
  });
}

void KRVx_ZOVScrollViewKeyboardManager::delayedUpdateScrollViewPosition() {
  auto scroll = scrollView();
  if (!scroll) return;
  auto window = scroll->window();
  if (!window) return;
  auto superview = scroll->superview();
  // The scroll view's frame in window coordinates. Without a superview it is an empty rect.
  const platform::Rect frame =
      superview ? superview->convertRectToView(scroll->frame(), window.get()) : platform::Rect();
  const double keyboardOffset = watcher_->keyboardOffset();
  const platform::Rect keyboard = keyboardFrameForWindow(*window, keyboardOffset);
  // With no keyboard, or with a scroll view starting below the keyboard's top, everything stays as
  // it is. A hidden keyboard goes through restoreFromDeltas instead.
  if (keyboardOffset == 0 || frame.minY() > keyboard.minY()) return;

  const platform::Rect covered = platform::RectIntersection(frame, keyboard);
  const double coveredHeight = covered.size.height;
  // Only the change since the last update is applied. For a screen-filling view, a 216-point
  // keyboard gives growth 216 and a bottom inset of 5 → 221. Changing to 253 gives growth 37 and
  // an inset of 258, and insetBottomDelta_ ends at 253.
  const double growth = coveredHeight - insetBottomDelta_;
  insetBottomDelta_ = coveredHeight;
  platform::EdgeInsets inset = scroll->contentInset();
  inset.bottom += growth;
  scroll->setContentInset(inset);
  platform::EdgeInsets indicators = scroll->scrollIndicatorInsets();
  indicators.bottom += growth;
  scroll->setScrollIndicatorInsets(indicators);

  const platform::Point offset = scroll->contentOffset();
  double y = offset.y;
  if (auto target = viewToScroll()) {
    // The target's place in the visible area. It is compared with the keyboard's frame in the
    // window as it is, which is exact for a scroll view whose top is the window's top.
    platform::Rect place = target->convertRectToView(target->bounds(), scroll.get());
    place.origin.y -= y;
    const double padding = targetOffset();
    // Moves only when the target's bottom plus padding passes the keyboard's top. room is the
    // visible height above the keyboard less the padding. With padding 10 and a field at k+20 of
    // height 40: k+70 > k and room = k−10, so y grows by (k+20) − (k−50) = 70, and the field's
    // bottom lands at k−10.
    if (place.maxY() + padding > covered.minY()) {
      const double room = frame.size.height - coveredHeight - padding;
      if (room > place.size.height) {
        y += place.minY() - (room - place.size.height);
      } else {
        // A target taller than room goes to the visible top instead. A field at 200 with height k
        // scrolls by 200.
        y += place.minY();
      }
    }
  } else {
    // No target, whether none was found or the delegate answered null: the content moves by the
    // growth, 216 and then 37 more, for an offset of 253.
    y += growth;
  }
  // Accumulated across updates, so one restore takes back every step together.
  contentOffsetYDelta_ += y - offset.y;
  scroll->setContentOffset({offset.x, y});
  // Read back after the set. restoreFromDeltas compares the live offset with this value to tell
  // whether the user has scrolled since.
  modifiedContentOffsetY_ = scroll->contentOffset().y;
}

void KRVx_ZOVScrollViewKeyboardManager::restoreFromDeltas() {
  if (auto scroll = scrollView()) {
    platform::EdgeInsets inset = scroll->contentInset();
    // For example, an inset of 258 less a delta of 253 leaves the scroll view's own 5.
    inset.bottom -= insetBottomDelta_;
    scroll->setContentInset(inset);
    platform::EdgeInsets indicators = scroll->scrollIndicatorInsets();
    indicators.bottom -= insetBottomDelta_;
    scroll->setScrollIndicatorInsets(indicators);
    platform::Point offset = scroll->contentOffset();
    // Only an offset the user has left alone goes back.
    if (offset.y == modifiedContentOffsetY_) {
      scroll->setContentOffset({offset.x, offset.y - contentOffsetYDelta_});
    }
  }
  // Cleared even when the scroll view is gone, so the next update measures growth from zero.
  // modifiedContentOffsetY_ is left as it is.
  insetBottomDelta_ = 0;
  contentOffsetYDelta_ = 0;
}

std::shared_ptr<platform::View> KRVx_ZOVScrollViewKeyboardManager::viewToScroll() const {
  auto scroll = scrollView();
  if (!scroll) return nullptr;
  auto d = delegate();
  // A delegate that says it answers decides alone, even when it returns null. Otherwise the first
  // responder found from the scroll view is the target.
  if (d && d->respondsToTargetView()) return d->keyboardManagerTargetViewForScrollView(*scroll);
  return KRVx_zov_findFirstResponder(scroll);
}

double KRVx_ZOVScrollViewKeyboardManager::targetOffset() const {
  auto scroll = scrollView();
  auto d = delegate();
  if (scroll && d && d->respondsToTargetViewPadding()) {
    return d->keyboardManagerTargetViewPaddingForScrollView(*scroll);
  }
  return kDefaultTargetPadding;
}

platform::Rect KRVx_ZOVScrollViewKeyboardManager::keyboardFrameForWindow(
    const platform::Window& window, double keyboardOffset) {
  // Window bounds are in the interface's own orientation on every supported platform.
  const platform::Rect bounds = window.bounds();
  // A strip across the window's bottom. A 216-point keyboard in an 800-point-high window gives (0,
  // 584, width, 216).
  return platform::Rect(0, bounds.size.height - keyboardOffset, bounds.size.width, keyboardOffset);
}

void KRVx_zov_startHandlingKeyboardEventsWithDelegate(
    platform::ScrollView& scrollView,
    std::weak_ptr<ZOVScrollViewKeyboardManagerDelegate> delegate) {
  auto manager = KRVx_ZOVScrollViewKeyboardManager::initWithScrollView(
      std::static_pointer_cast<platform::ScrollView>(scrollView.shared_from_this()));
  manager->setDelegate(std::move(delegate));
  // Storing drops any previous manager. If nothing else holds it, its destructor takes its changes
  // back.
  KRVx_zov_setKeyboardManager(scrollView, std::move(manager));
}

void KRVx_zov_stopHandlingKeyboardEvents(platform::ScrollView& scrollView) {
  KRVx_zov_setKeyboardManager(scrollView, nullptr);
}

void KRVx_zov_setKeyboardManager(platform::ScrollView& scrollView,
                                 std::shared_ptr<KRVx_ZOVScrollViewKeyboardManager> manager) {
  if (manager) {
    platform::AssociatedValues::set(scrollView, kKeyboardManagerKey, std::move(manager));
  } else {
    // An empty std::any clears the key, releasing the manager, which restores at once if the
    // scroll view held it alone.
    platform::AssociatedValues::set(scrollView, kKeyboardManagerKey, std::any());
  }
}

std::shared_ptr<KRVx_ZOVScrollViewKeyboardManager> KRVx_zov_keyboardManager(
    const platform::ScrollView& scrollView) {
  return platform::AssociatedValues::getObject<KRVx_ZOVScrollViewKeyboardManager>(
      scrollView, kKeyboardManagerKey);
}
