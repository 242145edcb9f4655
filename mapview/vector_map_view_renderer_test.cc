#include <doctest/doctest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "labels/callout_rank_calculator.h"
#include "labels/sprite_sheet_test_support.h"
#include "mapview/vector_map_view.h"
#include "mapview/vector_map_view_test_support.h"
#include "renderer/gl_context_pool.h"
#include "services/analytics.h"
#include "services/analytics_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using Log = std::vector<std::string>;

// Writes its name into a shared log when a renderer takes it in; behaviours are taken in in
// the order they were added.
class NamedBehavior : public krvcore::renderer::Behavior {
 public:
  NamedBehavior(std::string name, std::shared_ptr<Log> log)
      : Behavior(krvcore::renderer::kDefaultBehaviorID, 0, 0),
        name_(std::move(name)),
        log_(std::move(log)) {}
  bool Initialize(krvcore::renderer::EntityRenderer*) override {
    log_->push_back(name_);
    return false;
  }
  bool Commit(krvcore::renderer::EntityRenderer*) override { return false; }
  std::string StringValue() const override { return name_; }

 private:
  std::string name_;
  std::shared_ptr<Log> log_;
};

// A recorder whose behaviour reports the zoom of the camera as each frame commits it.
class ZoomRecorder : public KRVBillingPointRecording,
                     public std::enable_shared_from_this<ZoomRecorder> {
 public:
  explicit ZoomRecorder(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  class Reporter : public krvcore::renderer::Behavior {
   public:
    Reporter(std::shared_ptr<ZoomRecorder> recorder,
             reffed_ptr<krvcore::vector::Camera> camera)
        : Behavior(krvcore::renderer::kDefaultBehaviorID, 0, 0),
          recorder_(std::move(recorder)),
          camera_(std::move(camera)) {}
    bool Initialize(krvcore::renderer::EntityRenderer*) override {
      recorder_->log_->push_back("billing");
      return false;
    }
    bool Commit(krvcore::renderer::EntityRenderer*) override {
      recorder_->zooms.push_back(camera_->GetCameraPosition().zoom());
      return false;
    }
    std::string StringValue() const override { return "billing"; }

   private:
    std::shared_ptr<ZoomRecorder> recorder_;
    reffed_ptr<krvcore::vector::Camera> camera_;
  };

  reffed_ptr<krvcore::renderer::Behavior> makeBillingPointRecorderBehavior(
      reffed_ptr<krvcore::vector::Camera> camera) override {
    return MakeReffed<Reporter>(shared_from_this(), std::move(camera));
  }
  void updateCamera(const reffed_ptr<krvcore::vector::Camera>&, bool) override {}
  std::vector<float> zooms;

 private:
  std::shared_ptr<Log> log_;
};

// Logs the renderer messages and marks its place among the behaviours with one of its own.
class OrderProvider : public KRVEntityProvider {
 public:
  explicit OrderProvider(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         reffed_ptr<krvcore::vector::Camera>) override {
    ++created;
    this->resources = resources;
    renderer.AddBehavior(MakeReffed<NamedBehavior>("provider", log_));
  }
  void willDestroyRenderer(krvcore::renderer::EntityRenderer&) override { ++destroyed; }

  int created = 0;
  int destroyed = 0;
  KRVEntityProviderResources resources;

 private:
  std::shared_ptr<Log> log_;
};

}  // namespace

TEST_CASE_FIXTURE(MapViewFixture,
                  "A provider added before the renderer hears of it between billing and the "
                  "view's behaviours") {
  auto log = std::make_shared<Log>();
  auto recorder = std::make_shared<ZoomRecorder>(log);
  auto provider = std::make_shared<OrderProvider>(log);
  view->setBillingPointRecorder(recorder);
  view->addEntityProvider(provider);
  view->addBehavior(MakeReffed<NamedBehavior>("view", log));
  CHECK(provider->created == 0);

  Show();
  CHECK(provider->created == 1);
  REQUIRE(view->billingPointRecorderBehavior() != nullptr);
  Frame();
  CHECK(*log == Log{"billing", "provider", "view"});
  CHECK(provider->created == 1);
  // The billing behaviour reports the behaviour camera as committed.
  REQUIRE_FALSE(recorder->zooms.empty());
  CHECK(recorder->zooms.back() == doctest::Approx(view->cameraZoomLevel()));

  // The provider draws with this renderer's resources.
  CHECK(provider->resources.textureAtlasesContext() == view->textureAtlasesContext());
  CHECK(provider->resources.resources() == view->vectorMapResources());
  CHECK(provider->resources.sharedResources() == delegate->sharedCache->shared);
}

TEST_CASE_FIXTURE(MapViewFixture,
                  "A renderer made twice builds two atlas contexts and one set of map resources") {
  auto provider = std::make_shared<OrderProvider>(std::make_shared<Log>());
  view->addEntityProvider(provider);
  const auto& cache = delegate->sharedCache;

  Show();
  auto firstContext = view->textureAtlasesContext();
  REQUIRE(firstContext != nullptr);
  REQUIRE(view->vectorMapResources() != nullptr);
  CHECK(cache->lastContext == view->context());
  CHECK(cache->lastThread == link->thread());
  CHECK(cache->scalesAsked == std::vector<double>{view->uiScale()});
  // The first complete tile update after the creation reports the map settled, once.
  view->lastUpdateHadAllTiles();
  view->lastUpdateHadAllTiles();
  CHECK(delegate->Lines("settled") == Log{"settled"});

  view->removeFromSuperview();
  CHECK(provider->destroyed == 1);
  CHECK(view->textureAtlasesContext() == nullptr);
  CHECK(view->vectorMapResources() != nullptr);

  Show();
  CHECK(provider->created == 2);
  CHECK(provider->destroyed == 1);
  REQUIRE(view->textureAtlasesContext() != nullptr);
  CHECK(view->textureAtlasesContext() != firstContext);
  CHECK(cache->mapResourcesMade == 1);
  // The cache the delegate gave is kept: it is asked once.
  CHECK(delegate->Lines("shared cache").size() == 1);
  view->lastUpdateHadAllTiles();
  CHECK(delegate->Lines("settled") == Log{"settled", "settled"});
  // Without a recorder no billing behaviour is made.
  CHECK(view->billingPointRecorderBehavior() == nullptr);
}

