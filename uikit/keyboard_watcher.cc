/*
 * Keeps one process-wide watcher that listens to the system's keyboard show, hide and frame-change
 * notifications and records the screen area a docked keyboard covers. sharedKeyboardWatcher builds
 * the watcher once and then subscribes it. Each system notification first updates keyboardFrame_
 * and then re-posts the matching watcher notification, so listeners that read keyboardFrame() see
 * the new value.
 */
#include "uikit/keyboard_watcher.h"

#include <string>

#include "platform/ui/keyboard.h"
#include "platform/ui/screen.h"

namespace {

// Made at library initialisation, before any keyboard notification can be posted.
const std::shared_ptr<KRVx_ZOVKeyboardWatcher> kStartUpWatcher =
    KRVx_ZOVKeyboardWatcher::sharedKeyboardWatcher();

bool RectIsEmptyOrZero(const platform::Rect& rect) {
  // Written as negated comparisons so that a NaN size counts as empty, along with zero and
  // negative sizes.
  return !(rect.size.width > 0) || !(rect.size.height > 0);
}

}  // namespace

std::shared_ptr<KRVx_ZOVKeyboardWatcher> KRVx_ZOVKeyboardWatcher::sharedKeyboardWatcher() {
  // A function-local static is initialised once, even if several threads call first. Only this
  // class can name Passkey, so this is the only place a watcher is built.
  static const std::shared_ptr<KRVx_ZOVKeyboardWatcher> shared = [] {
    auto watcher = std::make_shared<KRVx_ZOVKeyboardWatcher>(Passkey{});
    // Subscribing must come after make_shared: weak_from_this is empty until a shared_ptr owns the
    // object.
    watcher->startObserving();
    return watcher;
  }();
  return shared;
}

KRVx_ZOVKeyboardWatcher::~KRVx_ZOVKeyboardWatcher() {
  auto center = platform::NotificationCenter::defaultCenter();
  // Each token added in startObserving is removed, so the centre stops calling into a destroyed
  // watcher.
  for (auto token : observers_) center->removeObserver(token);
}

void KRVx_ZOVKeyboardWatcher::startObserving() {
  auto center = platform::NotificationCenter::defaultCenter();
  // The closures hold only a weak pointer, so the centre's observers never keep the watcher alive.
  // Once the watcher is gone, a notification that arrives is ignored.
  std::weak_ptr<KRVx_ZOVKeyboardWatcher> weak = weak_from_this();
  struct Route {
    const char* received;
    bool hidden;
    const char* posted;
  };
  const Route routes[] = {
      {platform::kKeyboardWillShowNotification, false,
       KRVx_ZOVKeyboardWatcherKeyboardWillShowNotification},
      {platform::kKeyboardWillHideNotification, true,
       KRVx_ZOVKeyboardWatcherKeyboardWillHideNotification},
      {platform::kKeyboardWillChangeFrameNotification, false,
       KRVx_ZOVKeyboardWatcherKeyboardWillChangeFrameNotification},
  };
  for (const Route& route : routes) {
    observers_.push_back(center->addObserver(
        std::string(route.received), nullptr, nullptr,
        [weak, route](const platform::Notification& notification) {
          if (auto self = weak.lock()) {
            self->updateOffsetWithUserInfo(notification.userInfo, route.hidden, route.posted);
          }
        }));
  }
}

void KRVx_ZOVKeyboardWatcher::updateOffsetWithUserInfo(const platform::Value& userInfo,
                                                       bool forceHidden,
                                                       const char* notificationToPost) {
  updateKeyboardOffsetWithKeyboardUserInfo(userInfo, forceHidden);
  // Posted after the frame update so observers read the new frame.
  platform::NotificationCenter::defaultCenter()->post(std::string(notificationToPost),
                                                      shared_from_this(), userInfo);
}

void KRVx_ZOVKeyboardWatcher::updateKeyboardOffsetWithKeyboardUserInfo(
    const platform::Value& userInfo, bool forceHidden) {
  // A missing end frame becomes a zero rect, which the empty check below turns into no keyboard.
  const platform::Rect keyboard = platform::KeyboardEndFrame(userInfo).value_or(platform::Rect());
  const platform::Rect screen = platform::Screen::mainScreen()->bounds();
  if (forceHidden || RectIsEmptyOrZero(keyboard)) {
    keyboardFrame_ = {};
    return;
  }
  // A keyboard reaching the screen's bottom edge is docked; a floating or split one covers
  // nothing the content has to make room for.
  keyboardFrame_ = keyboard.maxY() >= screen.maxY() ? platform::RectIntersection(screen, keyboard)
                                                    : platform::Rect();
}
