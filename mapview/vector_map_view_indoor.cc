// The vector map view's indoor hooks: the switch that makes and drops the indoor objects, the
// reports they send, and the dimming of the map around a building whose level lies below ground.

#include <mutex>

#include "mapview/colored_overlay_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "renderer/vector_map_passes.h"

namespace {

// Black at half opacity, sparing the focused building's stencil.
constexpr uint32_t kUndergroundDimmingColor = 0x7f000000;

// Function-local statics, so the lock and slot exist on first use and are shared by every view.
std::mutex& MakerLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<KRVMapViewIndoorMaker>& MakerSlot() {
  static std::shared_ptr<KRVMapViewIndoorMaker> maker;
  return maker;
}

}  // namespace

std::shared_ptr<KRVMapViewIndoorMaker> KRVMapViewIndoorMaker::maker() {
  std::lock_guard<std::mutex> guard(MakerLock());
  // Returns a copy of the shared pointer taken under the lock, so the caller keeps the maker even
  // if setMaker replaces it afterwards.
  return MakerSlot();
}

void KRVMapViewIndoorMaker::setMaker(std::shared_ptr<KRVMapViewIndoorMaker> maker) {
  std::lock_guard<std::mutex> guard(MakerLock());
  MakerSlot() = std::move(maker);
}

// Passes the indoor reports to the view while it lives; the indoor objects hold it weakly.
class KRVVectorMapView::IndoorListener : public KRVMapIndoorListener {
 public:
  explicit IndoorListener(std::weak_ptr<KRVVectorMapView> view) : view_(std::move(view)) {}

  void indoorDidUpdateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                                      const std::shared_ptr<KRVIndoorBuilding>& from,
                                      const std::shared_ptr<KRVIndoorLevel>& level) override {
    if (auto view = view_.lock()) view->indoorDidUpdateFocusedBuilding(building, from, level);
  }
  void indoorDidChangeActiveLevel(krvcore::model::IndoorID levelID,
                                  krvcore::model::IndoorID /*fromLevelID*/) override {
    if (auto view = view_.lock()) view->indoorDidChangeActiveLevel(levelID);
  }
  // Each processed tile batch refreshes the indoor viewport with the view's current camera, and
  // does nothing once the view or its session is gone.
  void indoorTileObserverProcessedTileBatch() override {
    auto view = view_.lock();
    if (view && view->indoor_) view->indoor_->updateViewportWithCamera(view->viewCamera_);
  }

 private:
  const std::weak_ptr<KRVVectorMapView> view_;
};

void KRVVectorMapView::makeDimmingEntityProvider() {
  dimmingEntityProvider_ = std::make_shared<KRVColoredOverlayEntityProvider>(
      kUndergroundDimmingColor, krvcore::renderer::KRVVectorMap::kPassIDUndergroundDimming, true);
}

void KRVVectorMapView::setIndoorEnabled(bool enabled) {
  if (enabled == isIndoorEnabled()) return;
  if (enabled) {
    // With no maker registered, or a maker that returns no session, indoor stays off: the listener
    // is dropped and no dimming provider is added.
    auto maker = KRVMapViewIndoorMaker::maker();
    if (!maker) return;
    KRVMapIndoorContext context =
        tilesEntityProvider_ ? tilesEntityProvider_->indoorContext() : KRVMapIndoorContext{};
    // The session gets the listener, which holds the view only weakly.
    indoorListener_ = std::make_shared<IndoorListener>(self());
    context.listener = indoorListener_;
    indoor_ = maker->makeIndoor(context);
    if (!indoor_) {
      indoorListener_ = nullptr;
      return;
    }
    addEntityProvider(dimmingEntityProvider_);
  } else {
    // The focus leaves the building first, so that everyone who follows it lets go.
    if (tilesEntityProvider_) {
      // Reported through the same path as a real focus change, so the delegate and tiles provider
      // see the building go.
      if (auto building = tilesEntityProvider_->focusedBuilding()) {
        indoorDidUpdateFocusedBuilding(nullptr, building, nullptr);
      }
    }
    removeEntityProvider(dimmingEntityProvider_);
    indoor_->shutdown();
    indoor_ = nullptr;
    indoorListener_ = nullptr;
  }
  // Null after disabling, so the provider stops carrying the tile observer and floor plans.
  if (tilesEntityProvider_) tilesEntityProvider_->setIndoorState(indoor_);
}

// Unlike setIndoorEnabled(false), this sends no focus change and leaves the dimming provider
// added.
void KRVVectorMapView::releaseIndoor() {
  if (!indoor_) return;
  indoor_->shutdown();
  if (tilesEntityProvider_) tilesEntityProvider_->setIndoorState(nullptr);
  indoor_ = nullptr;
  indoorListener_ = nullptr;
}

krvcore::model::IndoorID KRVVectorMapView::levelIDForCoordinate(KRVCoordinate coordinate) const {
  return tilesEntityProvider_ ? tilesEntityProvider_->levelIDForCoordinate(coordinate)
                              : krvcore::model::IndoorID();
}

void KRVVectorMapView::indoorDidUpdateFocusedBuilding(
    const std::shared_ptr<KRVIndoorBuilding>& building,
    const std::shared_ptr<KRVIndoorBuilding>& from, const std::shared_ptr<KRVIndoorLevel>& level) {
  if (auto delegate = delegate_.lock()) {
    delegate->vectorMapViewDidUpdateFocusedBuilding(*this, building, from, level);
  }
  if (tilesEntityProvider_) tilesEntityProvider_->setFocusedBuilding(building);
  // The dimming shows only while a session exists and reports the new level as lying below ground.
  const bool below = indoor_ && indoor_->levelIsBelowGround(level);
  dimmingEntityProvider_->enableOverlay(below, true);
}

void KRVVectorMapView::indoorDidChangeActiveLevel(krvcore::model::IndoorID levelID) {
  if (!indoor_) return;
  // An empty answer leaves the overlay as it was.
  if (auto dimmed = indoor_->dimmingForActiveLevelChange(levelID)) {
    dimmingEntityProvider_->enableOverlay(*dimmed, true);
  }
}
