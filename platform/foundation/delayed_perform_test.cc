/*
 * Drives DelayedPerform through the main run loop under manual time. Several zero-delay requests
 * in one turn must run only the last one. A request made while a block runs must wait for a later
 * pass, and a delayed, cancelled or destroyed request must run only when due, or not at all.
 */
#include "platform/foundation/delayed_perform.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace platform {
namespace {

TEST_CASE("delayed perform runs the last request of a turn once, on a later turn") {
  ManualTimeScope time(1'700'000'000.0, 50.0);
  std::vector<std::string> ran;
  DelayedPerform perform;
  perform.schedule(0, [&] { ran.push_back("first"); });
  perform.schedule(0, [&] { ran.push_back("second"); });
  CHECK(perform.isPending());
  CHECK(ran.empty());
  RunLoop::main()->runUntilIdle();
  // Only the second block runs, because scheduling it invalidated the first one's timer.
  CHECK(ran == std::vector<std::string>{"second"});
  CHECK_FALSE(perform.isPending());
  RunLoop::main()->runUntilIdle();
  CHECK(ran.size() == 1);

  SUBCASE("a request made while one runs waits for the next turn") {
    ran.clear();
    perform.schedule(0, [&] {
      ran.push_back("outer");
      perform.schedule(0, [&] { ran.push_back("inner"); });
      CHECK(ran == std::vector<std::string>{"outer"});
    });
    RunLoop::main()->runUntilIdle();
    CHECK(ran == std::vector<std::string>{"outer", "inner"});
  }
}

TEST_CASE("delayed perform waits for its delay and is dropped when cancelled or destroyed") {
  ManualTimeScope time(1'700'000'000.0, 50.0);
  int runs = 0;
  DelayedPerform delayed;
  delayed.schedule(0.5, [&] { ++runs; });
  RunLoop::main()->runUntilIdle();
  CHECK(runs == 0);
  // Advancing manual time by exactly the delay makes the timer due.
  time.advanceSeconds(0.5);
  RunLoop::main()->runUntilIdle();
  CHECK(runs == 1);

  delayed.schedule(0, [&] { ++runs; });
  delayed.cancel();
  CHECK_FALSE(delayed.isPending());
  {
    DelayedPerform shortLived;
    shortLived.schedule(0, [&] { ++runs; });
  }
  // Neither the cancelled request nor the destroyed one runs, so the count stays at 1.
  RunLoop::main()->runUntilIdle();
  CHECK(runs == 1);
}

}  // namespace
}  // namespace platform
