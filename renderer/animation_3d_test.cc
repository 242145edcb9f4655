/*
 * Checks the interpolation curves at chosen points, Animation3D progress across repeats,
 * auto-reverse and its end, the drag coefficient's effect on durations, and two behaviours run by
 * an EntityRenderer. The first cases drive time through a clock the test sets directly, and the
 * last through a manual platform time source, so each frame sees a known time.
 */
#include "renderer/animation_3d.h"

#include <doctest/doctest.h>

#include <cmath>

#include "platform/foundation/time_source.h"
#include "renderer/block_based_animation_behavior.h"
#include "renderer/entity_renderer.h"
#include "renderer/rotation_behavior.h"

namespace krvcore::renderer {
namespace {

// A clock whose time is whatever the test last wrote into now, so Update sees exact elapsed
// values.
class FixedClock : public KRVx_Time {
 public:
  double CurrentUpTime() const override { return now; }
  double now = 0;
};

// Counts finish notifications, to prove the listener is told once however many updates follow the
// end.
struct FinishRecorder : AnimationFinishListener {
  void OnAnimationFinished(Animation3D*, bool) override { ++calls; }
  int calls = 0;
};

TEST_CASE("Interpolation curves") {
  QuadraticEaseInOutInterpolation in_out;
  CHECK(in_out(0) == 0);
  CHECK(in_out(1) == 1);
  CHECK(in_out(0.5f) == doctest::Approx(0.5));
  // Just below the halfway point the curve must still be near 0.5, so its two halves meet there.
  CHECK(in_out(std::nextafter(0.5f, 0.0f)) == doctest::Approx(0.5));
  CHECK(QuadraticEaseInInterpolation()(0.5f) == 0.25f);
  CHECK(QuadraticEaseOutInterpolation()(0.5f) == 0.75f);
  for (float k : {0.1f, 1.0f, 5.0f, 20.0f}) {
    ExponentialDecayInterpolation decay(k);
    CHECK(decay(0) == doctest::Approx(0).epsilon(1e-6));
    CHECK(decay(1) == doctest::Approx(1).epsilon(1e-6));
  }
  SecondOrderResponseInterpolation spring(10, 0.2f);
  CHECK(spring(0) == doctest::Approx(0).epsilon(1e-6));
  float peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, spring(i / 100.0f));
  CHECK(peak > 1.2f);
  EaseOutBounceInterpolation classic(0, 1);
  CHECK(classic(0) == 0);
  CHECK(classic(1) == doctest::Approx(1));
  // Continuous at the first arc's end.
  CHECK(EaseOutBounceInterpolation::Bounce(0.36363637f) ==
        doctest::Approx(EaseOutBounceInterpolation::Bounce(0.3636363f)).epsilon(1e-4));
  std::unique_ptr<PopInterpolation> pop(PopInterpolation::MakePopInterpolation());
  CHECK((*pop)(0.8f) == doctest::Approx(1.2));
  CHECK((*pop)(1.0f) == doctest::Approx(1.0));
  std::unique_ptr<EaseOutBounceInterpolation> bounce(
      EaseOutBounceInterpolation::MakeEaseOutBounceInterpolation());
  CHECK((*bounce)(0) == doctest::Approx(0.64));
  CHECK((*bounce)(1) == doctest::Approx(1.21));
}

TEST_CASE("Animation progress with repeats and auto-reverse") {
  FixedClock clock;
  struct Row {
    double elapsed;
    float forward;
    float reversing;
  };
  // With duration 1 and two repeats, 1.25 is a quarter into the second pass, which reverse plays
  // backward as 0.75. From 2.0 on the animation is over and answers 1. A time before the start is
  // not clamped and gives -0.5, with finished still true.
  const Row rows[] = {{0.25, 0.25f, 0.25f}, {1.25, 0.25f, 0.75f}, {1.5, 0.5f, 0.5f},
                      {2.0, 1.0f, 1.0f},    {7.0, 1.0f, 1.0f},    {-0.5, -0.5f, -0.5f}};
  for (bool reverse : {false, true}) {
    Animation3D animation;
    FinishRecorder recorder;
    animation.set_duration(1);
    animation.set_repeat_count(2);
    animation.set_auto_reverse(reverse);
    animation.set_finish_listener(&recorder);
    clock.now = 100;
    animation.Start(&clock);
    for (const Row& row : rows) {
      CAPTURE(row.elapsed);
      clock.now = 100 + row.elapsed;
      CHECK(animation.Update(&clock) == doctest::Approx(reverse ? row.reversing : row.forward));
    }
    CHECK(animation.finished());
    // Both 2.0 and 7.0 are past the end, yet only the first of them notifies.
    CHECK(recorder.calls == 1);
  }
  SUBCASE("default duration follows the drag coefficient") {
    CHECK(Animation3D().duration() == 0.25);
    // A drag of four turns the default quarter second into one second; it is reset afterwards so
    // later animations see the default again.
    SetAnimationDragCoefficientForTesting(4);
    CHECK(Animation3D().duration() == 1.0);
    CHECK(PlatformCalculateAnimationDuration(2) == 8);
    SetAnimationDragCoefficientForTesting(1);
  }
  SUBCASE("an endless animation of no duration stays finite") {
    Animation3D animation;
    animation.set_duration(0);
    animation.set_repeat_count(Animation3D::kRepeatInfinite);
    animation.Start(&clock);
    // Zero duration with endless repeats skips the fmod that would give NaN and answers the
    // interpolation of 1.
    CHECK(animation.Update(&clock) == 1.0f);
  }
}

TEST_CASE("Animation behaviours under manual time") {
  platform::ManualTimeScope time{0, 50};
  ios::KRVx_Time clock;
  EntityRenderer renderer(&clock);

  SUBCASE("a closure animation runs until it finishes and then leaves") {
    std::vector<float> values;
    auto behavior = base::MakeReffed<ios::BlockBasedAnimationBehavior>(
        "fade", [&values](EntityRenderer*, float value, Animation3D*) {
          values.push_back(value);
          return true;
        });
    behavior->animation().set_duration(1);
    renderer.AddBehavior(behavior);
    // The first frame initializes the behaviour, starting its animation at time 0, and commits
    // progress 0.
    renderer.Draw(false);
    time.advanceSeconds(0.5);
    renderer.Draw(false);
    // At 1.25 s elapsed the one-second animation is over: the closure gets 1, and the behaviour
    // queues its removal and drops the closure.
    time.advanceSeconds(0.75);
    CHECK(renderer.Draw(false));
    CHECK(renderer.behavior_count() == 1);  // the removal waits for the next frame
    CHECK_FALSE(renderer.Draw(false));
    CHECK(renderer.behavior_count() == 0);
    CHECK(values == std::vector<float>{0.0f, 0.5f, 1.0f});
  }
  SUBCASE("a rotation turns its entity once per period and asks for nothing while still") {
    auto entity = base::MakeReffed<Entity>();
    auto rotation = base::MakeReffed<RotationBehavior>(entity, 0, 0, 2);
    CHECK(rotation->axis() == math::Vector3f{0, 0, 1});
    CHECK(rotation->duration() == 2.0);
    renderer.AddBehavior(rotation);
    CHECK_FALSE(renderer.Draw(false));  // progress 0: no turn yet
    time.advanceSeconds(0.5);           // a quarter turn
    CHECK(renderer.Draw(false));
    // Half a second of a two-second period is a quarter turn about z, taking the x axis onto y.
    math::Vector4f x = entity->Transform() * math::Vector4f{1, 0, 0, 1};
    CHECK(x.x == doctest::Approx(0).epsilon(1e-5));
    CHECK(x.y == doctest::Approx(1));
    CHECK_FALSE(renderer.Draw(false));
  }
  SUBCASE("a rotation about no axis leaves its entity alone") {
    auto entity = base::MakeReffed<Entity>();
    for (float bad : {0.0f, NAN}) {
      auto rotation = base::MakeReffed<RotationBehavior>(entity, bad, 0, 0);
      CHECK_FALSE(rotation->has_axis());
      renderer.AddBehavior(rotation);
    }
    renderer.Draw(false);
    time.advanceSeconds(0.5);
    // Half a second later neither rotation has turned the entity, so no frame is asked for and the
    // transform stays identity.
    CHECK_FALSE(renderer.Draw(false));
    CHECK(entity->Transform() == math::Matrix4f::Identity());
  }
}

}  // namespace
}  // namespace krvcore::renderer
