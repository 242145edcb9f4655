/*
 * Plugs the indoor subsystem into the map view. A maker, registered once when the library loads,
 * creates for each map view a session, and also displays, floor pickers and cross-fades. A session
 * owns the indoor state, a focus manager and a tile observer, and one Reports object that relays
 * their events to the view's listener. create has to register the state's level listener before
 * making the focus manager and tile observer, and shutdown detaches all three before the session
 * is released. CrossFade only forwards the tile updater's calls to an indoor tile animation.
 */
#include "indoor/indoor_map_view_hooks.h"

#include <mutex>

#include "indoor/floor_picker.h"
#include "indoor/gl_indoor_vector_tile_provider.h"
#include "indoor/indoor_tile_animation.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/text/font_registry.h"
#include "uikit/color_group.h"

using krvcore::model::IndoorID;

namespace {

// The cross-fade as the tile updater sees it.
class CrossFade : public KRVMapIndoorCrossFade {
 public:
  // Each call below forwards to this one animation, made for the session's state.
  explicit CrossFade(std::shared_ptr<KRVIndoorTileAnimation> animation)
      : animation_(std::move(animation)) {}

  void setIndoorTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider) override {
    // A provider that is not the indoor vector tile provider arrives as null.
    animation_->setIndoorTileProvider(
        std::dynamic_pointer_cast<KRVGLIndoorVectorTileProvider>(provider));
  }
  void startIfNeeded(krvcore::renderer::EntityRenderer* renderer,
                     const std::shared_ptr<KRVGLTileResources>& tileResources) override {
    animation_->startAnimationIfNeeded(renderer, tileResources);
  }
  void abort(krvcore::renderer::EntityRenderer* renderer) override {
    animation_->abortAnimation(renderer);
  }
  bool hasPendingChange() const override { return animation_->hasPendingLevelChange(); }
  bool inProgress() const override { return animation_->animationInProgress(); }
  std::vector<std::shared_ptr<KRVGLTile>> animatingTiles() const override {
    // Copied into a vector whatever container the animation returns.
    const auto tiles = animation_->animatingTiles();
    return {tiles.begin(), tiles.end()};
  }
  krvcore::base::reffed_ptr<krvcore::vector::MutableState> endedState() const override {
    return animation_->animationEndedState();
  }

 private:
  const std::shared_ptr<KRVIndoorTileAnimation> animation_;
};

}  // namespace

// Hears the focus manager, the tile observer and the state, and passes each on to the map
// view's listener on the main queue; silent once the session shut down.
class KRVIndoorMapSession::Reports : public KRVIndoorFocusDelegate,
                                     public KRVIndoorTileObserverDelegate {
 public:
  // A weak pointer, so a session never keeps the listener alive.
  explicit Reports(std::weak_ptr<KRVMapIndoorListener> listener)
      : listener_(std::move(listener)) {}

  void didUpdateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                                const std::shared_ptr<KRVIndoorBuilding>& fromBuilding,
                                const std::shared_ptr<KRVIndoorLevel>& activeLevel) override {
    // The focus manager calls on the main queue already.
    if (auto listener = get()) {
      listener->indoorDidUpdateFocusedBuilding(building, fromBuilding, activeLevel);
    }
  }

  // On a tile thread: the focus is recomputed on the main thread, where the view camera lives.
  void indoorTileObserverProcessedTileBatch(KRVIndoorTileObserver& /*observer*/) override {
    // The pointer is copied under the lock, so a batch reported after close() queues a task that
    // does nothing.
    std::weak_ptr<KRVMapIndoorListener> weak = listenerIfOpen();
    platform::DispatchQueue::main()->async([weak] {
      // Locked only when the task runs, so a listener destroyed in between is skipped.
      if (auto listener = weak.lock()) listener->indoorTileObserverProcessedTileBatch();
    });
  }

  void activeLevelChanged(IndoorID levelID, IndoorID fromLevelID) {
    // Reached through the closure that create registers with the state.
    if (auto listener = get()) listener->indoorDidChangeActiveLevel(levelID, fromLevelID);
  }

  void close() {
    std::lock_guard<std::mutex> guard(lock_);
    // After this, all three relay paths find no listener and stay silent.
    listener_.reset();
  }

 private:
  std::weak_ptr<KRVMapIndoorListener> listenerIfOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return listener_;
  }
  // The mutex is released before the weak pointer is locked, so the listener is never called under
  // it.
  std::shared_ptr<KRVMapIndoorListener> get() const { return listenerIfOpen().lock(); }

  mutable std::mutex lock_;
  std::weak_ptr<KRVMapIndoorListener> listener_;
};

