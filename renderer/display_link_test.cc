/*
 * Tests the frame clock under manual time on the main run loop. The cases cover sleeping and
 * waking, how ticks are divided among clients of different rates, how the rate and the platform
 * link follow the clients and their run-loop modes, changes to the client set made inside a tick,
 * and that the process-wide link is made only once. Most cases tick through the fixture's
 * refreshes. Some call the platform link's tick directly, which skips both time and the loop.
 */
#include "renderer/display_link.h"

#include <doctest/doctest.h>

#include <functional>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/animation/display_link.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "renderer/shared_display_link.h"

namespace {

using platform::RunLoop;

// A client that records the frame numbers it was fired on.
class RecordingClient : public KRVDisplayLinkClient {
 public:
  explicit RecordingClient(uint64_t rate) : rate(rate) {}
  // Records the link's frame number as seen inside the tick, so each vector shows exactly which
  // ticks reached this client.
  void displayLinkFired(KRVDisplayLink& link) override {
    fired.push_back(link.frameNumber());
    if (onTick) onTick(link);
  }
  uint64_t preferredFrameRate() const override { return rate; }
  bool wantsFrames() const override { return wants; }

  // Public and read on each tick, so a test can change the rate or the wish for frames between
  // ticks without going through the link.
  uint64_t rate;
  bool wants = true;
  std::vector<uint64_t> fired;
  std::function<void(KRVDisplayLink&)> onTick;
};

// Manual time, a link on the main loop, and whole screen refreshes with the loop pumped.
struct LinkFixture {
  platform::ManualTimeScope time;
  std::shared_ptr<KRVDisplayLink> link = KRVDisplayLink::initWithRenderingThread(RunLoop::main());

  void Refreshes(int count, const std::string& mode = platform::kRunLoopDefaultMode) {
    for (int i = 0; i < count; ++i) {
      // Each step is one 60 Hz refresh. Pumping only the given mode shows which modes the platform
      // link is scheduled in.
      time.advanceMillis(1000.0 / 60);
      RunLoop::main()->runUntilIdle(mode);
    }
  }
};

TEST_CASE_FIXTURE(LinkFixture,
                  "The link sleeps while no client wants frames and wakes on a change, or after "
                  "ten seconds to let its clients look") {
  auto idle = std::make_shared<RecordingClient>(60);
  auto busy = std::make_shared<RecordingClient>(60);
  idle->wants = false;
  link->addClient(idle);
  link->addClient(busy);
  Refreshes(3);
  CHECK_FALSE(link->isAsleep());
  busy->wants = false;
  Refreshes(1);
  REQUIRE(link->isAsleep());
  const size_t ticks = idle->fired.size();
  // 120 refreshes are two seconds, well short of the ten-second look, so the sleeping link must
  // deliver nothing.
  Refreshes(120);
  CHECK(idle->fired.size() == ticks);

  SUBCASE("a change anywhere wakes it, from any thread") {
    // The wake comes from a thread other than the rendering thread, and the loop is pumped before
    // the refreshes so that whatever the wake scheduled there has run.
    std::thread([] { KRVDisplayLink::WakeAll(); }).join();
    RunLoop::main()->runUntilIdle();
    Refreshes(2);
    // Two refreshes give only one tick: neither client wants frames, so the link falls asleep
    // right after it.
    CHECK(idle->fired.size() == ticks + 1);
    // Still nothing wanted: asleep again after that tick.
    CHECK(link->isAsleep());
    busy->wants = true;
    KRVDisplayLink::WakeAll();
    RunLoop::main()->runUntilIdle();
    Refreshes(5);
    CHECK_FALSE(link->isAsleep());
    // Five refreshes at rate 60 are five ticks on top of the single look above, which makes ticks
    // + 6.
    CHECK(idle->fired.size() == ticks + 6);
  }
  SUBCASE("a client added, or a client's new rate, wakes it at once") {
    // A client that starts with no queued work of its own: only the link can give it a tick. At
    // 15 frames a second on a link of 60 it is due on one tick in four only, so the link stays
    // awake until that tick.
    auto late = std::make_shared<RecordingClient>(15);
    late->wants = false;
    // Adding a client wakes the link. The new entry has not been fired yet, so the link stays
    // awake until the next frame number divisible by four reaches it. Five refreshes are enough to
    // cover that.
    link->addClient(late);
    Refreshes(5);
    CHECK(late->fired.size() == 1);
    CHECK(link->isAsleep());
    const size_t before = idle->fired.size();
    idle->rate = 15;
    // The rate change wakes the link again. idle, now due one tick in four, gets exactly one tick
    // before the link sleeps.
    link->preferredFrameRateDidChange(idle.get());
    Refreshes(5);
    CHECK(idle->fired.size() == before + 1);
    CHECK(link->isAsleep());
    // A removal asks nothing of the clients that stay.
    const size_t kept = idle->fired.size();
    link->removeClient(late.get());
    Refreshes(3);
    CHECK(idle->fired.size() == kept);
  }
  SUBCASE("ten seconds wake it for one look") {
    // Two seconds of refreshes have passed since it fell asleep.
    time.advanceSeconds(KRVDisplayLink::kLongestSleepSeconds - 2.2);
    RunLoop::main()->runUntilIdle();
    CHECK(idle->fired.size() == ticks);
    // Another 0.3 brings it to 10.1 seconds. The timed wake fires, and the refreshes that follow
    // carry one tick before the link sleeps again.
    time.advanceSeconds(0.3);
    RunLoop::main()->runUntilIdle();
    Refreshes(2);
    CHECK(idle->fired.size() == ticks + 1);
    CHECK(link->isAsleep());
  }
}

TEST_CASE_FIXTURE(LinkFixture, "Display link fires each client at its own rate") {
  auto fast = std::make_shared<RecordingClient>(60);
  auto slow = std::make_shared<RecordingClient>(15);
  CHECK(link->displayLink() == nullptr);
  link->addClient(slow);
  link->addClient(fast);
  REQUIRE(link->displayLink() != nullptr);
  // lcm(60, 15) is 60, so the platform link runs on every refresh (60 / 60 = 1).
  CHECK(link->frameRate() == 60);
  CHECK(link->displayLink()->frameInterval() == 1);
  Refreshes(9);
  CHECK(fast->fired == std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8});
  // The 15 fps client is due on every 60 / 15 = 4th tick, counted from frame 0.
  CHECK(slow->fired == std::vector<uint64_t>{0, 4, 8});
  CHECK(link->frameNumber() == 9);

