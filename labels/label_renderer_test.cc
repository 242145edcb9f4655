/*
 * Tests for LabelRenderer, each in a fixture with a GL context, a manual clock, an entity renderer
 * and a camera. The added and removed callbacks record events such as "added #0", with numbers
 * given by Name in order of first sight. Frame advances the manual clock and then runs one
 * PrepareToDraw. The tests cover replacement by identifier, empty calls, fade-outs, labels without
 * a layout, antimeridian invalidation, the moves of line labels between batches, and the
 * lock-taking read accessors.
 */
#include "labels/label_renderer.h"

#include <doctest/doctest.h>

#include <map>
#include <set>

#include "labels/gl_label_text_batch.h"
#include "labels/line_label_test_support.h"
#include "labels/test_label_test_support.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "vector/labelable_feature_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::vector::GLBaseLabelBatch;
using krvcore::vector::GLLabel;
using krvcore::vector::LabelRenderer;
using krvcore::vector::testing::TestLabel;
using krvcore::vector::testing::TestLabelShape;

reffed_ptr<TestLabel> MakeTestLabel(bool lays_out = true) {
  TestLabelShape shape(Rectangle2D({0, 0}, {10, 10}));
  // A shape that does not lay out makes the label fail UpdateCamera, so it is removed on its first
  // frame.
  shape.lays_out = lays_out;
  return reffed_ptr<TestLabel>(new TestLabel(nullptr, shape), krvcore::base::kAdoptRef);
}

class RecordingDelegate : public krvcore::vector::LabelUpdateDelegate {
 public:
  // Always false, so PrepareToDraw never calls it. Only the direct call from AddLabels is counted.
  bool ShouldUpdate() const override { return false; }
  void UpdateLabels(const std::set<reffed_ptr<GLLabel>>&) const override { ++calls; }
  void UpdateLabels(const std::vector<reffed_ptr<GLLabel>>&) const override { ++calls; }
  mutable int calls = 0;
};

// Forwards every call to the batch it wraps and counts the invalidations.
class CountingBatch : public GLBaseLabelBatch {
 public:
  explicit CountingBatch(reffed_ptr<GLBaseLabelBatch> inner) : inner_(std::move(inner)) {}
  void AddLabel(const reffed_ptr<GLLabel>& label) override { inner_->AddLabel(label); }
  bool RemoveLabel(const reffed_ptr<GLLabel>& label) override { return inner_->RemoveLabel(label); }
  bool CanRenderLabel(const reffed_ptr<GLLabel>& label) const override {
    return inner_->CanRenderLabel(label);
  }
  bool PrepareToDraw(krvcore::renderer::EntityRenderer* renderer,
                     const reffed_ptr<krvcore::vector::Camera>& camera, bool camera_changed,
                     GLLabel::RenderingFlags flags,
                     const krvcore::renderer::Behavior* behavior) override {
    return inner_->PrepareToDraw(renderer, camera, camera_changed, flags, behavior);
  }
  void InvalidateAllLabelCoordinates() override {
    ++invalidations;
    inner_->InvalidateAllLabelCoordinates();
  }
  void RemoveNonRenderableLabels() override { inner_->RemoveNonRenderableLabels(); }
  int invalidations = 0;

 private:
  reffed_ptr<GLBaseLabelBatch> inner_;
};

struct RendererFixture {
  RendererFixture() {
    labels.set_label_added_callback(
        [this](const reffed_ptr<GLLabel>& l) { events.push_back("added " + Name(l)); });
    labels.set_label_removed_callback(
        [this](const reffed_ptr<GLLabel>& l) { events.push_back("removed " + Name(l)); });
  }
  std::string Name(const reffed_ptr<GLLabel>& label) {
    // The size is read before the insert, so the first label seen is "#0". Later calls for the
    // same label return its existing name.
    auto [it, inserted] = names.emplace(label.get(), "#" + std::to_string(names.size()));
    return it->second;
  }
  ~RendererFixture() {
    // Waits for glyph loads and drains the run loop so that no queued work outlives the fixture's
    // objects.
    atlases->glyph_cache()->WaitUntilGlyphsLoaded();
    for (int i = 0; i < 3; ++i) platform::RunLoop::main()->runUntilIdle();
  }
  int64_t Token() const { return labels.labels_mutable_state()->get_state_token(); }
  bool Frame(double seconds, bool camera_changed = false) {
    time.advanceSeconds(seconds);
    return labels.PrepareToDraw(camera_changed, GLLabel::kRenderingFlagsNone);
  }

