/*
 * Exercises the labelling behaviour end to end through BehaviorFixture. Each test draws frames on
 * the main thread and waits for the worker. It then checks the listener's letter log against the
 * labels the renderer holds and the labels the labeller published. The order of steps matters: a
 * frame starts a job, WaitForWorker lets the worker publish its slices, and only a later frame
 * applies them and reports. The cases cover the job lifecycle, replacing a running job, which
 * settings start a job, turning labelling off and on, fades, pinning, and tearing down a behaviour
 * whose job is still running.
 */
#include <doctest/doctest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "labels/label_deduping_rule.h"
#include "labels/labeling_behavior.h"
#include "labels/labeling_behavior_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::GLLabel;
using krvcore::vector::LabelingBehavior;
using krvcore::vector::LabelUpdateOp;
using namespace krvcore::vector::testing;

// Lists the types of operations the worker has published but no frame has applied yet. It reads
// them under the behaviour's mutex because the worker appends to that list.
std::vector<int32_t> OpTypes(const LabelingBehavior& behavior) {
  std::lock_guard<std::mutex> lock(behavior.mutex());
  std::vector<int32_t> types;
  for (const auto& op : behavior.pending_operations()) types.push_back(op.type);
  return types;
}

TEST_CASE("A labelling job runs on the worker and its listeners hear it frame by frame") {
  BehaviorFixture f;
  f.provider->SetFeatures(f.Points(3));

  f.Frame();
  CHECK(f.listener->Take() == "S");
  f.WaitForWorker();
  CHECK(f.behavior->GetLabels().empty());  // published, not yet applied

  // The first frame after the last slice applies it, then reports the finished job with every
  // label it added; the set is empty once the listeners have heard.
  f.Frame();
  CHECK(f.listener->Take() == "F");
  CHECK(f.listener->new_or_updated_at_finish.size() == 3);
  CHECK(f.behavior->GetNewOrUpdatedLabels().empty());
  for (const auto& label : f.listener->new_or_updated_at_finish) {
    CHECK(f.behavior->published_labels().count(label) == 0);  // clones, not the labeller's
    CHECK(label->thread() == platform::RunLoop::main());
  }
  // This is the first job, so no label is fading and the renderer's identifiers equal the
  // published set exactly.
  CHECK(f.RenderedIdentifiers() == f.PublishedIdentifiers());
  CHECK(f.behavior->last_stable_snapshot()->features.size() == 3);

  // The stable report comes from the first quiet frame after the finish. Later quiet frames report
  // nothing until a camera move starts another job, which settles to start, finish and stable
  // again.
  SUBCASE("stable once after a quiet frame, and again only after the next job") {
    f.Frame();
    CHECK(f.listener->Take() == "B");
    f.Frame();
    f.Frame();
    CHECK(f.listener->Take().empty());
    f.MoveCamera(10);
    CHECK(f.Settle() == "SFB");
  }
  SUBCASE("a listener added during a frame is first called in the next") {
    struct Adder : LabelingBehavior::Listener {
      std::function<void()> on_start;
      void LabelingBehaviorStartedLabeling(LabelingBehavior*) override { on_start(); }
    };
    auto late = MakeReffed<RecordingListener>();
    auto adder = MakeReffed<Adder>();
    // The adder adds the second listener from inside its own start callback, that is, while the
    // behaviour is still notifying its listeners.
    adder->on_start = [&] { f.behavior->AddListener(late); };
    f.behavior->AddListener(adder);
    f.Frame();  // the adder becomes render-side
    f.MoveCamera(10);
    f.Frame();  // the adder hears the start and adds the late listener
    // The late listener hears nothing of the start it was added during.
    CHECK(late->Take().empty());
    f.WaitForWorker();
    f.Frame();
    // From the next frame it is called like the others, so it hears that job's finish and the
    // stable report.
    CHECK(late->Take() == "FB");
  }
}