  SUBCASE("a rate change re-times the link without making a new one") {
    link->removeClient(slow.get());
    auto platformLink = link->displayLink();
    fast->rate = 15;
    // Only fast is left, so the rate becomes 15 and the same platform link is re-timed to every 60
    // / 15 = 4th refresh.
    link->preferredFrameRateDidChange(fast.get());
    CHECK(link->frameRate() == 15);
    CHECK(link->displayLink() == platformLink);
    CHECK(platformLink->frameInterval() == 4);
    fast->fired.clear();
    Refreshes(8);
    // Two ticks in eight refreshes; the counter goes on from where it was.
    CHECK(fast->fired == std::vector<uint64_t>{9, 10});
  }
  SUBCASE("a rate that does not divide 60 runs at 30 in the rate and in the divider") {
    auto odd = std::make_shared<RecordingClient>(45);
    // 45 does not divide 60, so it counts as 30. lcm(60, 30) stays 60, and odd is due on every
    // second tick: of frames 9 to 12, only 10 and 12.
    link->addClient(odd);
    CHECK(link->frameRate() == 60);
    Refreshes(4);
    CHECK(odd->fired == std::vector<uint64_t>{10, 12});
  }
  SUBCASE("a client that raised its rate without telling fires on every tick") {
    link->removeClient(fast.get());
    CHECK(link->frameRate() == 15);
    slow->rate = 60;
    slow->fired.clear();
    // The link still runs at 15, but slow's rate of 60 is now above it, so slow is expected on
    // both ticks and skipped on neither.
    link->displayLink()->tick();
    link->displayLink()->tick();
    CHECK(slow->fired == std::vector<uint64_t>{9, 10});
  }
}

TEST_CASE_FIXTURE(LinkFixture, "Display link rate is the least common multiple of the rates") {
  const std::vector<std::vector<uint64_t>> table = {{60},     {15, 60}, {15, 30}, {20, 30},
                                                    {12, 15}, {45},     {0}};
  for (const auto& rates : table) {
    auto fresh = KRVDisplayLink::initWithRenderingThread(RunLoop::main());
    std::vector<std::shared_ptr<RecordingClient>> clients;
    uint64_t expected = 1;
    for (uint64_t rate : rates) {
      clients.push_back(std::make_shared<RecordingClient>(rate));
      fresh->addClient(clients.back());
      // Mirrors NormalizedFrameRate. For example, {20, 30} gives 60 at interval 1, {15, 30} gives
      // 30 at interval 2, and {0} gives 30.
      expected = std::lcm(expected, rate == 0 || 60 % rate != 0 ? 30 : rate);
    }
    INFO("first rate ", rates.front(), " of ", rates.size());
    CHECK(fresh->frameRate() == expected);
    REQUIRE(fresh->displayLink() != nullptr);
    CHECK(fresh->displayLink()->frameInterval() == static_cast<int64_t>(60 / expected));
  }
}

