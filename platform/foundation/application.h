#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

enum class ApplicationState : int { Active = 0, Inactive = 1, Background = 2 };

// How the host's interface is turned; the numbers are the ones stored and compared elsewhere.
enum class InterfaceOrientation : int {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
};

inline constexpr const char kApplicationDidBecomeActiveNotification[] =
    "ApplicationDidBecomeActiveNotification";
inline constexpr const char kApplicationWillResignActiveNotification[] =
    "ApplicationWillResignActiveNotification";
inline constexpr const char kApplicationDidEnterBackgroundNotification[] =
    "ApplicationDidEnterBackgroundNotification";
inline constexpr const char kApplicationWillEnterForegroundNotification[] =
    "ApplicationWillEnterForegroundNotification";
inline constexpr const char kApplicationDidReceiveMemoryWarningNotification[] =
    "ApplicationDidReceiveMemoryWarningNotification";
// Posted before the status bar turns, with the new orientation (an InterfaceOrientation number)
// under the user-info key.
inline constexpr const char kApplicationWillChangeStatusBarOrientationNotification[] =
    "ApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char kApplicationStatusBarOrientationUserInfoKey[] =
    "ApplicationStatusBarOrientationUserInfoKey";

using BackgroundTaskIdentifier = uint64_t;
inline constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

// The host application as the SDK sees it: its state and the background tasks that work in
// flight asks for. The host (or a test) drives the state; the notifications go to the default
// notification center with the application as their object, on the main thread, in the order
// the steps between two states are taken.
class Application : public std::enable_shared_from_this<Application> {
 public:
  static std::shared_ptr<Application> shared();

  ApplicationState applicationState() const;
  bool isInBackground() const { return applicationState() == ApplicationState::Background; }

  // Moves to `state` through the states between: active → inactive posts "will resign active",
  // inactive → background "did enter background", background → inactive "will enter
  // foreground", inactive → active "did become active". Main thread only (raises
  // "NSInternalInconsistencyException" elsewhere).
  void setApplicationState(ApplicationState state);
  // The orientation of the host's interface (its status bar), portrait unless the host says
  // otherwise. Any thread; a change made on the main thread is announced first with the
  // will-change notification.
  InterfaceOrientation statusBarOrientation() const;
  void setStatusBarOrientation(InterfaceOrientation orientation);

  // Posts the memory warning. Main thread only.
  void postMemoryWarning();

  // Starts a background task; the expiration handler runs (on the main thread) if the host ends
  // background time before the task ends. Any thread.
  BackgroundTaskIdentifier beginBackgroundTask(std::string name,
                                               std::function<void()> expirationHandler);
  // Ends a task; unknown or already ended identifiers are ignored. Any thread.
  void endBackgroundTask(BackgroundTaskIdentifier identifier);
  size_t backgroundTaskCount() const;
  // Called by the host when background time is up: runs the expiration handler of every open
  // task, in the order they began. A handler is expected to end its task. Main thread only.
  void expireBackgroundTasks();

 private:
  void requireMainThread(const char* operation) const;
  void step(ApplicationState to);

  mutable std::mutex mutex_;
  ApplicationState state_ = ApplicationState::Active;
  InterfaceOrientation statusBarOrientation_ = InterfaceOrientation::Portrait;
  BackgroundTaskIdentifier nextTask_ = 1;
  struct Task {
    std::string name;
    std::function<void()> expirationHandler;
  };
  std::map<BackgroundTaskIdentifier, Task> tasks_;
};

}  // namespace platform