  renderer_gl_test::ScopedKRVContext gl;
  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<krvcore::renderer::KRVx_Time> clock{krvcore::renderer::KRVx_Time::CreateTime()};
  krvcore::renderer::EntityRenderer entities{clock.get()};
  reffed_ptr<krvcore::vector::Camera> camera = line_label_test::MakeCamera({1 << 29, 1 << 29}, 15);
  reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases =
      MakeReffed<krvcore::vector::TextureAtlasesContext>(platform::RunLoop::main(), 1.0);
  LabelRenderer labels{&entities, camera, atlases};
  std::vector<std::string> events;
  std::map<const GLLabel*, std::string> names;
};

}  // namespace

TEST_CASE_FIXTURE(RendererFixture, "a label whose identifier is present replaces the older one") {
  auto first = MakeTestLabel();
  // The clone keeps the identifier, as the look-up check below relies on.
  auto second = first->Clone(platform::RunLoop::main());
  // Naming both labels here fixes their numbers before any callback fires.
  Name(first);
  Name(second);
  labels.AddLabels({first});
  const int64_t token = Token();
  labels.AddLabels({second});
  CHECK(events == std::vector<std::string>{"added #0", "removed #0", "added #1"});
  CHECK(labels.labels() == LabelRenderer::LabelSet{second});
  CHECK(labels.FindLabelWithIdentifier(first->identifier()) == second);
  // One bump for the old one leaving, one for the call.
  CHECK(Token() == token + 2);

  SUBCASE("removing the older instance later leaves the newer one in place") {
    // The older label is no longer in the set, and the map entry points to the newer one, so both
    // stay as they are.
    labels.RemoveLabels({first});
    CHECK(labels.labels() == LabelRenderer::LabelSet{second});
    CHECK(labels.FindLabelWithIdentifier(first->identifier()) == second);
  }
}

TEST_CASE_FIXTURE(RendererFixture, "empty vectors change nothing and reach no delegate") {
  auto delegate = MakeReffed<RecordingDelegate>();
  labels.set_label_update_delegate(delegate);
  const int64_t token = Token();
  // Neither empty call locks, bumps the token or reaches the delegate.
  labels.AddLabels({});
  labels.RemoveLabels({});
  CHECK(Token() == token);
  CHECK(delegate->calls == 0);
  labels.AddLabels({MakeTestLabel()});
  CHECK(Token() == token + 1);
  CHECK(delegate->calls == 1);
  CHECK(events.size() == 1);
}

TEST_CASE_FIXTURE(RendererFixture, "a fade-out removes at once without animation, else when done") {
  auto label = MakeTestLabel();
  labels.AddLabels({label});
  SUBCASE("animation off") {
    labels.set_animation_enabled(false);
    labels.FadeOutLabelsWithIdentifiers({label->identifier()});
    CHECK(labels.labels().empty());
    CHECK(events.back() == "removed #0");
  }
  SUBCASE("animation on") {
    Frame(0);
    Frame(0.6);  // the fade-in is over
    REQUIRE(label->alpha() == 1.0f);
    // 12345 matches no label and is ignored.
    labels.FadeOutLabelsWithIdentifiers({label->identifier(), 12345});
    Frame(0);
    // 0.2 s into the fade-out, the label is still present and partly transparent. By 0.31 s it is
    // gone.
    Frame(0.2);
    CHECK(labels.labels().contains(label));
    CHECK(label->alpha() < 1.0f);
    Frame(0.11);
    CHECK(labels.labels().empty());
    CHECK(events.back() == "removed #0");
  }
}

TEST_CASE_FIXTURE(RendererFixture, "a label without a layout for the camera leaves in that frame") {
  auto good = MakeTestLabel();
  auto bad = MakeTestLabel(false);
  Name(good);
  Name(bad);
  labels.AddLabels({good, bad});
  // The first frame runs UpdateCamera because labels were added, even without a camera change.
  Frame(0);
  CHECK(labels.labels() == LabelRenderer::LabelSet{good});
  CHECK(events.back() == "removed #1");
  // Only the good label remains, so stability follows it alone.
  CHECK(labels.AreLabelsStable() == good->IsStable());
}

