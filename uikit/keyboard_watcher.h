#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/graphics/geometry.h"

// The watcher's own notifications, posted after its keyboard frame is up to date; their object
// is the watcher and their user info the system notification's, unchanged.
inline constexpr const char KRVx_ZOVKeyboardWatcherKeyboardWillShowNotification[] =
    "ZOVKeyboardWatcherKeyboardWillShowNotification";
inline constexpr const char KRVx_ZOVKeyboardWatcherKeyboardWillHideNotification[] =
    "ZOVKeyboardWatcherKeyboardWillHideNotification";
inline constexpr const char KRVx_ZOVKeyboardWatcherKeyboardWillChangeFrameNotification[] =
    "ZOVKeyboardWatcherKeyboardWillChangeFrameNotification";

// Follows the system's keyboard notifications and keeps the part of the screen a docked
// keyboard covers. One watcher serves the process: it is made when the library is initialised,
// so it has seen every keyboard notification by the time anyone asks it. Main thread.
class KRVx_ZOVKeyboardWatcher : public std::enable_shared_from_this<KRVx_ZOVKeyboardWatcher> {
  struct Passkey {};

 public:
  static std::shared_ptr<KRVx_ZOVKeyboardWatcher> sharedKeyboardWatcher();

  explicit KRVx_ZOVKeyboardWatcher(Passkey) {}
  ~KRVx_ZOVKeyboardWatcher();
  KRVx_ZOVKeyboardWatcher(const KRVx_ZOVKeyboardWatcher&) = delete;
  KRVx_ZOVKeyboardWatcher& operator=(const KRVx_ZOVKeyboardWatcher&) = delete;

  // In screen coordinates; zero while no docked keyboard covers the screen.
  platform::Rect keyboardFrame() const { return keyboardFrame_; }
  void setKeyboardFrame(const platform::Rect& frame) { keyboardFrame_ = frame; }
  double keyboardOffset() const { return keyboardFrame_.size.height; }

  // The frame a keyboard notification's user info leaves: zero when hidden, when the end frame
  // is empty or missing, or when the keyboard does not reach the screen's bottom edge (floating
  // or split); otherwise the part of the screen it covers.
  void updateKeyboardOffsetWithKeyboardUserInfo(const platform::Value& userInfo, bool forceHidden);

 private:
  void startObserving();
  void updateOffsetWithUserInfo(const platform::Value& userInfo, bool forceHidden,
                                const char* notificationToPost);

  platform::Rect keyboardFrame_;
  std::vector<platform::NotificationObserverToken> observers_;
};