TEST_CASE("A relabelling request while a job runs replaces it; the old job publishes its slice") {
  BehaviorFixture f;
  // With a gate on the factory, CreateLabel holds the worker inside the first slice until the test
  // opens it.
  f.factory->gate = std::make_shared<Gate>();
  f.provider->SetFeatures(f.Points(1));
  f.Frame();
  REQUIRE(f.factory->gate->WaitForArrival());  // the worker is inside the first slice

  // The next job has no features, so only the old job's slice can have added the label.
  f.behavior->RemoveLabelProvider(f.provider);
  f.Frame();
  // The first S comes from the frame that started the first job. The second frame cancels that job
  // and starts its replacement, which is reported as C then S.
  CHECK(f.listener->Take() == "SCS");
  f.factory->gate->Open();
  f.WaitForWorker();
  // Once released, the cancelled job's slice still publishes its add, followed by a fade-out of
  // that label.
  CHECK(OpTypes(*f.behavior) == std::vector<int32_t>{LabelUpdateOp::kAdd, LabelUpdateOp::kFadeOut});
  f.Frame();
  CHECK(f.listener->Take() == "F");
  // One second is longer than the fade-out, so settling leaves no label behind.
  f.time.advanceSeconds(1.0);
  f.Settle();
  CHECK(f.behavior->GetLabels().empty());  // faded out and gone
}

TEST_CASE("Settings start a job only when they change what the labeller would do") {
  // One setting to apply to a settled behaviour, named for CAPTURE, with whether the next frame
  // must start a job.
  struct Case {
    const char* name;
    std::function<void(LabelingBehavior&)> setting;
    bool starts_job;
  };
  auto rule = MakeReffed<krvcore::vector::DefaultPlaceLabelDedupingRule>();
  // Setting navigating, following or the navigation theme to its current value starts nothing.
  // Camera moving and performance mode start a job even when set to their current values. Empty
  // feature lists, an absent rule, cache clearing, draw mode and animations start none.
  const std::vector<Case> cases = {
      {"navigating to its value", [](LabelingBehavior& b) { b.SetNavigating(false); }, false},
      {"navigating changed", [](LabelingBehavior& b) { b.SetNavigating(true); }, true},
      {"following to its value", [](LabelingBehavior& b) { b.SetCameraFollowingUser(false); }, false},
      {"following changed", [](LabelingBehavior& b) { b.SetCameraFollowingUser(true); }, true},
      {"navigation theme to its value", [](LabelingBehavior& b) { b.SetNavigationThemeAllowed(true); }, false},
      {"navigation theme while not navigating", [](LabelingBehavior& b) { b.SetNavigationThemeAllowed(false); }, false},
      {"navigation theme while navigating",
       [](LabelingBehavior& b) {
         b.SetNavigating(true);
         b.SetNavigationThemeAllowed(false);
       },
       true},
      {"camera moving to its value", [](LabelingBehavior& b) { b.SetCameraMoving(false); }, true},
      {"performance mode to its value", [](LabelingBehavior& b) { b.SetPerformanceMode(false); }, true},
      {"no additional features", [](LabelingBehavior& b) { b.AddAdditionalFeatures({}, 3); }, false},
      {"removing no additional features", [](LabelingBehavior& b) { b.RemoveAdditionalFeatures({}, 3); }, false},
      {"clearing a category", [](LabelingBehavior& b) { b.ClearAdditionalFeatures(3); }, true},
      {"removing a rule not present", [&](LabelingBehavior& b) { b.RemoveDedupingRule(rule); }, false},
      {"clearing the rule caches", [](LabelingBehavior& b) { b.ClearDedupingRuleCache(); }, false},
      {"draw mode", [](LabelingBehavior& b) { b.SetDrawMode(2); }, false},
      {"animations", [](LabelingBehavior& b) { b.SetAnimationEnabled(false); }, false},
  };
  // Each case gets a fresh fixture settled to "SFB" over two points, so any job the next frame
  // starts can only come from the setting.
  for (const Case& c : cases) {
    CAPTURE(c.name);
    BehaviorFixture f;
    f.provider->SetFeatures(f.Points(2));
    REQUIRE(f.Settle() == "SFB");
    c.setting(*f.behavior);
    f.Frame();
    // Passes when the frame's log being exactly "S" agrees with starts_job.
    CHECK((f.listener->Take() == "S") == c.starts_job);
  }

  // The first two adds of the same rule in one frame start a single job. A third add after
  // settling starts none because the rule is already held.
  SUBCASE("one rule added twice keeps one wrapper and starts one job") {
    BehaviorFixture f;
    REQUIRE(f.Settle() == "SFB");
    f.behavior->AddDedupingRule(rule);
    f.behavior->AddDedupingRule(rule);
    f.Frame();
    CHECK(f.listener->Take() == "S");
    f.Settle();
    f.behavior->AddDedupingRule(rule);
    f.Frame();
    CHECK(f.listener->Take().empty());
  }
  // An empty AddAdditionalFeatures in the same frame does not drop the request SetNavigating
  // already made.
  SUBCASE("an empty feature list keeps a request of the same frame") {
    BehaviorFixture f;
    REQUIRE(f.Settle() == "SFB");
    f.behavior->SetNavigating(true);
    f.behavior->AddAdditionalFeatures({}, 0);
    f.Frame();
    CHECK(f.listener->Take() == "S");
  }
}