// ---- the maker

void KRVIndoorMapViewHooks::registerWithMapView() {
  static std::once_flag once;
  // call_once keeps a second registration from replacing the maker.
  std::call_once(once, [] { KRVMapViewIndoorMaker::setMaker(std::make_shared<KRVIndoorMapViewHooks>()); });
}

namespace {
// libkrv.so takes every object of the archives, so its load runs this.
const bool kRegisteredAtLoad = (KRVIndoorMapViewHooks::registerWithMapView(), true);
}  // namespace

std::shared_ptr<KRVMapIndoor> KRVIndoorMapViewHooks::makeIndoor(const KRVMapIndoorContext& context) {
  return KRVIndoorMapSession::create(context);
}

std::shared_ptr<KRVIndoorDisplay> KRVIndoorMapViewHooks::makeDisplay() {
  return KRVIndoorDisplay::create();
}

void KRVIndoorMapViewHooks::displayDidUpdateFocusedBuilding(
    KRVIndoorDisplay& display, const std::shared_ptr<KRVIndoorBuilding>& building,
    const std::shared_ptr<KRVIndoorLevel>& level, const std::shared_ptr<KRVMapIndoor>& indoor) {
  auto session = std::dynamic_pointer_cast<KRVIndoorMapSession>(indoor);
  // An indoor object that is not a session gives the display a null state.
  display.updateFocusedBuilding(building, level, session ? session->state() : nullptr);
}

std::shared_ptr<KRVUISettingsFloorPicker> KRVIndoorMapViewHooks::makeFloorPicker(
    const KRVFloorPickerContext& context) {
  auto session = std::dynamic_pointer_cast<KRVIndoorMapSession>(context.indoor);
  // No picker without a session and a building to pick levels of.
  if (!session || !context.building) return nullptr;
  KRVFloorPickerViewController::Style style;
  constexpr double kFontSize = 18;
  // Falls back to the system font of the same size when the named font is not registered.
  style.font = platform::FontRegistry::fontWithName("Tessly-Regular", kFontSize)
                   .value_or(platform::FontRegistry::systemFont(kFontSize));
  style.textColor = platform::Color::white(0.13, 1);
  style.selectedTextColor = KRVx_VNTColorGroup::orvaneBlueColors()->regularColor();
  style.selectionColor = KRVx_VNTColorGroup::greyColors()->lightestColor();
  style.transitionDuration = 0.15;
  style.backgroundImage = context.backgroundImage;
  return KRVFloorPickerViewController::create(context.building, context.activeLevel,
                                              session->state(), nullptr, std::move(style));
}

// ---- one map view's indoor objects

std::shared_ptr<KRVIndoorMapSession> KRVIndoorMapSession::create(
    const KRVMapIndoorContext& context) {
  // Construction and wiring are split so that the wiring below can run on the shared object.
  auto session = std::make_shared<KRVIndoorMapSession>(context);
  // The map view hears level changes first: it registers before anyone else can.
  std::weak_ptr<Reports> weakReports = session->reports_;
  session->state_->addActiveLevelChangeListener(
      session->reports_, [weakReports](KRVIndoorState&, IndoorID levelID, IndoorID fromLevelID) {
        if (auto reports = weakReports.lock()) reports->activeLevelChanged(levelID, fromLevelID);
      });
  // Made only after the listener is in place, since the focus manager is built on the state; it
  // reports through the same Reports.
  session->focusManager_ = std::make_shared<KRVIndoorFocusManager>(session->state_);
  session->focusManager_->setDelegate(session->reports_);
  session->tileObserver_ = session->makeTileObserver(context.tileServiceRegistry);
  return session;
}

// Each session gets a fresh state; the Reports wraps the context's listener.
KRVIndoorMapSession::KRVIndoorMapSession(const KRVMapIndoorContext& context)
    : state_(KRVIndoorState::create()),
      requestCoordinator_(context.requestCoordinator),
      styleTableService_(context.styleTableService),
      reports_(std::make_shared<Reports>(context.listener)) {}

KRVIndoorMapSession::~KRVIndoorMapSession() { shutdown(); }

std::shared_ptr<KRVIndoorTileObserver> KRVIndoorMapSession::makeTileObserver(
    KRVTileServiceLookup registry) const {
  auto observer = KRVIndoorTileObserver::create(state_, std::move(registry), requestCoordinator_,
                                                styleTableService_);
  // Batches of every observer made here reach the same Reports, hence the detaching in
  // replaceTileObserver and shutdown.
  observer->setDelegate(reports_);
  return observer;
}