TEST_CASE_FIXTURE(LinkFixture, "Display link without clients has no platform link") {
  auto first = std::make_shared<RecordingClient>(30);
  link->addClient(first);
  link->addClient(first, {"tracking"});  // the second registration is ignored
  CHECK(link->clientCount() == 1);
  CHECK(link->modeRefcounts() == std::map<std::string, int>{{platform::kRunLoopCommonModes, 1}});
  link->removeClient(nullptr);  // never added: nothing changes
  CHECK(link->clientCount() == 1);

  auto platformLink = link->displayLink();
  REQUIRE(platformLink != nullptr);
  link->removeClient(first.get());
  CHECK(link->frameRate() == 0);
  CHECK(link->displayLink() == nullptr);
  CHECK_FALSE(platformLink->isValid());
  CHECK(link->modeRefcounts().empty());
  first->fired.clear();
  Refreshes(4);
  CHECK(first->fired.empty());

  // Re-adding builds a new platform link. At 30 fps it fires on every second refresh, hence one
  // tick in two refreshes.
  link->addClient(first);
  REQUIRE(link->displayLink() != nullptr);
  CHECK(link->displayLink() != platformLink);
  Refreshes(2);
  CHECK(first->fired.size() == 1);
}

TEST_CASE_FIXTURE(LinkFixture, "Display link stays in a run-loop mode until its last client goes") {
  auto a = std::make_shared<RecordingClient>(60);
  auto b = std::make_shared<RecordingClient>(60);
  link->addClient(a, {platform::kRunLoopDefaultMode, "tracking"});
  link->addClient(b, {"tracking"});
  CHECK(link->modeRefcounts() ==
        std::map<std::string, int>{{platform::kRunLoopDefaultMode, 1}, {"tracking", 2}});
  Refreshes(1, "tracking");
  CHECK(b->fired.size() == 1);

  // a was the only client of the default mode, so that mode leaves the map and the platform link
  // stops running in it.
  link->removeClient(a.get());
  CHECK(link->modeRefcounts() == std::map<std::string, int>{{"tracking", 1}});
  Refreshes(2);  // the default mode no longer ticks
  CHECK(b->fired.size() == 1);
  Refreshes(1, "tracking");
  CHECK(b->fired.size() == 2);
}

TEST_CASE_FIXTURE(LinkFixture, "Display link clients may remove clients inside their tick") {
  // The link owns the clients alone, so a removal that went wrong would touch freed memory.
  std::vector<std::string> order;
  std::weak_ptr<RecordingClient> weakSelfRemover;
  std::weak_ptr<RecordingClient> weakVictim;
  // Added from inside a tick, it joins from the next tick on.
  auto newcomer = std::make_shared<RecordingClient>(60);
  {
    auto selfRemover = std::make_shared<RecordingClient>(60);
    auto remover = std::make_shared<RecordingClient>(60);
    auto victim = std::make_shared<RecordingClient>(60);
    auto survivor = std::make_shared<RecordingClient>(60);
    // The lambdas capture raw pointers, so the link stays the only owner of each client once the
    // block ends.
    selfRemover->onTick = [&order, raw = selfRemover.get()](KRVDisplayLink& l) {
      order.push_back("selfRemover");
      l.removeClient(raw);
    };
    remover->onTick = [&order, raw = victim.get()](KRVDisplayLink& l) {
      order.push_back("remover");
      l.removeClient(raw);
    };
    victim->onTick = [&order](KRVDisplayLink&) { order.push_back("victim"); };
    survivor->onTick = [&order, newcomer](KRVDisplayLink& l) {
      order.push_back("survivor");
      l.addClient(newcomer);
    };
    link->addClient(selfRemover);
    link->addClient(remover);
    link->addClient(victim);
    link->addClient(survivor);
    weakSelfRemover = selfRemover;
    weakVictim = victim;
  }
  // On this tick, selfRemover removes itself, and remover removes victim before victim's turn, so
  // the snapshot skips victim. survivor adds newcomer, which is not part of this tick's snapshot.
  link->displayLink()->tick();
  CHECK(order == std::vector<std::string>{"selfRemover", "remover", "survivor"});
  CHECK(weakSelfRemover.expired());
  CHECK(weakVictim.expired());
  CHECK(link->clientCount() == 3);
  CHECK(newcomer->fired.empty());
  order.clear();
  // remover asks again to remove victim, which is now unknown, so nothing changes. newcomer gets
  // its first tick at frame number 1.
  link->displayLink()->tick();
  CHECK(order == std::vector<std::string>{"remover", "survivor"});
  CHECK(newcomer->fired == std::vector<uint64_t>{1});
}

TEST_CASE("Display link shared by the process is made once on the main thread's loop") {
  std::vector<std::shared_ptr<KRVDisplayLink>> seen(4);
  std::vector<std::thread> warmUps;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Four threads and the main thread ask for the shared link at the same time, and all must
    // receive one object.
    warmUps.emplace_back([&seen, i] { seen[i] = KRVSharedDisplayLink(); });
  }
  std::shared_ptr<KRVDisplayLink> mine = KRVSharedDisplayLink();
  for (auto& thread : warmUps) thread.join();
  REQUIRE(mine != nullptr);
  for (const auto& link : seen) CHECK(link == mine);
  CHECK(mine->thread() == RunLoop::main());
  CHECK(KRVSharedDisplayLink() == mine);
}

}  // namespace