TEST_CASE("Disabling labelling removes every label at the next frame; enabling starts a job") {
  BehaviorFixture f;
  f.provider->SetFeatures(f.Points(3));
  f.Settle();
  REQUIRE(f.behavior->GetLabels().size() == 3);

  f.behavior->SetLabelingEnabled(false);
  f.Frame();
  // last_commit holds what Commit answered. The frame that removes the labels answers true, and
  // the following frame answers false.
  CHECK(f.behavior->last_commit);
  CHECK(f.behavior->GetLabels().empty());
  f.Frame();
  CHECK_FALSE(f.behavior->last_commit);
  // The stable report arrives on the second frame after labelling was turned off.
  CHECK(f.listener->Take() == "B");
  f.MoveCamera(10);  // a disabled behaviour starts nothing
  f.Frame();
  CHECK_FALSE(f.behavior->last_commit);
  CHECK(f.listener->Take().empty());

  f.behavior->SetLabelingEnabled(true);
  // Turning labelling back on runs a full job that restores all three labels.
  CHECK(f.Settle() == "SFB");
  CHECK(f.behavior->GetLabels().size() == 3);
}

TEST_CASE("With the camera moving every frame only the newest job runs") {
  BehaviorFixture f;
  f.provider->SetFeatures(f.Points(2));
  f.Settle();
  // Forget the targets of the settled job so only the jobs below are checked.
  f.factory->targets.clear();

  auto gate = std::make_shared<Gate>();
  // A gate queued on the worker ahead of any job blocks it, so all four jobs are requested while
  // none can run.
  f.behavior->worker_thread()->KRVx_qxb_performBlock([gate] { gate->Pass(); });
  for (int i = 1; i <= 4; ++i) {
    f.MoveCamera(1000);
    f.Frame();
  }
  // The first frame starts a job. Each later frame cancels the previous job and starts a new one,
  // which gives S followed by three CS pairs.
  CHECK(f.listener->Take() == "SCSCSCS");
  gate->Open();
  f.WaitForWorker();
  // The labeller made labels only for the newest camera (the stale jobs were skipped).
  const int32_t newest_x = f.camera->GetCameraPosition().target().x;
  // Every label made used the newest camera target, so the three cancelled jobs made none.
  for (const auto& target : f.factory->targets) CHECK(target.x == newest_x);
  // Only the surviving job finishes, then labelling becomes stable.
  CHECK(f.Settle() == "FB");
}

