// The behaviours of a move between panoramas, run by a renderer on manual time.

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "panoramas/engine/fade_behavior.h"
#include "panoramas/engine/kerbline_scene_test_support.h"
#include "panoramas/engine/overlay.h"
#include "panoramas/engine/panorama.h"
#include "panoramas/engine/panorama_change_behavior.h"
#include "panoramas/engine/translate_behavior.h"

namespace krvcore::kerbline {
namespace {

using kerbline_scene_test::SceneRenderer;

// Stands in for the panorama view: reports a status and records what it is asked to do.
class RecordingView : public KerblineTransitionView {
 public:
  // PanoramaChangeBehavior reads this status; statuses 0 and 1 make it wait, 2 restores the last
  // scene, and 3 fades it out.
  int transitionStatus() const override { return status; }
  void restoreLastScene() override { calls.push_back("restoreLastScene"); }
  void fadeOutLastScene() override { calls.push_back("fadeOutLastScene"); }

  // The default status is one of the waiting ones.
  int status = 1;
  std::vector<std::string> calls;
};

struct BehaviorFixture : SceneRenderer {
  base::reffed_ptr<Panorama> panorama = Panorama::Create(256, 128, 64, 64, 1, nullptr);

  // Adds the behaviour; its first frame initialises and commits it at the current time.
  size_t Start(const base::reffed_ptr<renderer::Behavior>& behavior) {
    // The count before adding tells a test when the behaviour has left: the count is back to this
    // value.
    const size_t before = renderer.behavior_count();
    renderer.AddBehavior(behavior);
    renderer.Draw(true);
    return before;
  }
};

}  // namespace

TEST_CASE_FIXTURE(BehaviorFixture, "a slide reaches its end translation, then leaves") {
  // At a quarter of one second, x = 1 + 0.25 × (0.3 − 1) = 0.825 and z = 3 + 0.25 × (10.7 − 3) =
  // 4.925, a linear slide.
  const math::Vector3f from = {1, 0, 3};
  const math::Vector3f to = {0.3f, 0, 10.7f};
  const size_t idle = Start(base::MakeReffed<TranslateBehavior>(panorama, from, to, 1.0));
  CHECK(panorama->depthShaderState()->translation() == from);
  time.advanceMillis(250);
  renderer.Draw(true);
  const math::Vector3f quarter = panorama->depthShaderState()->translation();
  CHECK(quarter.x == doctest::Approx(0.825f));
  CHECK(quarter.z == doctest::Approx(4.925f));
  time.advanceMillis(750);
  renderer.Draw(true);
  CHECK(panorama->depthShaderState()->translation() == to);
  // The end translation is in place but the behaviour is still counted.
  CHECK(renderer.behavior_count() == idle + 1);
  renderer.Draw(true);  // the commit after the end removes it
  CHECK(renderer.behavior_count() == idle + 1);
  // The count drops only on the draw after the commit that removes it.
  renderer.Draw(true);
  CHECK(renderer.behavior_count() == idle);
  CHECK(panorama->depthShaderState()->translation() == to);
}

TEST_CASE_FIXTURE(BehaviorFixture, "fades run from their start to their end and complete once") {
  auto overlay = base::MakeReffed<Overlay>(camera, context, true);
  overlay->AddLink({0, "next", ""});
  int completions = 0;
  // With no duration the first commit jumps to the end alpha 0 and calls the completion once.
  SUBCASE("duration 0 ends at the first commit") {
    const size_t idle = Start(base::MakeReffed<FadeBehavior<Overlay>>(
        overlay, false, 0.0, [&] { ++completions; }));
    CHECK(overlay->alpha() == 0.0f);
    CHECK(completions == 1);
    for (int i = 0; i < 3; ++i) renderer.Draw(true);
    CHECK(completions == 1);
    CHECK(renderer.behavior_count() == idle);
  }
  SUBCASE("a panorama fades in over its duration") {
    // The fade starts from 0 regardless of this alpha, as the next check shows.
    panorama->SetAlpha(0.25f);
    const size_t idle = Start(base::MakeReffed<FadeBehavior<Panorama>>(
        panorama, true, 0.5, [&] { ++completions; }));
    CHECK(panorama->depthShaderState()->opacity() == 0.0f);
    time.advanceMillis(125);
    renderer.Draw(true);
    // 125 ms of 500 is a quarter, so opacity 0.25.
    CHECK(panorama->depthShaderState()->opacity() == doctest::Approx(0.25f));
    time.advanceMillis(375);
    renderer.Draw(true);
    // Reaching the full duration does not complete yet; the next commit sets opacity 1 and calls
    // the completion.
    CHECK(completions == 0);
    renderer.Draw(true);
    CHECK(panorama->depthShaderState()->opacity() == 1.0f);
    CHECK(completions == 1);
    renderer.Draw(true);
    CHECK(renderer.behavior_count() == idle);
    CHECK(completions == 1);
  }
  SUBCASE("without a completion") {
    // A null completion is allowed; the fade still sets the overlay's alpha.
    Start(base::MakeReffed<FadeBehavior<Overlay>>(overlay, true, 0.0, nullptr));
    CHECK(overlay->alpha() == 1.0f);
    CHECK(overlay->on_screen_links()[0].arrow->arrow_shader()->color().w ==
          doctest::Approx(0.8f));
  }
}

TEST_CASE_FIXTURE(BehaviorFixture, "the change behaviour waits, then restores or fades out") {
  struct Case {
    int status;
    const char* call;  // null: it waits
  };
  // Statuses 0 and 1 wait, while 2 and 3 each make exactly one call to the view.
  const Case cases[] = {{1, nullptr}, {0, nullptr}, {2, "restoreLastScene"}, {3, "fadeOutLastScene"}};
  for (const Case& c : cases) {
    CAPTURE(c.status);
    auto view = std::make_shared<RecordingView>();
    view->status = c.status;
    auto behavior = base::MakeReffed<PanoramaChangeBehavior>(view);
    const size_t idle = Start(behavior);
    if (c.call == nullptr) {
      // While waiting, a commit asks for no redraw and the behaviour stays.
      CHECK_FALSE(behavior->Commit(&renderer));
      renderer.Draw(true);
      CHECK(renderer.behavior_count() == idle + 1);
      CHECK(view->calls.empty());
      // Removed by hand so the next case starts from the same behaviour count.
      renderer.RemoveBehavior(behavior);
      renderer.Draw(true);
      continue;
    }
    CHECK(view->calls == std::vector<std::string>{c.call});
    // After its one call the behaviour leaves on the next draw and calls nothing more.
    renderer.Draw(true);
    CHECK(renderer.behavior_count() == idle);
    CHECK(view->calls.size() == 1);
  }
}

}  // namespace krvcore::kerbline
