/*
 * Tests the labels entity provider on its own over a real entity renderer that can be built and
 * torn down, then inside a map view and the public map. The fixture drives the provider by hand:
 * CreateRenderer and DestroyRenderer stand in for the view's renderer lifecycle. Frame draws once
 * and drains the main run loop, which here is also the provider's rendering thread. The cases
 * check which settings survive a change of renderer, that a behaviour released late does not take
 * later feature changes, and how the feature lists handle duplicates. They also check that a shown
 * map view builds and drops its behaviour and pins labels by identifier text.
 */
#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "labels/labeling_behavior_test_support.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/map_view.h"
#include "mapview/map_view_test_fixture.h"
#include "mapview/vector_map_view.h"
#include "mapview/vector_map_view_test_support.h"
#include "tileservice/style_table_service_protocol.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::vector::LabelingBehavior;
using krvcore::vector::testing::ListLabelProvider;
using krvcore::vector::testing::RecordingListener;

// Style table service whose enabled answer is fixed when it is made and whose epoch is always 0,
// so each behaviour build sees the same style state.
class FixedStyleTableService : public KRVStyleTableServiceProtocol {
 public:
  explicit FixedStyleTableService(bool enabled) : enabled_(enabled) {}
  bool enabled() const override { return enabled_; }
  int32_t activeEpoch() const override { return 0; }

 private:
  bool enabled_;
};

// A labels provider over a real entity renderer that can be made and torn down again.
struct ProviderFixture {
  void CreateRenderer() {
    renderer = std::make_unique<krvcore::renderer::EntityRenderer>(clock.get());
    provider.didCreateRenderer(*renderer, resources, camera);
  }
  // The provider hears of the teardown while the renderer still exists. One more draw and a
  // drained main loop then let work queued by the removal run before the next step.
  void DestroyRenderer() {
    provider.willDestroyRenderer(*renderer);
    renderer->Draw(false);
    renderer.reset();
    platform::RunLoop::main()->runUntilIdle();
  }
  // A draw can post work to the main loop, which here also serves as the rendering thread;
  // draining the loop delivers that work and any listener callbacks before the test checks them.
  void Frame() {
    renderer->Draw(false);
    platform::RunLoop::main()->runUntilIdle();
  }

  renderer_gl_test::ScopedKRVContext gl;
  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<krvcore::renderer::KRVx_Time> clock{krvcore::renderer::KRVx_Time::CreateTime()};
  std::unique_ptr<krvcore::renderer::EntityRenderer> renderer;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera =
      MakeReffed<krvcore::vector::Camera>(MakeReffed<krvcore::renderer::RenderTarget>(64, 48, 1.0f),
                                          krvcore::vector::CameraPosition({0, 0}, 14.0f, 0, 0, 0));
  KRVEntityProviderResources resources;
  // Null client parameters and a null resource manager are enough for these cases. The main run
  // loop is passed as the rendering thread, so runUntilIdle drives both.
  KRVLabelsEntityProvider provider{std::make_shared<FixedStyleTableService>(true), nullptr, nullptr,
                                   platform::RunLoop::main()};
};

TEST_CASE_FIXTURE(ProviderFixture, "The labels provider keeps its settings across renderers") {
  SUBCASE("without a renderer it answers for an empty, stable labelling") {
    CHECK(provider.visibleLabelsAreStable());
    CHECK_FALSE(provider.hasDelayedRendering());
    CHECK(provider.renderedLabels().empty());
    CHECK_FALSE(provider.rendererMutableState());
    CHECK_FALSE(provider.lastStableSnapshot());
  }

  provider.setNavigating(true);
  auto labels = MakeReffed<ListLabelProvider>();
  provider.addLabelsProvider(labels);
  // The second add shows that the provider set keeps a single entry.
  provider.addLabelsProvider(labels);
  auto listener = MakeReffed<RecordingListener>();
  provider.addLabelingBehaviorListener(listener);
  CreateRenderer();
  const LabelingBehavior* first = provider.labelingBehavior().get();
  REQUIRE(first != nullptr);
  CHECK(first->navigating());
  CHECK_FALSE(first->navigation_theme_allowed());  // the style table service is enabled
  CHECK(first->label_providers().size() == 1);
  // Nothing has set the draw mode yet, so this is the value labelDrawMode_ starts with.
  CHECK(first->draw_mode() == 1);
  Frame();
  CHECK(listener->Take() == "S");  // the replayed listener hears the first job
  CHECK(provider.rendererMutableState());

  // The performance mode reaches the live behaviour at once, while the draw mode below is only
  // stored.
  provider.setPerformanceLabelingMode(true);
  provider.setLabelDrawMode(3);
  CHECK(first->performance_mode());
  CHECK(first->draw_mode() == 1);  // the draw mode waits for the next renderer
  provider.removeLabelsProvider(labels);

  DestroyRenderer();
  CHECK_FALSE(provider.labelingBehavior());
  CHECK(provider.visibleLabelsAreStable());
  CreateRenderer();
  // A new behaviour, told by its state: the first one had the performance mode on. Not by its
  // address: the first one is freed by now, and the allocator may place the second there.
  const LabelingBehavior* second = provider.labelingBehavior().get();
  REQUIRE(second != nullptr);
  // The performance mode is back off after the new renderer, while navigating, set once before the
  // first renderer, is kept.
  CHECK_FALSE(provider.isPerformanceLabelingMode());
  CHECK_FALSE(second->performance_mode());
  CHECK(second->draw_mode() == 3);
  CHECK(second->navigating());
  CHECK(second->label_providers().empty());  // added twice, removed once
  DestroyRenderer();
}