namespace {
const KRVTextureAtlasItem kSheetItems[] = {{"pin", "sheet", 8, 4, 12, 20},
                                           {"dot", "sheet", 0, 0, 6, 6}};
const KRVTextureAtlas kIconSheet = {32, 32, 2, kSheetItems};
}  // namespace

TEST_CASE_FIXTURE(MapViewFixture, "The shared cache's sprite sheets answer the map's icon cache") {
  sprite_sheet_test::SheetFolder folder(32, 32);
  const auto finder = folder.finder();
  {
    krvcore::renderer::GLScopedContextFromPool gl;
    delegate->sharedCache->sprites.push_back(
        MakeReffed<krvcore::vector::KRVGeneratedTextureAtlas>("sheet", &kIconSheet, &finder));
  }
  Show();
  REQUIRE(view->textureAtlasesContext() != nullptr);
  auto pin = view->textureAtlasesContext()->icon_texture_cache()->IconForName("pin");
  REQUIRE(pin != nullptr);
  CHECK(pin->width() == 12);
  CHECK(pin->height() == 20);
  const auto rect = pin->sprite_texture_rect();
  CHECK(rect.ua == doctest::Approx(8.0 / 32));
  CHECK(rect.va == doctest::Approx(1 - 24.0 / 32));
  CHECK(rect.ub == doctest::Approx(20.0 / 32));
  CHECK(rect.vb == doctest::Approx(1 - 4.0 / 32));
  CHECK(pin->texture() == delegate->sharedCache->sprites[0]->texture());
}

TEST_CASE_FIXTURE(MapViewFixture, "The frame timer reports each drawn frame and no skipped tick") {
  auto logger = std::make_shared<services_test::RecordingAnalyticsLogger>();
  auto analytics = std::make_shared<KRVAnalytics>(logger);
  view->setAnalytics(analytics);
  CHECK(view->analytics() == analytics);
  const std::string frameCounter = analytics->frameTimer().counterName().value_or("");
  auto frames = [&] { return logger->times(frameCounter); };

  Show();
  Frame();
  REQUIRE(frames() == 1);
  // Forced frames are always drawn, and each is timed once.
  view->setRegulateFPS(false);
  Frame();
  Frame();
  CHECK(frames() == 3);
  // A tick whose drawing is prevented starts no timer.
  view->setPreventDraw(true);
  Frame();
  CHECK(frames() == 3);
  CHECK_FALSE(analytics->frameTimer().isTimerRunning());
  view->setPreventDraw(false);
  // Unforced, a tick draws only when the scene changed; drawn or not, it leaves no timer
  // running, and it reports at most its one frame.
  view->setRegulateFPS(true);
  Frame();
  CHECK(frames() <= 4);
  CHECK_FALSE(analytics->frameTimer().isTimerRunning());
  // Without analytics the frames go untimed.
  const int timed = frames();
  view->setAnalytics(nullptr);
  CHECK(view->frameTimer() == nullptr);
  view->setRegulateFPS(false);
  Frame();
  CHECK(frames() == timed);
}

TEST_CASE_FIXTURE(MapViewFixture, "Glyph waits and atlas clearing reach this renderer's caches") {
  // Without a renderer or a recorder these calls have nothing to act on.
  view->waitUntilAllGlyphsLoaded();
  view->clearTextureCaches();
  view->forceSendBillingPoint();

  Show();
  Frame();

  // The wait returns only after what the glyph queue already holds has run.
  const auto& glyphs = view->textureAtlasesContext()->glyph_cache();
  std::atomic<bool> loaded{false};
  glyphs->queue()->async([&] { loaded = true; });
  view->waitUntilAllGlyphsLoaded();
  CHECK(loaded);

  // A cleared cache forgets its glyph sets at the next frame, which makes them again on demand.
  REQUIRE(glyphs->GetGlyphSet("DejaVu Sans", 12, 0) != nullptr);
  REQUIRE(glyphs->GlyphSetCount() == 1);
  Frame();
  CHECK(glyphs->GlyphSetCount() == 1);
  view->clearTextureCaches();
  Frame();
  CHECK(glyphs->GlyphSetCount() == 0);
}

TEST_CASE_FIXTURE(MapViewFixture, "Every callout of the map shares the view's one callout state") {
  auto state = view->calloutState();
  REQUIRE(state != nullptr);
  CHECK(view->calloutState() == state);
  // Two callouts' rank calculators read the same state: a frame one places the other sees.
  krvcore::vector::CalloutRankCalculator first(view->calloutState());
  krvcore::vector::CalloutRankCalculator second(view->calloutState());
  CHECK(first.shared_state() == second.shared_state());
  first.shared_state()->StartCalloutUpdatePass(1, view->behaviorCamera());
  // A placed callout adds its frame and its arrow's.
  first.shared_state()->add_callout_screen_frame(krvcore::model::Rectangle2D(0, 0, 10, 10));
  first.shared_state()->add_callout_screen_frame(krvcore::model::Rectangle2D(4, 10, 6, 12));
  CHECK(second.shared_state()->visible_callout_count() == 1);
  // Another map has a state of its own.
  MapViewFixture other;
  CHECK(other.view->calloutState() != state);
}
