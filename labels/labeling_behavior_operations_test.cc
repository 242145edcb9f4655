/*
 * Tests two parts of LabelingBehavior. The first is how CreatePendingOperations turns a published
 * set, a current set and an updated set into ordered update operations that carry clones for the
 * rendering thread. The second is how enlarging by selector scales point labels already shown and
 * ones that arrive later. The first test drives the hand-over directly under the behaviour's lock.
 * The second swaps a real behaviour into the fixture's renderer, lets frames and the worker run
 * until the labels settle, and puts the fixture's own behaviour back at the end.
 */
#include <doctest/doctest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "labels/gl_point_label.h"
#include "labels/gl_point_label_factory.h"
#include "labels/labeling_behavior.h"
#include "labels/labeling_behavior_test_support.h"
#include "labels/point_label_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::GLLabel;
using krvcore::vector::LabelingBehavior;
using krvcore::vector::LabelUpdateOp;
using namespace krvcore::vector::testing;

TEST_CASE("A slice's operations remove before fading out, then add, then update, with clones") {
  BehaviorFixture f;
  std::vector<reffed_ptr<GLLabel>> labels;
  for (const auto& feature : f.Points(3)) {
    labels.push_back(MakeReffed<TestLabel>(feature, TestLabelShape(krvcore::model::Rectangle2D(
                                                         0, 0, 1, 1))));
  }
  const auto a = labels[0], b = labels[1], c = labels[2];
  // With removal animation off, b leaves by a plain remove instead of a fade-out, which the second
  // case relies on.
  b->set_animate_removal(false);
  using Set = LabelingBehavior::LabelSet;
  struct Case {
    const char* name;
    Set published, current, updated;
    // Each pair is an operation type and the identifiers it should name, gathered below from both
    // its identifier list and its cloned labels.
    std::vector<std::pair<int32_t, std::vector<uintptr_t>>> expected;
  };
  // In the fourth case c is new and also updated, so it is added, and an update operation still
  // appears even though it names no identifier.
  const std::vector<Case> cases = {
      {"dropped, kept and new", {a, b}, {b, c}, {}, {{LabelUpdateOp::kFadeOut, {a->identifier()}},
                                                      {LabelUpdateOp::kAdd, {c->identifier()}}}},
      {"removal before fade-out", {a, b}, {}, {}, {{LabelUpdateOp::kRemove, {b->identifier()}},
                                                   {LabelUpdateOp::kFadeOut, {a->identifier()}}}},
      {"an update of a shown label", {a}, {a}, {a}, {{LabelUpdateOp::kUpdate, {a->identifier()}}}},
      {"an update of nothing shown still counts", {}, {c}, {c},
       {{LabelUpdateOp::kAdd, {c->identifier()}}, {LabelUpdateOp::kUpdate, {}}}},
      {"no change", {a}, {a}, {}, {}},
  };
  for (const Case& test : cases) {
    CAPTURE(test.name);
    std::lock_guard<std::mutex> lock(f.behavior->mutex());
    // Drains whatever the fixture or the previous case left, so the sizes compared belong to this
    // case alone.
    f.behavior->ApplyPendingOperations();  // start from an empty list
    // Draw mode 7 is checked on every clone below, showing the mode passed here reaches each
    // clone.
    f.behavior->CreatePendingOperations(test.published, test.current, test.updated, 7);
    const auto& ops = f.behavior->pending_operations();
    REQUIRE(ops.size() == test.expected.size());
    for (size_t i = 0; i < ops.size(); ++i) {
      CHECK(ops[i].type == test.expected[i].first);
      std::vector<uintptr_t> identifiers = ops[i].identifiers;
      for (const auto& label : ops[i].labels) {
        identifiers.push_back(label->identifier());
        CHECK(test.current.count(label) == 0);  // a clone, never the labeller's label
        CHECK(label->thread() == platform::RunLoop::main());
        CHECK(label->draw_mode() == 7);
        // Only added clones animate their addition; updated clones carry the same thread and draw
        // mode but no addition animation.
        CHECK(label->animate_addition() == (ops[i].type == LabelUpdateOp::kAdd));
      }
      CHECK(identifiers == test.expected[i].second);
    }
    f.behavior->ApplyPendingOperations();
  }
}