std::pair<std::shared_ptr<KRVTileObserver>, std::shared_ptr<KRVTileObserver>>
KRVIndoorMapSession::replaceTileObserver(KRVTileServiceLookup registry) {
  auto old = tileObserver_;
  // The pause carries over: a paused old observer gives a paused new one, and with no old observer
  // the new one runs.
  const bool paused = old && old->pauseUpdates();
  // Detached so the old observer's later batches no longer reach the listener.
  if (old) old->setDelegate(nullptr);
  tileObserver_ = makeTileObserver(std::move(registry));
  tileObserver_->setPauseUpdates(paused);
  // The old and new observers are both returned for the caller to swap; the old one may be null.
  return {old, tileObserver_};
}

bool KRVIndoorMapSession::tileObserverPaused() const {
  return tileObserver_ && tileObserver_->pauseUpdates();
}

void KRVIndoorMapSession::setTileObserverPaused(bool paused) {
  if (tileObserver_) tileObserver_->setPauseUpdates(paused);
}

void KRVIndoorMapSession::updateViewportWithCamera(
    const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) {
  focusManager_->updateViewportWithCamera(&camera);
}

std::shared_ptr<KRVIndoorBuilding> KRVIndoorMapSession::focusedBuilding() const {
  return focusManager_->focusedBuilding();
}

IndoorID KRVIndoorMapSession::activeLevelIDForBuilding(
    const std::shared_ptr<KRVIndoorBuilding>& building) const {
  // A null building gives a default-constructed id.
  return building ? state_->activeLevelIDForBuilding(*building) : IndoorID();
}

std::shared_ptr<KRVIndoorLevel> KRVIndoorMapSession::activeLevelForBuilding(
    const std::shared_ptr<KRVIndoorBuilding>& building) const {
  if (!building) return nullptr;
  const IndoorID levelID = state_->activeLevelIDForBuilding(*building);
  const size_t index = building->levelIndexForIndoorID(&levelID);
  // An active level id that is not among the building's levels gives null.
  return index == kKRVIndoorNotFound ? nullptr : building->levels()[index];
}

bool KRVIndoorMapSession::levelIsBelowGround(const std::shared_ptr<KRVIndoorLevel>& level) const {
  // Only a negative elevation counts, so level 0 (elevation 0) is above ground.
  return level && level->relativeElevation() < 0;
}

// Three outcomes: no answer without a focused building or for an unknown level, false for an
// invalid id in an underground building, else whether the level is below ground, so -1000 gives
// true.
std::optional<bool> KRVIndoorMapSession::dimmingForActiveLevelChange(IndoorID levelID) const {
  const auto building = focusManager_->focusedBuilding();
  if (!building) return std::nullopt;
  if (building->isUnderground() && !levelID.valid()) return false;
  const size_t index = building->levelIndexForIndoorID(&levelID);
  if (index == kKRVIndoorNotFound) return std::nullopt;
  return building->levels()[index]->relativeElevation() < 0;
}

std::shared_ptr<KRVGLTileProvider> KRVIndoorMapSession::makeIndoorTileProvider(
    std::shared_ptr<KRVTileService> baseTileService,
    std::shared_ptr<KRVTileService> indoorTileService,
    std::shared_ptr<KRVGLStyleTableSource> styleTables,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
    std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters) const {
  return KRVGLIndoorVectorTileProvider::indoorVectorTileProviderWithIndoorState(
      state_, std::move(baseTileService), std::move(indoorTileService), std::move(styleTables),
      std::move(requestCoordinator), std::move(clientParameters));
}

IndoorID KRVIndoorMapSession::levelIDForCoordinate(
    const std::shared_ptr<KRVGLTileProvider>& provider, KRVCoordinate coordinate) const {
  auto indoorProvider = std::dynamic_pointer_cast<KRVGLIndoorVectorTileProvider>(provider);
  // A provider that is not the indoor vector provider gives a default-constructed id.
  return indoorProvider ? indoorProvider->levelIDForCoordinate(coordinate) : IndoorID();
}

std::shared_ptr<KRVMapIndoorCrossFade> KRVIndoorMapSession::makeCrossFade() const {
  // Each call makes a new animation on the session's state.
  return std::make_shared<CrossFade>(KRVIndoorTileAnimation::create(state_));
}

void KRVIndoorMapSession::shutdown() {
  // Closed first, so events already in flight and tasks already queued find no listener.
  reports_->close();
  if (tileObserver_) tileObserver_->setDelegate(nullptr);
  if (focusManager_) focusManager_->setDelegate(nullptr);
  // Removed by the same Reports pointer that create registered.
  state_->removeActiveLevelChangeListener(reports_.get());
}
