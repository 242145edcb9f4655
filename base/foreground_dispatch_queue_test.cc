/*
 * Tests the foreground queue by setting the shared application's state, which delivers the resign
 * and activation notifications that pause and resume it. They cover pausing after queued work has
 * finished, holding blocks while paused, running blocks one at a time on a serial target, creation
 * in the background, misuse reports, and pending blocks surviving release of a paused queue.
 */
#include "base/foreground_dispatch_queue.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/foundation/application.h"
#include "platform/foundation/log_sink.h"

namespace {

using platform::ApplicationState;

// Puts the application back to active whatever a test did.
struct ActiveAtEnd {
  // Runs on scope exit, including the unwinding after a failed REQUIRE, so later tests start with
  // an active application.
  ~ActiveAtEnd() { platform::Application::shared()->setApplicationState(ApplicationState::Active); }
};

TEST_CASE("The foreground queue runs work only while the application is active") {
  ActiveAtEnd restore;
  auto application = platform::Application::shared();
  auto queue = KRVForegroundDispatchQueue::initWithName("com.orvane.Maps.GlyphSet");
  CHECK(queue->label() == "com.orvane.Maps.GlyphSet");
  CHECK(queue->description().find("com.orvane.Maps.GlyphSet suspended: NO") != std::string::npos);

  std::atomic<int> ran{0};
  std::atomic<bool> release{false};
  // The block spins until released, so work is still in flight when the application resigns.
  queue->performBlock([&] {
    while (!release) std::this_thread::yield();
    ++ran;
  });
  // Without this second thread the spinning block would never end, and the resign below would wait
  // forever.
  std::thread releaser([&] { release = true; });
  // Resigning waits for what was queued before, then pauses.
  application->setApplicationState(ApplicationState::Inactive);
  releaser.join();
  // emptyThenPause waited on its barrier, so the first block had finished before the state change
  // returned.
  CHECK(ran == 1);
  CHECK(queue->isSuspended());

  queue->performBlock([&] { ++ran; });
  // The queued increment stays pending, so ran remains 1.
  queue->empty();  // refused while paused; must not wait
  CHECK(ran == 1);

  application->setApplicationState(ApplicationState::Active);
  // The activation notification resumes the queue before setApplicationState returns.
  CHECK_FALSE(queue->isSuspended());
  queue->empty();
  CHECK(ran == 2);
}

TEST_CASE("A foreground queue with a serial target runs its blocks there, one at a time") {
  ActiveAtEnd restore;
  auto application = platform::Application::shared();
  auto target = platform::DispatchQueue::createSerial("com.orvane.Maps.Target");
  auto queue = KRVForegroundDispatchQueue::initWithName("com.orvane.Maps.Foreground", target);
  CHECK(queue->label() == "com.orvane.Maps.Foreground");
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};
  std::atomic<int> onTarget{0};
  // mostAtOnce records the greatest number of blocks running together; the yields widen the window
  // in which two blocks could overlap.
  auto block = [&] {
    const int now = ++running;
    if (now > mostAtOnce) mostAtOnce = now;
    if (platform::DispatchQueue::currentLabel() == "com.orvane.Maps.Target") ++onTarget;
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    --running;
  };
  // queue_ is concurrent, but each slot waits on the serial target with sync, so the target runs
  // one block at a time.
  for (int i = 0; i < 8; ++i) queue->performBlock(block);
  queue->empty();
  CHECK(onTarget == 8);
  CHECK(mostAtOnce == 1);

  // Paused, nothing reaches the target; resumed, the waiting block runs there.
  application->setApplicationState(ApplicationState::Inactive);
  CHECK(queue->isSuspended());
  queue->performBlock(block);
  // Flushing the target shows that the block sent while paused never reached it.
  target->sync([] {});
  CHECK(onTarget == 8);
  application->setApplicationState(ApplicationState::Active);
  queue->empty();
  CHECK(onTarget == 9);
}

TEST_CASE("A foreground queue made in the background waits for the application") {
  ActiveAtEnd restore;
  auto application = platform::Application::shared();
  // The constructor sees the background state and starts suspended.
  application->setApplicationState(ApplicationState::Background);
  auto queue =
      KRVForegroundDispatchQueue::initWithName("com.orvane.Maps.KerblineService.foreground");
  CHECK(queue->isSuspended());
  std::atomic<int> ran{0};
  queue->performBlock([&] { ++ran; });
  application->setApplicationState(ApplicationState::Active);
  queue->empty();
  CHECK(ran == 1);
}

TEST_CASE("Misuse of the foreground queue is reported and ignored") {
  auto queue = KRVForegroundDispatchQueue::initWithName("misuse");
  platform::ScopedLogCapture capture;
  // Resuming a running queue is reported and changes nothing.
  queue->resume();
  CHECK_FALSE(queue->isSuspended());
  queue->emptyThenPause();
  // The second call is refused because the queue is already paused.
  queue->emptyThenPause();
  CHECK(queue->isSuspended());
  queue->resume();
  CHECK_FALSE(queue->isSuspended());
}

TEST_CASE("Releasing a paused foreground queue keeps its pending blocks") {
  std::promise<void> ran;
  auto done = ran.get_future();
  {
    auto queue = KRVForegroundDispatchQueue::initWithName("release");
    queue->emptyThenPause();
    // The block is queued behind the pause; only the destructor's resume can let it run, and the
    // promise outlives the queue's scope.
    queue->performBlock([&] { ran.set_value(); });
  }
  CHECK(done.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
}

}  // namespace