TEST_CASE("Enlarging scales the first matching point label in set order, and later arrivals") {
  using namespace point_label_test;
  glyph_test::LabelFont("Tessly-Regular", 12);
  BehaviorFixture f;
  auto atlases =
      MakeReffed<krvcore::vector::TextureAtlasesContext>(platform::RunLoop::main(), 1.0);
  // Priority 50 with no client parameters or resource manager; only a point factory is set, so the
  // features below become point labels.
  auto behavior = MakeReffed<LabelingBehavior>(50, &f.renderer, nullptr, f.camera, nullptr, atlases,
                                               platform::RunLoop::main());
  behavior->SetLabelFactories(MakeReffed<krvcore::vector::GLPointLabelFactory>(), nullptr);
  auto provider = MakeReffed<ListLabelProvider>();
  behavior->AddLabelProvider(provider);
  // The fixture's behaviour is swapped out so that only this behaviour labels and commits on the
  // renderer's frames.
  f.renderer.RemoveBehavior(f.behavior);
  f.renderer.AddBehavior(behavior);

  const auto table = Table({LabelStyle({})});
  std::vector<std::shared_ptr<krvcore::vector::LabelableFeature>> features;
  for (int i = 0; i < 3; ++i) {
    const std::string name(1, static_cast<char>('A' + i));
    features.push_back(MakeFeature(
        MakePOI(POIParts({BehaviorFixture::kOrigin + 8000 * (i - 1), BehaviorFixture::kOrigin})
                    .Primary({krvcore::model::LabelElement::MakeTextElement(std::string(name),
                                                                            StyleNumber(1))})),
        table));
  }
  provider->SetFeatures({features[0], features[1]});
  // Each of the six rounds draws a frame, drains the main loop, waits for the worker and drains
  // again, so jobs run, publish slices and have them applied by a later commit.
  const auto settle = [&] {
    for (int i = 0; i < 6; ++i) {
      f.renderer.Draw(false);
      platform::RunLoop::main()->runUntilIdle();
      behavior->worker_thread()->KRVx_qxb_performWaitingUntilDone(true, [] {});
      platform::RunLoop::main()->runUntilIdle();
    }
  };
  const auto scales = [&] {
    std::vector<float> result;
    for (const auto& label : behavior->label_renderer()->labels())
      result.push_back(static_cast<krvcore::vector::GLPointLabel*>(label.get())->scale());
    return result;
  };
  settle();
  REQUIRE(behavior->GetLabels().size() == 2);

  auto all = MakeReffed<krvcore::vector::BlockBasedLabelableFeatureSelector>(
      [](const std::shared_ptr<krvcore::vector::LabelableFeature>&) { return true; });
  behavior->EnlargeLabelableFeatureMatchingSelector(all, false);
  // Only the first label in the renderer's order gets the enlarged scale of 1.3, and the second
  // keeps 1.0.
  CHECK(scales() == std::vector<float>{1.3f, 1.0f});

  // A label entering later that matches is enlarged at once.
  provider->SetFeatures(features);
  settle();
  REQUIRE(behavior->GetLabels().size() == 3);
  const auto arrived = behavior->GetRenderedLabelForFeature(features[2]);
  CHECK(static_cast<krvcore::vector::GLPointLabel*>(arrived.get())->scale() == 1.3f);

  // A null selector shrinks every enlarged label back to 1.0.
  behavior->EnlargeLabelableFeatureMatchingSelector(nullptr, false);
  for (float scale : scales()) CHECK(scale == 1.0f);
  // Removing the behaviour, drawing once and waiting for the worker let its cleanup finish before
  // the fixture's behaviour returns.
  f.renderer.RemoveBehavior(behavior);
  f.renderer.Draw(false);
  behavior->worker_thread()->KRVx_qxb_performWaitingUntilDone(true, [] {});
  platform::RunLoop::main()->runUntilIdle();
  f.renderer.AddBehavior(f.behavior);
}

}  // namespace