TEST_CASE_FIXTURE(RendererFixture,
                  "a target jump across the antimeridian invalidates every batch") {
  std::vector<CountingBatch*> batches;
  labels.WrapBatchesForTesting([&](reffed_ptr<GLBaseLabelBatch> inner) {
    auto counting = MakeReffed<CountingBatch>(std::move(inner));
    batches.push_back(counting.get());
    return counting;
  });
  // 4 text and 1 ground-plane icon batch, then 4 billboarded icon, 2 search-result text and 4 more
  // billboarded icon batches.
  REQUIRE(batches.size() == 15);
  auto move_to = [&](int32_t x) {
    camera->SetCameraPosition(krvcore::vector::CameraPosition({x, 0}, 15, 0, 0, 0));
    Frame(0, true);
  };
  auto all = [&](int n) {
    for (const CountingBatch* batch : batches) {
      if (batch->invalidations != n) return false;
    }
    return true;
  };
  constexpr int32_t kHalf = 1 << 29;
  move_to(10);
  // A sign change over a distance of only 20 does not invalidate.
  move_to(-10);
  CHECK(all(0));
  // From -10 the sign changes again, but a jump of 2^29 is not above the threshold.
  move_to(kHalf - 10);
  CHECK(all(0));
  // From 2^29 - 10 to -2^29 + 10 both conditions hold, so every batch is invalidated once.
  move_to(-kHalf + 10);
  CHECK(all(1));
  // Without a camera change the stored target stays where it was.
  camera->SetCameraPosition(krvcore::vector::CameraPosition({kHalf - 10, 0}, 15, 0, 0, 0));
  Frame(0, false);
  CHECK(labels.last_camera_target().x == -kHalf + 10);
  CHECK(all(1));
}

TEST_CASE_FIXTURE(RendererFixture, "line labels move between the opaque and fading batches") {
  const Point2D o{1 << 29, 1 << 29};
  auto label = line_label_test::MakeLineLabel(
      line_label_test::Line({o - Point2D{20000, 0}, o + Point2D{20000, 0}}), {}, atlases);
  labels.AddLabels({label});
  auto holds = [&](size_t batch) {
    const auto* text =
        dynamic_cast<const krvcore::vector::GLLabelTextBatch*>(labels.text_batches()[batch].get());
    REQUIRE(text != nullptr);
    return text->labels_in_batch().contains(label);
  };
  Frame(0);
  Frame(0.1);
  REQUIRE(label->alpha() < 1.0f);
  CHECK(label->batched());
  // While fading in, the label is held by the fading line batch at index 1.
  CHECK(holds(1));
  CHECK_FALSE(holds(0));
  Frame(0.5);  // the fade-in has ended: the fading batch lets go, the opaque one takes it
  REQUIRE(label->alpha() == 1.0f);
  Frame(0);
  CHECK(holds(0));
  CHECK_FALSE(holds(1));

  SUBCASE("an invisible label leaves its batches and stays in the set") {
    // The next frame's batch assignment takes the hidden label out of the batches without removing
    // it from the set.
    label->set_hidden(true);
    Frame(0);
    CHECK_FALSE(label->batched());
    CHECK_FALSE(holds(0));
    CHECK(labels.labels().contains(label));
    const bool no_entities = label->text_group()->entities().empty();
    // Either the text group has no entities left, or the label is no longer visible.
    CHECK((no_entities || !label->visible()));
  }
  SUBCASE("a tilted label is taken by neither line batch") {
    // A tilt of 0.5 makes the label's tilt nonzero after the camera frame. The following frame's
    // assignment is then checked.
    camera->SetCameraPosition(krvcore::vector::CameraPosition(o, 15, 0.5, 0, 0));
    Frame(0, true);
    REQUIRE(label->tilt() != 0);
    Frame(0);
    CHECK_FALSE(label->batched());
    CHECK_FALSE(holds(0));
    CHECK_FALSE(holds(1));
  }
}

TEST_CASE_FIXTURE(RendererFixture, "copies and feature look-ups see the set") {
  // An empty set is stable.
  CHECK(labels.AreLabelsStable());
  std::shared_ptr<krvcore::vector::LabelableFeature> feature =
      krvcore::vector::testing::MakePOIFeature({}, 15, nullptr);
  auto with_feature =
      reffed_ptr<TestLabel>(new TestLabel(feature, TestLabelShape()), krvcore::base::kAdoptRef);
  auto other = MakeTestLabel();
  labels.AddLabels({other, with_feature});
  CHECK(labels.CopyLabels().size() == 2);
  CHECK(labels.GetRenderedLabelForFeature(feature) == with_feature);
  // Removal by identifier also clears the label from the feature look-up.
  labels.RemoveLabelsWithIdentifiers({with_feature->identifier()});
  CHECK(labels.GetRenderedLabelForFeature(feature) == nullptr);
  const std::vector<reffed_ptr<GLLabel>> left = labels.CopyLabels();
  CHECK(left == std::vector<reffed_ptr<GLLabel>>{other});
}