TEST_CASE("Applied operations leave the renderer with clones of the labeller's labels") {
  BehaviorFixture f;
  auto points = f.Points(4);
  f.provider->SetFeatures({points[0], points[1], points[2]});
  f.Settle();

  // This drops points[0] and adds points[3], leaving two labels unchanged.
  f.provider->SetFeatures({points[1], points[2], points[3]});
  f.Frame();
  f.WaitForWorker();
  f.Frame();
  // The dropped label is fading out; the rest are exactly the labeller's.
  CHECK(f.RenderedIdentifiers(false) == f.PublishedIdentifiers());
  // Four rendered labels are the three published ones plus the one still fading out.
  CHECK(f.RenderedIdentifiers().size() == 4);
  CHECK(f.listener->new_or_updated_at_finish.size() == 1);  // the one new label
  // One second is past the fade-out, so the fading label is gone and the two sets match again.
  f.time.advanceSeconds(1.0);
  f.Settle();
  CHECK(f.RenderedIdentifiers() == f.PublishedIdentifiers());

  // RefreshLabeling empties the renderer at the next frame. The job it starts then publishes all
  // three labels in its first add.
  SUBCASE("after clearing, the next job's first slice adds every label") {
    f.behavior->RefreshLabeling();
    f.Frame();
    CHECK(f.behavior->GetLabels().empty());
    f.WaitForWorker();
    // The worker writes the pending operations, so they are read under the behaviour's mutex.
    std::lock_guard<std::mutex> lock(f.behavior->mutex());
    const auto& ops = f.behavior->pending_operations();
    REQUIRE(ops.size() >= 1);
    CHECK(ops[0].type == LabelUpdateOp::kAdd);
    CHECK(ops[0].labels.size() == 3);
  }
}

TEST_CASE("A placed label fades in over half a second and a dropped one out over 0.3 s") {
  BehaviorFixture f;
  auto points = f.Points(2);
  f.provider->SetFeatures({points[0]});
  f.Frame();
  f.WaitForWorker();
  f.Frame();  // the label enters with alpha 0 and starts its fade
  const auto first = f.behavior->GetRenderedLabelForFeature(points[0]);
  REQUIRE(first);
  // A new label starts fully transparent.
  CHECK(first->alpha() == 0.0f);
  // A quarter second is halfway through the half-second fade-in, so alpha lies strictly between 0
  // and 1.
  f.time.advanceSeconds(0.25);
  f.Frame();
  CHECK(first->alpha() > 0.0f);
  CHECK(first->alpha() < 1.0f);
  // At 0.51 s in total the fade-in is over and alpha is exactly 1.
  f.time.advanceSeconds(0.26);
  f.Frame();
  CHECK(first->alpha() == 1.0f);

  f.provider->SetFeatures({points[1]});
  f.Frame();
  f.WaitForWorker();
  f.Frame();  // the new label fades in while the dropped one fades out
  // At 0.15 s into the 0.3 s fade-out, the dropped label is still the same object and only partly
  // visible.
  f.time.advanceSeconds(0.15);
  f.Frame();
  CHECK(f.behavior->GetRenderedLabelForFeature(points[0]) == first);
  CHECK(first->alpha() > 0.0f);
  CHECK(first->alpha() < 1.0f);
  // At 0.31 s in total the fade-out has ended; after the following frame the dropped label has
  // left the renderer.
  f.time.advanceSeconds(0.16);
  f.Frame();
  f.Frame();
  CHECK_FALSE(f.behavior->GetRenderedLabelForFeature(points[0]));
  CHECK(f.behavior->GetRenderedLabelForFeature(points[1]));
}

TEST_CASE("Pinned selectors pin the features of labels in the renderer") {
  BehaviorFixture f;
  auto points = f.Points(3);
  f.provider->SetFeatures(points);
  f.Settle();
  // Builds a selector that picks exactly the listed features, compared by pointer.
  const auto select = [](std::vector<std::shared_ptr<krvcore::vector::LabelableFeature>> chosen) {
    return MakeReffed<krvcore::vector::BlockBasedLabelableFeatureSelector>(
        [chosen](const std::shared_ptr<krvcore::vector::LabelableFeature>& feature) {
          return std::find(chosen.begin(), chosen.end(), feature) != chosen.end();
        });
  };

  // Setting a selector pins at once, without waiting for a frame.
  f.behavior->SetPinnedLabelableFeatureSelector(select({points[0], points[1]}));
  CHECK(points[0]->pinned());
  CHECK(points[1]->pinned());
  CHECK_FALSE(points[2]->pinned());

  // A new selector unpins what the previous one pinned first.
  f.behavior->SetPinnedLabelableFeatureSelector(select({points[2]}));
  CHECK_FALSE(points[0]->pinned());
  CHECK_FALSE(points[1]->pinned());
  CHECK(points[2]->pinned());

  // The pinned feature's label leaving the renderer unpins it.
  f.behavior->SetAnimationEnabled(false);
  // With animations off, the dropped label for points[2] leaves the renderer while settling
  // instead of fading.
  f.provider->SetFeatures({points[0], points[1]});
  f.Settle();
  CHECK_FALSE(points[2]->pinned());
}

