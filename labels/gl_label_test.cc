/*
 * Tests a label's fade timing, ghosting, cloning, visibility and bounding boxes, using a TestLabel
 * over a POI feature. FadeFixture pins the clock to a manual time source and draws with a renderer
 * on that clock, so Frame advances exact seconds before one animation update. A requested fade
 * starts only on the next Frame, which is why each fade opens with a Frame of 0 seconds.
 */
#include "labels/gl_label.h"

#include <doctest/doctest.h>

#include "labels/test_label_test_support.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "vector/labelable_feature_test_support.h"

namespace krvcore::vector {
namespace {

using testing::MakePOIFeature;
using testing::TestLabel;
using testing::TestLabelShape;
using testing::POISpec;

// A label drawn by a renderer whose clock is the platform's manual time.
struct FadeFixture {
  // Each call builds a new label over a new feature, with a 10 by 10 shape at the origin.
  base::reffed_ptr<TestLabel> MakeLabel(float min_zoom = -1.0f) {
    return base::reffed_ptr<TestLabel>(
        new TestLabel(MakePOIFeature(POISpec{}, 15, base::MakeReffed<LabelSource>("base")),
                      TestLabelShape(model::Rectangle2D(0, 0, 10, 10)), min_zoom),
        base::kAdoptRef);
  }
  // Advances time, then runs one frame of the label's fade.
  void Frame(GLLabel* label, double seconds) {
    time.advanceSeconds(seconds);
    label->UpdateAnimationState(&renderer);
  }

