/*
 * Tests the shared Application object: state changes and the notifications they post, status-bar
 * orientation and its announcement, and background tasks that are ended or expired. Every test
 * case works on the one shared instance, so the cases that change its state or orientation put
 * them back when done. The recorder restores Active and removes its observers, and the orientation
 * cases end on Portrait. Observers are added on the default center with the application as sender.
 * They record the state or orientation visible when each notification arrives, which shows whether
 * it was posted before or after the change.
 */
#include "platform/foundation/application.h"

#include <doctest/doctest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/exception.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"

namespace platform {
namespace {

using Names = std::vector<std::string>;

// Records the application's notifications with the state seen at each; puts the application
// back to active and removes its observers afterwards.
struct StateRecorder {
  // Shared with the other test cases, so changes made through it outlive this recorder unless the
  // destructor undoes them.
  std::shared_ptr<Application> app = Application::shared();
  std::vector<NotificationObserverToken> tokens;
  Names seen;

  StateRecorder() {
    for (const char* name :
         {kApplicationDidBecomeActiveNotification, kApplicationWillResignActiveNotification,
          kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification,
          kApplicationDidReceiveMemoryWarningNotification}) {
      // Each observer hears only this application's notifications; the token is kept so the
      // destructor can remove it before the recorder, captured through this, is gone.
      tokens.push_back(NotificationCenter::defaultCenter()->addObserver(
          name, app.get(), nullptr, [this](const Notification& n) {
            // Appends name@state, with the state as its integer at delivery time, so the strings
            // show whether a notification came before or after the change.
            seen.push_back(n.name + "@" +
                           std::to_string(static_cast<int>(app->applicationState())));
          }));
    }
  }
  ~StateRecorder() {
    for (auto token : tokens) NotificationCenter::defaultCenter()->removeObserver(token);
    // Runs after the observers are removed, so the notifications this restore posts are not
    // recorded into a vector being destroyed.
    app->setApplicationState(ApplicationState::Active);
  }
};

}  // namespace

TEST_CASE("application state changes post their notifications in order") {
  StateRecorder recorder;
  auto& app = *recorder.app;
  // Relies on earlier test cases having left the shared application active.
  REQUIRE(app.applicationState() == ApplicationState::Active);

  app.setApplicationState(ApplicationState::Background);
  CHECK(app.isInBackground());
  app.setApplicationState(ApplicationState::Active);
  app.setApplicationState(ApplicationState::Active);  // no change, no notification
  // Resign-active is seen while still Active (0) and enter-background once in Background (2);
  // will-enter-foreground comes before leaving Background and did-become-active after; the
  // repeated Active adds nothing.
  CHECK(recorder.seen == Names{
                             "ApplicationWillResignActiveNotification@0",
                             "ApplicationDidEnterBackgroundNotification@2",
                             "ApplicationWillEnterForegroundNotification@2",
                             "ApplicationDidBecomeActiveNotification@0",
                         });
  recorder.seen.clear();
  // Active to Inactive posts only will-resign-active, seen before the change; the memory warning
  // then arrives with the state Inactive (1).
  app.setApplicationState(ApplicationState::Inactive);
  app.postMemoryWarning();
  CHECK(recorder.seen == Names{"ApplicationWillResignActiveNotification@0",
                               "ApplicationDidReceiveMemoryWarningNotification@1"});

  // A state change from another thread is required to throw Exception and to leave the state
  // unchanged, which the next check confirms.
  std::thread([&] {
    CHECK_THROWS_AS(app.setApplicationState(ApplicationState::Background), Exception);
  }).join();
  CHECK(app.applicationState() == ApplicationState::Inactive);
}

TEST_CASE("status bar orientation starts portrait and follows the host") {
  auto app = Application::shared();
  CHECK(app->statusBarOrientation() == InterfaceOrientation::Portrait);
  app->setStatusBarOrientation(InterfaceOrientation::PortraitUpsideDown);
  CHECK(static_cast<int>(app->statusBarOrientation()) == 2);
  // Puts the shared application back in its starting orientation.
  app->setStatusBarOrientation(InterfaceOrientation::Portrait);
}

TEST_CASE("background tasks end by identifier and expire when time is up") {
  auto app = Application::shared();
  Names expired;
  BackgroundTaskIdentifier a = 0, b = 0;
  // The first task is begun on another thread and must not throw there, unlike a state change.
  std::thread([&] {
    a = app->beginBackgroundTask("FileIOBlock", [&] {
      expired.push_back("a");
      // The handler ends its own task; a is captured by reference because it is assigned only
      // after beginBackgroundTask returns.
      app->endBackgroundTask(a);
    });
  }).join();
  b = app->beginBackgroundTask("other", [&] {
    expired.push_back("b");
    app->endBackgroundTask(b);
  });
  // Task c does not end itself on expiry; it is ended below, so its handler must not run.
  auto c = app->beginBackgroundTask("ended", [&] { expired.push_back("c"); });
  CHECK(a != kBackgroundTaskInvalid);
  CHECK(a != b);
  app->endBackgroundTask(c);
  // A second end of c and an end of kBackgroundTaskInvalid must be harmless, leaving a and b as
  // the two counted tasks.
  app->endBackgroundTask(c);
  app->endBackgroundTask(kBackgroundTaskInvalid);
  CHECK(app->backgroundTaskCount() == 2);

  // The handlers of the remaining tasks run in the order the tasks were begun; each one ends its
  // task, so the count drops to zero.
  app->expireBackgroundTasks();
  CHECK(expired == Names{"a", "b"});
  CHECK(app->backgroundTaskCount() == 0);
}

TEST_CASE("A status-bar turn is announced before it happens, with the new orientation") {
  auto app = Application::shared();
  app->setStatusBarOrientation(InterfaceOrientation::Portrait);
  std::vector<int64_t> announced;
  std::vector<InterfaceOrientation> before;
  auto token = NotificationCenter::defaultCenter()->addObserver(
      std::string(kApplicationWillChangeStatusBarOrientationNotification), app.get(), nullptr,
      [&](const Notification& n) {
        // Records the orientation carried in the notification and the one the application still
        // reports while it is delivered.
        announced.push_back(n.userInfo[kApplicationStatusBarOrientationUserInfoKey].intValue());
        before.push_back(app->statusBarOrientation());
      });
  app->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
  // The second call with the same orientation announces nothing.
  app->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
  app->setStatusBarOrientation(InterfaceOrientation::Portrait);
  NotificationCenter::defaultCenter()->removeObserver(token);
  // The announced values are the new orientations (LandscapeLeft as 3, Portrait as 1), while
  // before holds the old ones, so the announcement comes before the change.
  CHECK(announced == std::vector<int64_t>{3, 1});
  CHECK(before == std::vector<InterfaceOrientation>{InterfaceOrientation::Portrait,
                                                    InterfaceOrientation::LandscapeLeft});
}

}  // namespace platform