// Tells when the label renderer that holds it lets it go.
class WatchedDelegate : public krvcore::vector::LabelUpdateDelegate {
 public:
  explicit WatchedDelegate(std::function<void()> on_destroy) : on_destroy_(std::move(on_destroy)) {}
  // It never asks for an update, so both UpdateLabels overloads can do nothing.
  bool ShouldUpdate() const override { return false; }
  void UpdateLabels(const std::set<reffed_ptr<GLLabel>>&) const override {}
  void UpdateLabels(const std::vector<reffed_ptr<GLLabel>>&) const override {}

 protected:
  // Running the callback here lets the test count releases and see which thread performed them.
  ~WatchedDelegate() override { on_destroy_(); }

 private:
  std::function<void()> on_destroy_;
};

TEST_CASE("A feature reporting after the behaviour is gone reaches nothing; GL goes on the main thread") {
  // Atomic because the destructor's callback might run on any thread.
  std::atomic<bool> destroyed_on_main{false};
  std::atomic<int> destroyed{0};
  auto gate = std::make_shared<Gate>();
  std::shared_ptr<krvcore::vector::LabelableFeature> extra;
  {
    BehaviorFixture f;
    // A second behaviour, apart from the fixture's, owns the watched delegate and is driven alone
    // through the fixture's renderer.
    auto watched = MakeReffed<CommitRecordingBehavior>(50, &f.renderer, nullptr, f.camera, nullptr,
                                                       nullptr, platform::RunLoop::main());
    // The label renderer holds the delegate until it is deleted itself.
    watched->SetLabelUpdateDelegate(MakeReffed<WatchedDelegate>([&] {
      destroyed_on_main = platform::RunLoop::isMainThread();
      ++destroyed;
    }));
    watched->SetLabelFactories(f.factory, nullptr);
    extra = f.Points(1, 5)[0];
    // One additional feature gives the job exactly one label to make, and the gate holds the
    // worker while making it.
    watched->AddAdditionalFeatures({extra}, 0);
    f.factory->gate = gate;
    f.renderer.AddBehavior(watched);
    f.Frame();
    REQUIRE(gate->WaitForArrival());  // a job is running
    // The behaviour is removed from the renderer while its job is still blocked at the gate.
    f.renderer.RemoveBehavior(watched);
    f.Frame();
    // The job block now holds the last reference; the worker lives until it is released, which
    // can only happen on this thread.
    KRVx_QXBSimpleWorkerThread* worker = watched->worker_thread();
    watched = nullptr;
    // Dropping the test's reference deletes nothing, because the job still holds one.
    CHECK(destroyed == 0);
    gate->Open();
    // Even after the gate opens and the worker drains, the delegate survives until the main run
    // loop runs.
    worker->KRVx_qxb_performWaitingUntilDone(true, [] {});
    CHECK(destroyed == 0);
    platform::RunLoop::main()->runUntilIdle();
  }
  // The delegate was released exactly once, and on the main thread.
  CHECK(destroyed == 1);
  CHECK(destroyed_on_main);
  // No listener is left to reach: the report goes nowhere.
  extra->UpdateLabelProperties([](krvcore::vector::LabelProperties* p) { p->required = true; });
  // Draining the main queue lets any report the feature posted run, and with no behaviour left it
  // reaches nothing.
  platform::RunLoop::main()->runUntilIdle();
}

}  // namespace