  // Declared first, so the time scope exists before the clock and renderer members are made.
  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<renderer::KRVx_Time> clock{renderer::KRVx_Time::CreateTime()};
  renderer::EntityRenderer renderer{clock.get()};
};

TEST_CASE_FIXTURE(FadeFixture, "a label fades in over 0.5 s and out over 0.3 s, then is gone") {
  auto label = MakeLabel();
  label->PrepareForAddition();
  CHECK(label->alpha() == 0.0f);
  CHECK(label->alpha_state() == GLLabel::kAlphaFadeInRequested);
  // The requested fade starts animating on this frame, with no time passed yet.
  Frame(label.get(), 0);
  CHECK(label->alpha_state() == GLLabel::kAlphaAnimating);
  // 0.25 s is half of the 0.5 s fade-in, so alpha is strictly between 0 and 1.
  Frame(label.get(), 0.25);
  CHECK(label->alpha() > 0.0f);
  CHECK(label->alpha() < 1.0f);
  CHECK(label->alpha_changed());
  Frame(label.get(), 0.25);
  CHECK(label->alpha() == 1.0f);
  CHECK(label->alpha_state() == GLLabel::kAlphaIdle);
  Frame(label.get(), 0.1);
  // Once idle, a later frame reports no change of alpha.
  CHECK_FALSE(label->alpha_changed());

  label->PrepareForRemoval();
  CHECK(label->removal_state() == GLLabel::kRemovalFadingOut);
  // Removal leaves the target alpha at 1; only the drawn alpha falls.
  CHECK(label->target_alpha() == 1.0f);
  Frame(label.get(), 0);
  Frame(label.get(), 0.2);
  CHECK(label->alpha() > 0.0f);
  CHECK(label->removal_state() == GLLabel::kRemovalFadingOut);
  // 0.2 + 0.1 s completes the 0.3 s fade-out.
  Frame(label.get(), 0.1);
  CHECK(label->alpha() == 0.0f);
  CHECK(label->removal_state() == GLLabel::kRemovalGone);

  SUBCASE("a leaving label only takes a new target alpha") {
    // Once gone, set_alpha records the target but starts no fade.
    label->set_alpha(0.7f, false);
    CHECK(label->target_alpha() == 0.7f);
    CHECK(label->alpha() == 0.0f);
    CHECK(label->alpha_state() == GLLabel::kAlphaIdle);
  }
}

TEST_CASE_FIXTURE(FadeFixture, "additions and removals without animation take effect at once") {
  auto label = MakeLabel();
  label->set_animate_addition(false);
  label->PrepareForAddition();
  CHECK(label->alpha() == 1.0f);
  CHECK(label->alpha_state() == GLLabel::kAlphaIdle);
  label->set_animate_removal(false);
  label->PrepareForRemoval();
  CHECK(label->removal_state() == GLLabel::kRemovalGone);
  CHECK(label->target_alpha() == 1.0f);
  CHECK(label->alpha() == 0.0f);
}

TEST_CASE_FIXTURE(FadeFixture, "ghosting fades to half the target alpha") {
  auto label = MakeLabel();
  label->set_ghosted(true);
  CHECK(label->alpha_state() == GLLabel::kAlphaFadeInRequested);
  // The end alpha is half of the target alpha of 1.
  CHECK(label->end_alpha() == 0.5f);
  Frame(label.get(), 0);
  Frame(label.get(), 0.2);
  CHECK(label->alpha() < 1.0f);
  // Starting from 1, after 0.2 of the 0.5 s the fade is only partway toward 0.5.
  CHECK(label->alpha() > 0.5f);

  SUBCASE("unghosting during the fade restores the end alpha") {
    label->set_ghosted(false);
    CHECK(label->end_alpha() == 1.0f);
    Frame(label.get(), 0.3);
    // 0.2 + 0.3 s completes the fade, now aimed back at 1.
    CHECK(label->alpha() == 1.0f);
  }
  SUBCASE("the ghosted fade ends at half alpha") {
    Frame(label.get(), 0.3);
    CHECK(label->alpha() == 0.5f);
    label->set_ghosted(true);
    // Setting ghosted again when nothing changes requests no new fade.
    CHECK(label->alpha_state() == GLLabel::kAlphaIdle);
  }
}

TEST_CASE_FIXTURE(FadeFixture, "clones keep the identity and settle or restart their fade") {
  auto label = MakeLabel();
  label->set_alpha(0.4f, false);
  auto clone = label->Clone(nullptr);
  CHECK(clone->identifier() == label->identifier());
  CHECK(clone.get() != label.get());
  CHECK(clone->feature() == label->feature());
  // A settled label's clone starts and ends at the source's alpha.
  CHECK(clone->start_alpha() == 0.4f);
  CHECK(clone->end_alpha() == 0.4f);
  CHECK(clone->alpha_state() == GLLabel::kAlphaIdle);
  CHECK_FALSE(clone->has_alpha_animation());

  // A clone of a label in mid-fade has no animation object of its own: it asks for the fade
  // again from where the source stands.
  label->set_alpha(1.0f, true);
  Frame(label.get(), 0);
  Frame(label.get(), 0.25);
  REQUIRE(label->alpha_state() == GLLabel::kAlphaAnimating);
  const float midway = label->alpha();
  auto fading = label->Clone(nullptr);
  CHECK(fading->alpha() == midway);
  CHECK(fading->alpha_state() == GLLabel::kAlphaFadeInRequested);
  CHECK(fading->end_alpha() == 1.0f);
  Frame(fading.get(), 0);
  Frame(fading.get(), 0.5);
  CHECK(fading->alpha() == 1.0f);
  CHECK(fading->alpha_state() == GLLabel::kAlphaIdle);
}

TEST_CASE_FIXTURE(FadeFixture, "visibility, bounding boxes and glyphs of the base") {
  auto label = MakeLabel(12.0f);
  // The label is visible at exactly its minimum zoom of 12, but not just below it.
  CHECK(label->UpdateVisibility(12.0f));
  CHECK_FALSE(label->UpdateVisibility(11.99f));
  label->set_hidden(true);
  CHECK_FALSE(label->UpdateVisibility(20.0f));
  // A minimum zoom of -1 shows the label even at zoom 0.
  CHECK(MakeLabel(-1.0f)->UpdateVisibility(0.0f));
  CHECK(label->BoundingBox() == model::Rectangle2D(0, 0, 10, 10));
  CHECK(label->HasLoadedAllGlyphs());

  TestLabel with_secondary(label->feature(), TestLabelShape(model::Rectangle2D(0, 0, 10, 10),
                                                            model::Rectangle2D(20, -5, 30, 5)));
  // The box is the union of both shapes: x from 0 to 30, y from -5 to 10.
  CHECK(with_secondary.BoundingBox() == model::Rectangle2D(0, -5, 30, 10));
}

}  // namespace
}  // namespace krvcore::vector
