/*
 * Tests the pop behavior against a sprite renderer and a test clock. The fixture places a sprite
 * with axis scales 2, 3 and 4 and a translation of 7 and 8, and marks it animating. Each case
 * advances the clock, draws, and checks that only the x and y axes carry the expected pop value
 * while the z axis and translation stay put.
 */
#include "vector/center_pop_animation.h"

#include <doctest/doctest.h>

#include "renderer/animation_3d.h"
#include "renderer/sprite_test_support.h"

namespace center_pop_animation_cases {

using namespace krvcore::vector;
using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using krvcore::math::Vector2f;
using krvcore::renderer::kPassTransparent;
using krvcore::renderer::SpriteIconRegion;

namespace {

struct PopScene : sprite_test::SpriteScene {
  reffed_ptr<AnimatedSpriteEntity> entity;
  Matrix4f placement;

  PopScene() {
    sprite_test::Atlas atlas(8, 8);
    auto icon = MakeReffed<sprite_test::AtlasIcon>(atlas.Upload(), SpriteIconRegion{0, 0, 4, 4}, 0);
    entity = MakeReffed<AnimatedSpriteEntity>(icon, Vector2f{}, true, kPassTransparent, "marker");
    placement.at(0, 0) = 2;
    placement.at(1, 1) = 3;
    placement.at(2, 2) = 4;
    placement.at(0, 3) = 7;
    placement.at(1, 3) = 8;
    entity->SetTransform(placement);
    // The entity must be marked animating, or the first commit would end the pop at once.
    entity->set_animating(true);
  }

  // The x and y axes of the placement scaled by value; the rest unchanged.
  void CheckScaled(const Matrix4f& placed, float value) const {
    const Matrix4f m = entity->Transform();
    CHECK(m.at(0, 0) == doctest::Approx(placed.at(0, 0) * value));
    CHECK(m.at(1, 1) == doctest::Approx(placed.at(1, 1) * value));
    CHECK(m.at(2, 2) == placed.at(2, 2));
    CHECK(m.at(0, 3) == placed.at(0, 3));
    CHECK(m.at(1, 3) == placed.at(1, 3));
  }
};

}  // namespace

TEST_CASE_FIXTURE(PopScene, "Center pop animation grows past full size and settles") {
  auto pop = MakeReffed<CenterPopAnimation>(entity, "Pop", 0, 0u);
  CHECK(pop->StringValue() == "<CenterPopAnimation>");
  renderer.AddBehavior(pop);
  struct Step {
    double advance;
    float value;  // the pop interpolation at elapsed / 0.15 s
  };
  // Cumulative elapsed times of 0, 0.06, 0.12 and 0.135 s are fractions 0, 0.4, 0.8 and 0.9 of the
  // 0.15 s duration.
  const Step steps[] = {{0, 0}, {0.06, 0.6f}, {0.06, 1.2f}, {0.015, 1.0585786f}};
  for (const Step& step : steps) {
    CAPTURE(step.value);
    time.advanceSeconds(step.advance);
    renderer.Draw(false);
    CheckScaled(placement, step.value);
    CHECK(entity->animating());
  }
  CHECK(renderer.behavior_count() == 1);
  // Past the end (0.15 s) the placement is whole again.
  time.advanceSeconds(0.02);
  // At 0.155 s the value is 1 and the behavior clears the animating flag; its removal is checked
  // after the following draw.
  renderer.Draw(false);
  CheckScaled(placement, 1);
  CHECK_FALSE(entity->animating());
  renderer.Draw(false);
  CHECK(renderer.behavior_count() == 0);
}

TEST_CASE_FIXTURE(PopScene, "Center pop animation scales each new placement once") {
  auto pop = MakeReffed<CenterPopAnimation>(entity, "Pop", 0, 0u);
  renderer.AddBehavior(pop);
  renderer.Draw(false);
  time.advanceSeconds(0.06);
  renderer.Draw(false);
  CheckScaled(placement, 0.6f);

  // An owner placing the sprite anew and scaling it in its own commit: the pop's commit in the
  // same frame scales the new placement, not the scaled one again.
  Matrix4f moved = placement;
  moved.at(0, 0) = 10;
  moved.at(0, 3) = -5;
  entity->SetTransform(moved);
  // Two calls in one frame: the second sees its own output and rescales the stored placement, so
  // the x axis stays 10 × 0.6 = 6 rather than 3.6.
  pop->Transform(&renderer);
  pop->Transform(&renderer);
  CheckScaled(moved, 0.6f);
  // The clock has not moved, so this draw applies 0.6 again.
  renderer.Draw(false);
  CheckScaled(moved, 0.6f);
}

TEST_CASE_FIXTURE(PopScene, "Center pop animation start time, drag and early stop") {
  SUBCASE("a start time in the past is mid-pop at the first frame") {
    // Started 0.06 s ago, the first frame is already at fraction 0.4, value 0.6.
    auto pop = MakeReffed<CenterPopAnimation>(entity, "Pop", 0, 0u, clock.CurrentUpTime() - 0.06);
    renderer.AddBehavior(pop);
    renderer.Draw(false);
    CheckScaled(placement, 0.6f);
  }
  SUBCASE("a start time in the future holds the start scale until then") {
    // Starting 0.1 s ahead, the scale is still held at 0 after 0.09 s. After 0.16 s the pop is
    // 0.06 s in and reads 0.6.
    auto pop = MakeReffed<CenterPopAnimation>(entity, "Pop", 0, 0u, clock.CurrentUpTime() + 0.1);
    renderer.AddBehavior(pop);
    renderer.Draw(false);
    CheckScaled(placement, 0);
    time.advanceSeconds(0.09);
    renderer.Draw(false);
    CheckScaled(placement, 0);
    CHECK(entity->animating());
    time.advanceSeconds(0.07);
    renderer.Draw(false);
    CheckScaled(placement, 0.6f);
  }
  SUBCASE("the platform's drag coefficient stretches the pop") {
    // A drag of 2 doubles the duration to 0.3 s, so 0.15 s elapsed is halfway, value 0.75. The
    // coefficient is reset before the checks so later cases see the normal duration.
    krvcore::renderer::SetAnimationDragCoefficientForTesting(2);
    auto pop = MakeReffed<CenterPopAnimation>(entity, "Pop", 0, 0u);
    renderer.AddBehavior(pop);
    renderer.Draw(false);
    time.advanceSeconds(0.15);
    renderer.Draw(false);
    krvcore::renderer::SetAnimationDragCoefficientForTesting(1);
    CHECK(pop->animation().duration() == doctest::Approx(0.3));
    CheckScaled(placement, 0.75f);
  }
  SUBCASE("an entity that stops animating ends the pop") {
    auto pop = MakeReffed<CenterPopAnimation>(entity, "Pop", 0, 0u);
    renderer.AddBehavior(pop);
    renderer.Draw(false);
    // The next commit sees the entity no longer animating and removes the behavior even though the
    // pop is unfinished.
    entity->set_animating(false);
    time.advanceSeconds(0.03);
    renderer.Draw(false);
    renderer.Draw(false);
    CHECK(renderer.behavior_count() == 0);
  }
}

}  // namespace center_pop_animation_cases
