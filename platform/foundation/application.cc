/*
 * Holds the process-wide application object: its state, status-bar orientation and background
 * tasks, all under one mutex. State changes run on the main thread and move one step at a time
 * through inactive. Each step posts its notification to the default center with the lock released,
 * so observers can read or change the state. Background tasks sit in an identifier-ordered map.
 * Expiry copies the handlers out, then calls each one only if its task is still open.
 */
#include "platform/foundation/application.h"

#include <vector>

#include "platform/foundation/exception.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"

namespace platform {

std::shared_ptr<Application> Application::shared() {
  // The heap-held shared_ptr is never deleted, so the instance stays alive through static
  // destruction. The shared_from_this() calls below depend on it being owned by a shared_ptr.
  static auto* application = new std::shared_ptr<Application>(std::make_shared<Application>());
  return *application;
}

ApplicationState Application::applicationState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void Application::requireMainThread(const char* operation) const {
  if (!RunLoop::isMainThread()) {
    throw Exception(kInternalInconsistencyException,
                    std::string(operation) + " must be called on the main thread");
  }
}

// Only the four adjacent transitions do anything; any other pair leaves the state unchanged and
// posts nothing.
void Application::step(ApplicationState to) {
  ApplicationState from = applicationState();
  auto center = NotificationCenter::defaultCenter();
  auto self = shared_from_this();
  // The lock is held only to store the state, never across a post.
  auto set = [&] {
    std::lock_guard lock(mutex_);
    state_ = to;
  };
  // "Will" notifications go out in the old state, "did" ones in the new.
  if (from == ApplicationState::Active && to == ApplicationState::Inactive) {
    center->post(kApplicationWillResignActiveNotification, self);
    set();
  } else if (from == ApplicationState::Inactive && to == ApplicationState::Background) {
    set();
    center->post(kApplicationDidEnterBackgroundNotification, self);
  } else if (from == ApplicationState::Background && to == ApplicationState::Inactive) {
    center->post(kApplicationWillEnterForegroundNotification, self);
    set();
  } else if (from == ApplicationState::Inactive && to == ApplicationState::Active) {
    set();
    center->post(kApplicationDidBecomeActiveNotification, self);
  }
}

void Application::setApplicationState(ApplicationState state) {
  requireMainThread("Application::setApplicationState");
  // Every route passes through inactive, as the platform's own transitions do. An observer
  // may change the state again; each step starts from the state found then.
  for (int guard = 0; guard < 4; ++guard) {
    ApplicationState from = applicationState();
    if (from == state) return;
    step(from == ApplicationState::Inactive ? state : ApplicationState::Inactive);
  }
}

InterfaceOrientation Application::statusBarOrientation() const {
  std::lock_guard lock(mutex_);
  return statusBarOrientation_;
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation) {
  // Posted before the new value is stored, so observers still read the old orientation. Off the
  // main thread the change is stored without a notification.
  if (orientation != statusBarOrientation() && RunLoop::isMainThread()) {
    NotificationCenter::defaultCenter()->post(
        kApplicationWillChangeStatusBarOrientationNotification, shared_from_this(),
        Value(Value::Dictionary{{kApplicationStatusBarOrientationUserInfoKey,
                                 Value(static_cast<int64_t>(orientation))}}));
  }
  std::lock_guard lock(mutex_);
  statusBarOrientation_ = orientation;
}

void Application::postMemoryWarning() {
  requireMainThread("Application::postMemoryWarning");
  NotificationCenter::defaultCenter()->post(kApplicationDidReceiveMemoryWarningNotification,
                                            shared_from_this());
}

BackgroundTaskIdentifier Application::beginBackgroundTask(std::string name,
                                                          std::function<void()> expirationHandler) {
  std::lock_guard lock(mutex_);
  // Numbering starts at 1, so kBackgroundTaskInvalid (0) is not handed out.
  BackgroundTaskIdentifier identifier = nextTask_++;
  tasks_.emplace(identifier, Task{std::move(name), std::move(expirationHandler)});
  return identifier;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
  // The handler is destroyed outside the lock: its captures may call back in here.
  std::function<void()> released;
  // `released` is declared before the guard, so it is destroyed after the guard unlocks.
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(identifier);
  if (it == tasks_.end()) return;
  released = std::move(it->second.expirationHandler);
  tasks_.erase(it);
}

size_t Application::backgroundTaskCount() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void Application::expireBackgroundTasks() {
  requireMainThread("Application::expireBackgroundTasks");
  std::vector<std::pair<BackgroundTaskIdentifier, std::function<void()>>> handlers;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called outside it, so a handler may call endBackgroundTask. Map
    // order is identifier order, which is the order the tasks began.
    for (auto& [identifier, task] : tasks_)
      handlers.emplace_back(identifier, task.expirationHandler);
  }
  for (auto& [identifier, handler] : handlers) {
    bool open;
    {
      std::lock_guard lock(mutex_);
      // Re-checked for each handler under a fresh lock.
      open = tasks_.count(identifier) > 0;
    }
    // A handler may end other tasks; those are not expired any more.
    if (open && handler) handler();
  }
}

}  // namespace platform
