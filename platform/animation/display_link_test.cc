/*
 * The tests step manual time one screen refresh at a time and pump the main loop after each step,
 * counting how often the block runs. They check the frame interval, pausing, removal, manual ticks
 * and invalid arguments, then a block that pauses, removes, invalidates or destroys its own link.
 */
#include "platform/animation/display_link.h"

#include <doctest/doctest.h>

#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace platform {
namespace {

// One refresh at 60 Hz is about 16.67 ms.
constexpr double kRefreshMillis = 1000.0 / DisplayLink::kScreenRefreshRate;

// Advances manual time by whole screen refreshes, pumping the main loop after each one.
void Refreshes(ManualTimeScope& time, int count) {
  for (int i = 0; i < count; ++i) {
    time.advanceMillis(kRefreshMillis);
    RunLoop::main()->runUntilIdle();
  }
}

TEST_CASE("animation display link ticks at its frame interval under manual time") {
  ManualTimeScope time;
  int ticks = 0;
  auto link = DisplayLink::create([&](DisplayLink&) { ++ticks; });
  Refreshes(time, 3);
  CHECK(ticks == 0);  // not on a run loop yet

  link->addToRunLoop(RunLoop::main(), kRunLoopCommonModes);
  Refreshes(time, 3);
  CHECK(ticks == 3);
  CHECK(link->timestamp() == doctest::Approx(TimeSource::mediaTimeSeconds()));

  link->setFrameInterval(2);
  CHECK(link->duration() == doctest::Approx(2 / 60.0));
  Refreshes(time, 6);
  // At interval 2, six refreshes give three more ticks: 3 + 3 = 6.
  CHECK(ticks == 6);

  link->setPaused(true);
  Refreshes(time, 4);
  CHECK(ticks == 6);
  link->tick();  // a paused link ignores manual ticks too
  CHECK(ticks == 6);
  link->setPaused(false);
  link->setFrameInterval(1);
  Refreshes(time, 2);
  CHECK(ticks == 8);

  link->removeFromRunLoop(RunLoop::main(), kRunLoopCommonModes);
  Refreshes(time, 2);
  CHECK(ticks == 8);
  // Removed from the loop but neither paused nor invalid, the link still fires on a manual tick.
  link->tick();
  CHECK(ticks == 9);

  CHECK_THROWS_AS(link->setFrameInterval(0), Exception);
  link->invalidate();
  CHECK_THROWS_AS(link->addToRunLoop(RunLoop::main(), kRunLoopDefaultMode), Exception);
}

// Each subcase runs the whole case once. Every block stops further ticks on its first call, so
// exactly one tick happens.
TEST_CASE("animation display link callback may pause invalidate or remove its own link") {
  ManualTimeScope time;
  int ticks = 0;
  auto token = std::make_shared<int>(7);  // stands for whatever the block captures
  std::weak_ptr<int> captured = token;
  std::shared_ptr<DisplayLink> link;
  bool blockReleased = false;

  SUBCASE("pause") {
    link = DisplayLink::create([&ticks, token](DisplayLink& self) {
      ++ticks;
      self.setPaused(true);
    });
  }
  SUBCASE("remove from the run loop") {
    link = DisplayLink::create([&ticks, token](DisplayLink& self) {
      ++ticks;
      self.removeFromRunLoop(RunLoop::main(), kRunLoopCommonModes);
    });
  }
  SUBCASE("invalidate") {
    link = DisplayLink::create([&ticks, token](DisplayLink& self) {
      self.invalidate();
      ++ticks;
      CHECK(*token == 7);  // the running block's captures stay alive until it returns
    });
    blockReleased = true;
  }
  SUBCASE("drop the last owner") {
    link = DisplayLink::create([&ticks, &link, token](DisplayLink& self) {
      self.invalidate();
      link.reset();
      ++ticks;
    });
    blockReleased = true;
  }
  // After this only the block holds the token, so its expiry shows whether the link has released
  // the block.
  token.reset();
  link->addToRunLoop(RunLoop::main(), kRunLoopCommonModes);
  Refreshes(time, 4);
  CHECK(ticks == 1);
  // Pausing or removing keeps the block held; invalidating releases it after the running call
  // returns.
  CHECK(captured.expired() == blockReleased);
}

}  // namespace
}  // namespace platform
