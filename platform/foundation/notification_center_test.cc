/*
 * Checks name and object filtering, delivery order, removal from inside an observer, queued
 * delivery and its dropping after removal, and inline delivery of main-queue observers posted to
 * on the main thread.
 */
#include "platform/foundation/notification_center.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/dispatch_semaphore.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"

namespace platform {
namespace {
using Names = std::vector<std::string>;
}  // namespace

TEST_CASE("notifications reach only matching observers") {
  NotificationCenter center;
  auto map = std::make_shared<int>(1);
  auto other = std::make_shared<int>(2);
  Names seen;
  auto record = [&](std::string who) {
    return [&seen, who](const Notification& n) { seen.push_back(who + ":" + n.name); };
  };
  center.addObserver("Tiles", nullptr, nullptr, record("tiles-any"));
  center.addObserver("Tiles", map.get(), nullptr, record("tiles-map"));
  center.addObserver(std::nullopt, nullptr, nullptr, record("all"));
  center.addObserver(std::nullopt, other.get(), nullptr, record("all-other"));

  struct Case {
    std::string name;
    std::shared_ptr<void> object;
    Names expected;
  };
  // Example: Tiles about map reaches tiles-any and all, which filter on no object, and tiles-map,
  // which filters on map; all-other filters on other and is left out. Epoch reaches only the
  // observer without a name.
  const Case cases[] = {
      {"Tiles", nullptr, {"tiles-any:Tiles", "all:Tiles"}},
      {"Tiles", map, {"tiles-any:Tiles", "tiles-map:Tiles", "all:Tiles"}},
      {"Tiles", other, {"tiles-any:Tiles", "all:Tiles", "all-other:Tiles"}},
      {"Epoch", map, {"all:Epoch"}},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    seen.clear();
    center.post(c.name, c.object);
    CHECK(seen == c.expected);
  }

  Value received;
  auto token = center.addObserver("Info", nullptr, nullptr,
                                  [&](const Notification& n) { received = n.userInfo; });
  Value::Dictionary info{{"epoch", Value(7)}};
  center.post("Info", nullptr, Value(info));
  CHECK(received["epoch"].intValue() == 7);
  center.removeObserver(token);
  center.removeObserver(token);  // a second removal is harmless
  // A null block throws instead of registering an observer.
  CHECK_THROWS_AS(center.addObserver("x", nullptr, nullptr, nullptr), Exception);
}

TEST_CASE("observers may remove observers while a post is delivered") {
  NotificationCenter center;
  Names seen;
  // 0 is never a token, so a removal of third before it is assigned does nothing.
  NotificationObserverToken third = 0;
  NotificationObserverToken first = center.addObserver("N", nullptr, nullptr, [&](auto&) {
    seen.push_back("first");
    center.removeObserver(first);  // itself
    center.removeObserver(third);  // a later observer of the same post
    center.addObserver("N", nullptr, nullptr, [&](auto&) { seen.push_back("added"); });
  });
  center.addObserver("N", nullptr, nullptr, [&](auto&) { seen.push_back("second"); });
  third = center.addObserver("N", nullptr, nullptr, [&](auto&) { seen.push_back("third"); });

  center.post("N");
  // third was removed before its turn and skipped by the removed flag; added was not in the
  // snapshot.
  CHECK(seen == Names{"first", "second"});  // observers added during a post wait for the next
  seen.clear();
  center.post("N");
  CHECK(seen == Names{"second", "added"});
  // first and third are gone; second and added remain.
  CHECK(center.observerCount() == 2);
}

TEST_CASE("observers with a queue get notifications on that queue") {
  NotificationCenter center;
  auto queue = DispatchQueue::createSerial("com.orvane.Maps.Test.Observer");
  DispatchSemaphore delivered;
  std::string label;
  center.addObserver("N", nullptr, queue, [&](const Notification&) {
    label = DispatchQueue::currentLabel();
    delivered.signal();
  });
  center.post("N");
  CHECK(delivered.wait(30));
  CHECK(label == "com.orvane.Maps.Test.Observer");

  SUBCASE("a removed observer's queued delivery is dropped") {
    bool called = false;
    // With the queue suspended, the post only queues a delivery, which the removal then cancels.
    queue->suspend();
    auto token = center.addObserver("M", nullptr, queue, [&](auto&) { called = true; });
    center.post("M");
    center.removeObserver(token);
    queue->resume();
    // An empty sync block on the serial queue returns only after the earlier delivery has run.
    queue->sync([] {});
    CHECK_FALSE(called);
  }
  SUBCASE("main queue observers run during a post on the main thread") {
    bool called = false;
    center.addObserver("Main", nullptr, DispatchQueue::main(), [&](auto&) { called = true; });
    center.post("Main");
    // The block ran during the post, so this thread counts as the main thread and nothing was
    // queued for the run loop.
    CHECK(called);
    CHECK(RunLoop::main()->runUntilIdle() == 0);
  }
}

}  // namespace platform