// Keeps a reference to the first behaviour past the destruction of its renderer and the creation
// of the next, and releases it only after the new behaviour has run. A later feature change must
// still reach the new behaviour.
TEST_CASE_FIXTURE(ProviderFixture, "A behaviour released late leaves its features to the next one") {
  krvcore::vector::testing::POISpec poi;
  auto feature = krvcore::vector::testing::MakePOIFeature(
      poi, 15, MakeReffed<krvcore::vector::LabelSource>("base"));
  provider.addLabelableFeatures({feature}, 1);
  auto listener = MakeReffed<RecordingListener>();
  provider.addLabelingBehaviorListener(listener);
  CreateRenderer();
  // Held as a queued job would hold it, past the next renderer's creation.
  auto old = provider.labelingBehavior();
  DestroyRenderer();
  CreateRenderer();
  Frame();
  // Waiting for the worker and drawing two more frames let the first labelling finish; Take then
  // discards its events, so the check below sees only the change.
  krvcore::vector::testing::WaitForWorker(*provider.labelingBehavior());
  Frame();
  Frame();
  listener->Take();
  // Released only now, after the new behaviour has taken the features; this order is the case
  // under test.
  old = nullptr;

  feature->UpdateLabelProperties([](krvcore::vector::LabelProperties* p) { p->required = true; });
  // Drains the main loop so the property change is delivered before the frame that relabels.
  platform::RunLoop::main()->runUntilIdle();
  Frame();
  CHECK(listener->Take() == "S");  // the change reached the new behaviour
  // Lets the worker finish before the renderer goes away.
  krvcore::vector::testing::WaitForWorker(*provider.labelingBehavior());
  DestroyRenderer();
}

TEST_CASE_FIXTURE(ProviderFixture, "Removing features a category lacks leaves it and is still passed on") {
  krvcore::vector::testing::POISpec poi;
  auto a = krvcore::vector::testing::MakePOIFeature(poi, 15, MakeReffed<krvcore::vector::LabelSource>("x"));
  auto b = krvcore::vector::testing::MakePOIFeature(poi, 15, MakeReffed<krvcore::vector::LabelSource>("x"));
  provider.addLabelableFeatures({a, a}, 2);
  // a and b come from the same spec but are distinct objects, so removing b matches neither entry
  // of a.
  provider.removeLabelableFeatures({b}, 2);
  CHECK(provider.labelableFeatures()[2].size() == 2);
  provider.removeLabelableFeatures({a}, 2);
  CHECK(provider.labelableFeatures()[2].size() == 1);  // the first occurrence only
  provider.clearLabelableFeaturesForCategory(2);
  CHECK(provider.labelableFeatures()[2].empty());
}

// Map delegate that counts labelling-stable callbacks, so the test can check that they reach the
// view's delegate exactly once.
class LabelingDelegate : public RecordingMapDelegate {
 public:
  void vectorMapViewLabelingStable(KRVVectorMapView&) override { ++stable; }
  int stable = 0;
};

TEST_CASE_FIXTURE(MapViewFixture, "A map view labels through its own labels provider") {
  auto labelling = std::make_shared<LabelingDelegate>();
  labelling->sharedCache = delegate->sharedCache;
  view->setDelegate(labelling);
  auto provider = std::dynamic_pointer_cast<KRVLabelsEntityProvider>(view->labelsEntityProvider());
  REQUIRE(provider != nullptr);
  // The labels provider comes first among the view's entity providers.
  CHECK(view->entityProviders().front() == view->labelsEntityProvider());
  CHECK_FALSE(provider->labelingBehavior());

  Show();
  // Showing the view creates its renderer, and with it a behaviour bound to that renderer.
  REQUIRE(provider->labelingBehavior());
  CHECK(provider->labelingBehavior()->entity_renderer() == view->entityRenderer());
  // At most six rounds, so a missing stable callback fails the check instead of looping forever.
  // Each round draws, hands an empty lambda to the behaviour's worker thread, and drains the main
  // loop so queued results arrive.
  for (int i = 0; i < 6 && labelling->stable == 0; ++i) {
    Frame();
    provider->labelingBehavior()->worker_thread()->KRVx_qxb_performWaitingUntilDone(true, [] {});
    platform::RunLoop::main()->runUntilIdle();
  }
  CHECK(labelling->stable == 1);  // through the view's labelling listener
  CHECK(provider->visibleLabelsAreStable());

  view->removeFromSuperview();
  // Flushing commits the removal, which tears down the renderer and with it the behaviour.
  platform::Transaction::flush();
  CHECK_FALSE(provider->labelingBehavior());
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "The map view pins labels by a feature identifier text") {
  auto provider =
      std::dynamic_pointer_cast<KRVLabelsEntityProvider>(map->mapView()->labelsEntityProvider());
  REQUIRE(provider != nullptr);
  krvcore::vector::testing::POISpec named;
  named.server_id = krvcore::model::FeatureID(12345);
  krvcore::vector::testing::POISpec other;
  other.server_id = krvcore::model::FeatureID(777);
  auto source = MakeReffed<krvcore::vector::LabelSource>("base");
  auto named_feature = krvcore::vector::testing::MakePOIFeature(named, 15, source);
  auto other_feature = krvcore::vector::testing::MakePOIFeature(other, 15, source);

  // The text is read as a feature identifier: the selector picks the feature with server id 12345
  // and not the one with 777.
  map->setPinnedLabelableIdentifier("12345");
  const auto selector = provider->pinnedLabelableFeatureSelector();
  REQUIRE(selector);
  CHECK(selector->Select(named_feature));
  CHECK_FALSE(selector->Select(other_feature));

  // Text that is not an identifier clears the pin instead of leaving the previous selector in
  // place.
  map->setPinnedLabelableIdentifier("not a feature");
  CHECK_FALSE(provider->pinnedLabelableFeatureSelector());
}

}  // namespace
