/*
 * Checks how EntityRenderer runs behaviours: their order by priority and age, blocking by id,
 * one-shot removal, which answers cause frames, and the current-behaviour pointer. Scripted
 * behaviours record each step in a shared log, so each case compares the log with the exact calls
 * expected.
 */
#include "renderer/behavior.h"

#include <doctest/doctest.h>

#include "platform/foundation/time_source.h"
#include "renderer/block_based_behavior.h"
#include "renderer/entity_renderer.h"
#include "renderer/renderer_test_doubles.h"

namespace krvcore::renderer {
namespace {

using renderer_test::EventLog;
using renderer_test::ScriptedBehavior;

struct BehaviorFixture {
  platform::ManualTimeScope time{0, 10};
  ios::KRVx_Time clock;
  EventLog log;  // outlives the renderer, whose destruction cleans up behaviours
  EntityRenderer renderer{&clock};

  base::reffed_ptr<ScriptedBehavior> Make(const char* label, Behavior::ID id, int32_t priority,
                                          uint32_t flags) {
    return base::MakeReffed<ScriptedBehavior>(label, id, priority, flags, &log);
  }
};

// Ids are compared by address, so these two arrays are two distinct ids whatever they hold.
const char kX[] = "X";
const char kY[] = "Y";

// The newer one sorts first among equal priority and blocks the older, yet both are one-shots, so
// both are cleaned up and dropped in that frame.
TEST_CASE_FIXTURE(BehaviorFixture, "Blocking one-shots with one id run only the newest") {
  auto older = Make("older", kX, 0, Behavior::kBlocking | Behavior::kOneShot);
  auto newer = Make("newer", kX, 0, Behavior::kBlocking | Behavior::kOneShot);
  renderer.AddBehavior(older);
  renderer.AddBehavior(newer);
  renderer.Draw(false);
  CHECK(log == EventLog{"init older", "init newer", "compute newer", "commit newer",
                        "cleanup newer", "cleanup older"});
  CHECK(renderer.behavior_count() == 0);
  CHECK(older->RefIsUnique());
}

TEST_CASE_FIXTURE(BehaviorFixture, "A higher blocking behaviour hides a persistent one") {
  auto persistent = Make("persistent", kX, 0, 0);
  auto blocker = base::MakeReffed<BlockingBehavior>(*persistent);
  CHECK(blocker->priority() == 1);
  CHECK(blocker->flags() == Behavior::kBlocking);
  renderer.AddBehavior(persistent);
  renderer.AddBehavior(blocker);
  renderer.Draw(false);
  renderer.Draw(false);
  // The blocker logs nothing, and the persistent behaviour is initialized but never computed while
  // blocked.
  CHECK(log == EventLog{"init persistent"});
  renderer.RemoveBehavior(blocker);
  log.clear();
  renderer.Draw(false);
  CHECK(log == EventLog{"compute persistent", "commit persistent"});
}

TEST_CASE_FIXTURE(BehaviorFixture, "Ordering and blocking rules") {
  SUBCASE("higher priority first and among equals the latest added first") {
    renderer.AddBehavior(Make("low", kX, -1, 0));
    renderer.AddBehavior(Make("high", kY, 5, 0));
    renderer.AddBehavior(Make("mid1", kX, 0, 0));
    renderer.AddBehavior(Make("mid2", kY, 0, 0));
    renderer.Draw(false);
    // Clears the first frame's initializations so only the steady-state order is compared.
    log.clear();
    renderer.Draw(false);
    // Every compute runs before any commit, both in list order: high (5), then mid2 ahead of mid1
    // as the later added, then low (-1).
    CHECK(log == EventLog{"compute high", "compute mid2", "compute mid1", "compute low",
                          "commit high", "commit mid2", "commit mid1", "commit low"});
  }
  SUBCASE("a non-blocking behaviour blocks nothing") {
    renderer.AddBehavior(Make("later", kX, 0, 0));
    renderer.AddBehavior(Make("first", kX, 1, 0));
    renderer.Draw(false);
    // first outranks later with the same id but is not blocking, so later still computes and
    // commits.
    CHECK(log == EventLog{"init later", "init first", "compute first", "compute later",
                          "commit first", "commit later"});
  }
  SUBCASE("a compute answering false skips commit and draws nothing") {
    auto idle = Make("idle", kX, 0, 0);
    // The commit answer of true is never reached, so the frame stays undrawn.
    idle->compute_answer = false;
    idle->commit_answer = true;
    renderer.AddBehavior(idle);
    CHECK_FALSE(renderer.Draw(false));
    CHECK(log == EventLog{"init idle", "compute idle"});
  }
  SUBCASE("commit and initialize answers cause frames") {
    auto busy = Make("busy", kX, 0, 0);
    busy->initialize_answer = true;
    renderer.AddBehavior(busy);
    // Initialize's true draws the first frame; the second draws nothing until commit answers true.
    CHECK(renderer.Draw(false));
    CHECK_FALSE(renderer.Draw(false));
    busy->commit_answer = true;
    CHECK(renderer.Draw(false));
  }
  SUBCASE("a blocked one-shot is still removed") {
    renderer.AddBehavior(Make("blocked", kX, 0, Behavior::kOneShot));
    renderer.AddBehavior(Make("blocker", kX, 1, Behavior::kBlocking));
    renderer.Draw(false);
    // The blocked one-shot never computes but is cleaned up at the frame's end, leaving only the
    // blocker.
    CHECK(log == EventLog{"init blocked", "init blocker", "compute blocker", "commit blocker",
                          "cleanup blocked"});
    CHECK(renderer.behavior_count() == 1);
  }
  SUBCASE("removing a behaviour not in the renderer does nothing") {
    renderer.RemoveBehavior(Make("stranger", kX, 0, 0));
    CHECK_FALSE(renderer.Draw(false));
    // No init or cleanup runs for a behaviour the renderer never held.
    CHECK(log.empty());
  }
  SUBCASE("the current behaviour is set only while its step runs") {
    auto b = Make("b", kX, 0, 0);
    Behavior* seen = nullptr;
    b->on_commit = [&](EntityRenderer* r) { seen = r->current_behavior(); };
    renderer.AddBehavior(b);
    renderer.Draw(false);
    CHECK(seen == b.get());
    // Outside a step the pointer is cleared again.
    CHECK(renderer.current_behavior() == nullptr);
  }
}

TEST_CASE_FIXTURE(BehaviorFixture, "A one-shot closure behaviour drops its closure after running") {
  auto captured = Make("captured", kY, 0, 0);
  int runs = 0;
  auto post = base::MakeReffed<ios::BlockBasedBehavior>(kX, [captured, &runs](EntityRenderer*) {
    ++runs;
    return true;
  });
  // The two-argument constructor gives priority 0 and makes a blocking one-shot.
  CHECK(post->priority() == 0);
  CHECK(post->flags() == (Behavior::kBlocking | Behavior::kOneShot));
  renderer.AddBehavior(post);
  CHECK(renderer.Draw(false));
  CHECK(runs == 1);
  CHECK_FALSE(post->has_block());
  CHECK(captured->RefIsUnique());  // released in this frame although `post` lives on
  // A second, direct commit finds no closure, answers false and runs nothing.
  CHECK_FALSE(post->Commit(&renderer));
  CHECK(runs == 1);
}

}  // namespace
}  // namespace krvcore::renderer
