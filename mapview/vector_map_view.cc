/*
 * Builds and runs the vector map view. Creation sets up the render target, two cameras, the
 * built-in entity providers, notification observers and the map layer. Providers and behaviours
 * are held by the view, given to each new renderer in didCreatePyrelleRenderer and taken back in
 * willDestroyPyrelleRenderer, so they outlast a renderer being replaced. The map's own resources
 * are made once and kept, while texture atlases and provider resources are rebuilt for each
 * renderer. Settings, location state and performance modes are forwarded to the tiles, labels and
 * my-location providers, and tile and status events go to the delegate.
 */
#include "mapview/vector_map_view.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/internal_report.h"
#include "mapview/labeling_update_listener.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/network_monitor_notifications.h"
#include "mapview/vector_map_render_bins.h"
#include "mapview/weak_animation_delegate.h"
#include "mapview/zoom_limits.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/application.h"
#include "platform/foundation/dispatch_queue.h"
#include "renderer/block_based_behavior.h"
#include "renderer/pyrelle_renderer.h"
#include "renderer/render_target.h"
#include "renderer/vector_map_passes.h"

// Identifiers of the behaviours postRenderingSwitch queues to turn the renderer on or off.
const char kKRVEnableRenderingBehaviorID[] = "EnableRendering";
const char kKRVDisableRenderingBehaviorID[] = "DisableRendering";

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::Camera;
using krvcore::vector::CameraPosition;

// Tells the view when its render target changes size; holds the view weakly.
class KRVVectorMapView::SizeListener : public krvcore::renderer::RenderTarget::SizeChangedListener {
 public:
  // The view owns this listener through sizeListener_, so holding the view strongly here would
  // make a cycle; the weak pointer avoids it.
  explicit SizeListener(std::weak_ptr<KRVVectorMapView> view) : view_(std::move(view)) {}
  virtual ~SizeListener() = default;
  void OnRenderTargetSizeChanged(krvcore::renderer::RenderTarget*, int32_t, int32_t) override {
    // Once the view is gone, a late size change does nothing.
    if (auto view = view_.lock()) view->viewRenderTargetChangedSize();
  }

 private:
  std::weak_ptr<KRVVectorMapView> view_;
};

namespace {

// The clear colour of the map in day mode: a warm light grey.
constexpr float kBackgroundRed = 237.0f / 255;
constexpr float kBackgroundGreen = 234.0f / 255;
constexpr float kBackgroundBlue = 226.0f / 255;

// Location-dot modes of the my-location provider.
constexpr int kDotModeDay = 0;
// These values go to setLocationDotMode, chosen in updateMyLocationMode.
constexpr int kDotModeNight = 1;
constexpr int kDotModeFollowing = 2;
constexpr int kDotModeNotFollowing = 3;
constexpr int kDotModeStale = 4;

}  // namespace

// Construction and setup are split because initMapView calls self(), which uses shared_from_this
// and so works only once the view is owned by a shared_ptr. A failed construction returns null and
// skips setup.
std::shared_ptr<KRVVectorMapView> KRVVectorMapView::create(
    const platform::Rect& frame, std::shared_ptr<KRVDisplayLink> displayLink,
    std::shared_ptr<KRVEntityRendererViewOffscreenSink> offscreenSink,
    std::shared_ptr<void> networkMonitor, uint64_t flags,
    std::shared_ptr<KRVGestureRecognizerSource> recognizerSource) {
  auto view = KRVGestureHandlerView::create<KRVVectorMapView>(
      frame, std::move(displayLink), std::move(offscreenSink), kInitialGestures,
      std::move(recognizerSource));
  if (!view) return nullptr;
  view->initMapView(std::move(networkMonitor), flags);
  return view;
}

// Works only once the view is owned by a shared_ptr, which create ensures before any caller here
// uses it.
std::shared_ptr<KRVVectorMapView> KRVVectorMapView::self() {
  return std::static_pointer_cast<KRVVectorMapView>(shared_from_this());
}

// The layer made here is the one initMapView casts to KRVVectorMapLayer.
std::shared_ptr<platform::Layer> KRVVectorMapView::makeLayer() const {
  return KRVVectorMapLayer::create();
}

void KRVVectorMapView::initMapView(std::shared_ptr<void> networkMonitor, uint64_t flags) {
  myLocationEnabled_ = true;
  // Bit 0 of flags says whether my location is available at start; it is enabled regardless, and
  // the provider is on only while both hold.
  myLocationAvailable_ = (flags & 1) != 0;
  userLocationUnknownOrStale_ = false;

  auto target = viewRenderTarget();
  target->SetClearColor({kBackgroundRed, kBackgroundGreen, kBackgroundBlue, 1.0f});
  target->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
  target->set_depth_test_enabled(false);

  // Both cameras start from this one position.
  const CameraPosition start({0, 0}, 14.0f, 0, 0, 0);
  const auto& passes = krvcore::renderer::KRVVectorMap::AllPasses();
  // The behaviour camera covers every map pass and is the one the layer drives and each renderer
  // is given; the view camera is used to map the location dot to the screen and is what
  // viewCameraCopy copies.
  behaviorCamera_ = MakeReffed<Camera>(
      target, start, std::vector<krvcore::renderer::PassID>(passes.begin(), passes.end()),
      offscreen());
  viewCamera_ = MakeReffed<Camera>(target, start);
  accessibility_ = KRVVectorMapViewAccessibility::create(self());
  // Built-in providers keep the order labels, tiles, my location, points, whatever order they are
  // added in.
  setLabelsEntityProvider(std::make_shared<KRVLabelsEntityProvider>(nullptr, nullptr, nullptr,
                                                                    displayLink()->thread()));
  labelingUpdateListener_ = MakeReffed<KRVLabelingUpdateListener>(self());
  pointsEntityProvider_ = std::make_shared<KRVPointsEntityProvider>();
  addBuiltInEntityProvider(pointsEntityProvider_);
  makeDimmingEntityProvider();

  // Observers capture a weak pointer, so the notification centre never keeps the view alive; their
  // tokens go in observers_ for the destructor to remove.
  auto center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<KRVVectorMapView> weak = self();
  observers_.push_back(
      center->addObserver(std::string(platform::kApplicationDidReceiveMemoryWarningNotification),
                          nullptr, nullptr, [weak](const platform::Notification&) {
                            if (auto view = weak.lock()) view->didReceiveMemoryWarning();
                          }));

  // The layer came from makeLayer, so the cast holds; it gets this view and the behaviour camera
  // it will post positions to.
  mapLayer_ = std::static_pointer_cast<KRVVectorMapLayer>(layer());
  mapLayer_->setView(self());
  mapLayer_->setCamera(behaviorCamera_);
  weakAnimationDelegate_ = std::make_shared<KRVWeakAnimationDelegate>(weak);

  // The network monitor's notifications name the monitor; only ours are heard.
  if (networkMonitor) {
    // Passing the monitor as the sender filter means another monitor's loss or recovery is not
    // heard.
    const void* monitor = networkMonitor.get();
    observers_.push_back(center->addObserver(std::string(kKRVNetworkMonitorNetworkLost), monitor,
                                             nullptr, [weak](const platform::Notification&) {
                                               if (auto view = weak.lock()) view->networkWasLost();
                                             }));
    observers_.push_back(center->addObserver(std::string(kKRVNetworkMonitorNetworkFound), monitor,
                                             nullptr, [weak](const platform::Notification&) {
                                               if (auto view = weak.lock()) view->networkWasFound();
                                             }));
  }
  // Sets the dot mode now if a location provider is present; with none it does nothing.
  updateMyLocationMode();
}

KRVVectorMapView::~KRVVectorMapView() {
  auto center = platform::NotificationCenter::defaultCenter();
  // Observers go first, so no notification reaches a view being torn down.
  for (auto token : observers_) center->removeObserver(token);
  releaseIndoor();
  while (!entityProviders_.empty()) removeEntityProvider(entityProviders_.back());
  // Removing providers from the back one at a time gives each its willDestroyRenderer, when a
  // renderer exists, and its release callback; the layer then lets go of the behaviour camera.
  if (mapLayer_) mapLayer_->setCamera(nullptr);
}

// The six layer keys that together make up the camera position, in one static array.
const std::array<const char*, 6>& KRVVectorMapView::CameraPropertyKeys() {
  static constexpr std::array<const char*, 6> kKeys = {
      kKRVLayerCameraLatitudeKey,  kKRVLayerCameraLongitudeKey,    kKRVLayerCameraBearingKey,
      kKRVLayerCameraZoomLevelKey, kKRVLayerCameraViewingAngleKey, kKRVLayerCameraLookAheadKey};
  return kKeys;
}

// This delegate was built from a weak pointer, so a running camera animation does not keep the
// view alive.
std::shared_ptr<platform::AnimationDelegate> KRVVectorMapView::cameraAnimationDelegate() {
  return weakAnimationDelegate_;
}

// --- Providers and behaviours.

void KRVVectorMapView::addEntityProvider(const std::shared_ptr<KRVEntityProvider>& provider) {
  // Other providers go at the end, after any built-ins present now.
  insertEntityProvider(provider, entityProviders_.end());
}

// Built-ins rank by their place in order, and any other provider, or null, ranks 4. The new one
// goes before the first built-in in the list with a higher rank, else at the end. Example: with
// [labels, custom, points], adding tiles (rank 1) passes labels (0) and custom (4, skipped), stops
// at points (3) and gives [labels, custom, tiles, points]. The matching member must already hold
// the provider, or it ranks 4 and lands at the end.
void KRVVectorMapView::addBuiltInEntityProvider(const std::shared_ptr<KRVEntityProvider>& provider) {
  const std::array<const KRVEntityProvider*, 4> order = {
      labelsEntityProvider_.get(), tilesEntityProvider_.get(), myLocationEntityProvider_.get(),
      pointsEntityProvider_.get()};
  auto rank = [&](const KRVEntityProvider* p) {
    return p == nullptr ? order.size()
                        : static_cast<size_t>(std::find(order.begin(), order.end(), p) -
                                              order.begin());
  };
  const auto providerRank = rank(provider.get());
  insertEntityProvider(provider, std::find_if(entityProviders_.begin(), entityProviders_.end(),
                                              [&](const auto& p) {
                                                const auto r = rank(p.get());
                                                return r < order.size() && r > providerRank;
                                              }));
}

void KRVVectorMapView::insertEntityProvider(
    const std::shared_ptr<KRVEntityProvider>& provider,
    std::vector<std::shared_ptr<KRVEntityProvider>>::iterator position) {
  // A null provider is dropped here, which is how a setter given null only removes the old one.
  if (!provider) return;
  entityProviders_.insert(position, provider);
  provider->wasBoundToEntityUIHandler(*this);
  auto* renderer = entityRenderer();
  // Without both a renderer and its provider resources, the provider hears of the renderer later,
  // in didCreatePyrelleRenderer.
  if (renderer != nullptr && entityProviderResources_) {
    provider->didCreateRenderer(*renderer, *entityProviderResources_, behaviorCamera_);
  }
}

void KRVVectorMapView::removeEntityProvider(const std::shared_ptr<KRVEntityProvider>& provider) {
  auto it = std::find(entityProviders_.begin(), entityProviders_.end(), provider);
  // An unknown provider is ignored.
  if (it == entityProviders_.end()) return;
  auto kept = *it;  // the provider may hold the last reference to itself elsewhere only here
  entityProviders_.erase(it);
  // The provider is already out of the list when it hears the renderer is going, and hears of its
  // release last.
  if (auto* renderer = entityRenderer()) kept->willDestroyRenderer(*renderer);
  kept->wasReleasedFromEntityUIHandler(*this);
}

void KRVVectorMapView::addBehavior(const reffed_ptr<krvcore::renderer::Behavior>& behavior) {
  if (!behavior) return;
  // Kept by address so each later renderer is given the behaviour again in
  // didCreatePyrelleRenderer; a renderer that exists now gets it at once.
  behaviors_.emplace(behavior.get(), behavior);
  if (auto* renderer = entityRenderer()) renderer->AddBehavior(behavior);
}

void KRVVectorMapView::removeBehavior(const reffed_ptr<krvcore::renderer::Behavior>& behavior) {
  if (!behavior) return;
  // Dropped from the kept set and, when a renderer exists, from it too.
  behaviors_.erase(behavior.get());
  if (auto* renderer = entityRenderer()) renderer->RemoveBehavior(behavior);
}

void KRVVectorMapView::setTilesEntityProvider(std::shared_ptr<KRVVectorMapTilesProvider> provider) {
  // The old provider goes before the member changes, since addBuiltInEntityProvider ranks by the
  // member; analytics reach the new provider before it is bound.
  if (tilesEntityProvider_) removeEntityProvider(tilesEntityProvider_);
  tilesEntityProvider_ = std::move(provider);
  if (tilesEntityProvider_ && analytics_) tilesEntityProvider_->setAnalytics(analytics_);
  addBuiltInEntityProvider(tilesEntityProvider_);
}

void KRVVectorMapView::setLabelsEntityProvider(
    std::shared_ptr<KRVVectorMapLabelsProvider> provider) {
  if (labelsEntityProvider_) removeEntityProvider(labelsEntityProvider_);
  labelsEntityProvider_ = std::move(provider);
  addBuiltInEntityProvider(labelsEntityProvider_);
}

void KRVVectorMapView::setMyLocationEntityProvider(
    std::shared_ptr<KRVVectorMapMyLocationProvider> provider) {
  if (myLocationEntityProvider_) removeEntityProvider(myLocationEntityProvider_);
  myLocationEntityProvider_ = std::move(provider);
  if (!myLocationEntityProvider_) return;
  // The dot is on only while my location is both enabled and available; the tap setting is copied
  // before binding and the dot mode set after.
  myLocationEntityProvider_->setEnabled(myLocationEnabled_ && myLocationAvailable_);
  myLocationEntityProvider_->setTapEnabled(myLocationTapEnabled_);
  addBuiltInEntityProvider(myLocationEntityProvider_);
  updateMyLocationMode();
}

// --- Renderer life.

std::vector<krvcore::renderer::RenderBin*> KRVVectorMapView::pyrelleRenderBins() {
  // A new set on every call; the renderer that takes them owns them.
  return KRVVectorMapRenderBins();
}

void KRVVectorMapView::didCreatePyrelleRenderer(KRVPyrelleRenderer& pyrelle) {
  KRVGestureHandlerView::didCreatePyrelleRenderer(pyrelle);
  // The cache may come late from the delegate, which is asked only while none is set; from the
  // check below on, a missing cache is fatal.
  if (!sharedResourceCache_) {
    if (auto delegate = delegate_.lock()) {
      sharedResourceCache_ = delegate->vectorMapViewDeferredSharedCache(*this);
    }
  }
  // The public map view always supplies the cache; a view without one cannot draw at all.
  KRV_FATAL_CHECK_TEXT(sharedResourceCache_ != nullptr, "_sharedResourceCache != nil",
                       "Shared resource cache not populated.");
  krvcore::renderer::EntityRenderer* renderer = pyrelle.renderer();
  // Without an entity renderer nothing else is set up.
  if (renderer == nullptr) return;
  const std::shared_ptr<platform::RunLoop>& renderingThread = displayLink()->thread();
  // The map's resources are made with the first renderer and kept for later ones;
  // didDestroyRenderer leaves them in place.
  if (!resources_) {
    resources_ = sharedResourceCache_->makeVectorMapResources(context(), renderingThread);
  }
  renderer->AddCamera(behaviorCamera_);
  // Each renderer starts with the behaviour camera at the view's current camera position.
  behaviorCamera_->SetCameraPosition(cameraPosition());

  // The atlases context and provider resources belong to this renderer: built here and dropped in
  // didDestroyRenderer.
  textureAtlasesContext_ =
      MakeReffed<krvcore::vector::TextureAtlasesContext>(renderingThread, uiScale());
  textureAtlasesContext_->AddBehaviors(renderer);
  entityProviderResources_ = std::make_shared<KRVVectorMapViewEntityProviderResources>(
      resources_, sharedResourceCache_->resources(), textureAtlasesContext_);
  // Sprite sheets for the current screen scale go into the icon cache in registration order.
  for (const auto& atlas : sharedResourceCache_->spritesForScale(uiScale())) {
    textureAtlasesContext_->icon_texture_cache()->AddIconsFromAtlas(atlas);
  }
  if (billingPointRecorder_) {
    billingPointRecorderBehavior_ =
        billingPointRecorder_->makeBillingPointRecorderBehavior(behaviorCamera_);
    if (billingPointRecorderBehavior_) renderer->AddBehavior(billingPointRecorderBehavior_);
  }
  // The next complete tile update with no camera animation running tells the delegate the map
  // settled, once per renderer.
  shouldCallMapSettled_ = true;
  // Copied first: a provider may add or remove providers while it hears of the renderer.
  const auto providers = entityProviders_;
  for (const auto& provider : providers) {
    provider->didCreateRenderer(*renderer, *entityProviderResources_, behaviorCamera_);
  }
  // Behaviours added while there was no renderer reach this one now.
  for (const auto& [address, behavior] : behaviors_) renderer->AddBehavior(behavior);
  if (labelsEntityProvider_) labelsEntityProvider_->addLabelingBehaviorListener(labelingUpdateListener_);
  resetGestureState();
  // The size is handled once now and afterwards through the listener; any old listener is removed
  // first, so only one stays registered.
  viewRenderTargetChangedSize();
  if (sizeListener_) viewRenderTarget()->RemoveSizeChangeListener(sizeListener_.get());
  sizeListener_ = std::make_unique<SizeListener>(self());
  viewRenderTarget()->AddSizeChangeListener(sizeListener_.get());
  // The screenshot overlay exists only for an on-screen view.
  if (!offscreen()) screenshotOverlay_ = std::make_unique<KRVScreenshotOverlay>(self());
  // The delegate hears last, once everything above is in place.
  if (auto delegate = delegate_.lock()) delegate->vectorMapViewDidCreateRenderer(*this, pyrelle);
}

void KRVVectorMapView::willDestroyPyrelleRenderer(KRVPyrelleRenderer& pyrelle) {
  KRVGestureHandlerView::willDestroyPyrelleRenderer(pyrelle);
  // The indoor tile observer pauses while the renderer is away; lastUpdateHadAllTiles resumes it
  // once tiles are back.
  if (indoor_) indoor_->setTileObserverPaused(true);
  mapLayer_->removeAllAnimations();
  if (labelsEntityProvider_) {
    labelsEntityProvider_->removeLabelingBehaviorListener(labelingUpdateListener_);
  }
  krvcore::renderer::EntityRenderer* renderer = pyrelle.renderer();
  if (renderer != nullptr) {
    // Teardown mirrors setup: behaviours come off first, then each provider hears of the end over
    // a copy of the list.
    for (const auto& [address, behavior] : behaviors_) renderer->RemoveBehavior(behavior);
    const auto providers = entityProviders_;
    for (const auto& provider : providers) provider->willDestroyRenderer(*renderer);
  }
  // The renderer, which goes next, drops its own reference.
  billingPointRecorderBehavior_ = nullptr;
  if (textureAtlasesContext_) textureAtlasesContext_->RemoveBehaviors();
  if (sizeListener_) {
    // The listener is unregistered before it is freed, so the target keeps no pointer to it.
    viewRenderTarget()->RemoveSizeChangeListener(sizeListener_.get());
    sizeListener_.reset();
  }
  screenshotOverlay_.reset();
}

// The map's own resources stay for the next renderer.
void KRVVectorMapView::didDestroyRenderer() {
  KRVGestureHandlerView::didDestroyRenderer();
  // Both are per renderer and rebuilt by the next didCreatePyrelleRenderer; resources_ stays.
  textureAtlasesContext_ = nullptr;
  entityProviderResources_.reset();
}

// --- Settings.

bool KRVVectorMapView::isNightMode() const {
  // These settings live in the tiles provider: without one, getters give false or 0 and setters do
  // nothing.
  return tilesEntityProvider_ && tilesEntityProvider_->isNightMode();
}

void KRVVectorMapView::setNightMode(bool night) {
  if (tilesEntityProvider_) tilesEntityProvider_->setNightMode(night);
  updateMyLocationMode();
}

bool KRVVectorMapView::isBuildingsEnabled() const {
  return tilesEntityProvider_ && tilesEntityProvider_->isBuildingsEnabled();
}

void KRVVectorMapView::setBuildingsEnabled(bool enabled) {
  if (tilesEntityProvider_) tilesEntityProvider_->setBuildingsEnabled(enabled);
}

bool KRVVectorMapView::shouldMakePOIsTappable() const {
  return tilesEntityProvider_ && tilesEntityProvider_->shouldMakePOIsTappable();
}

void KRVVectorMapView::setMakePOIsTappable(bool tappable) {
  if (tilesEntityProvider_) tilesEntityProvider_->setMakePOIsTappable(tappable);
}

int KRVVectorMapView::mapImageMode() const {
  return tilesEntityProvider_ ? tilesEntityProvider_->mapImageMode() : 0;
}

void KRVVectorMapView::setMapImageMode(int imageMode, int vectorMode) {
  if (tilesEntityProvider_) tilesEntityProvider_->setMapImageMode(imageMode, vectorMode);
  // The zoom ceiling is the mode's own limit capped at 21, so a mode limit of 25 still gives 21; a
  // camera above it drops to it at once, with no animation.
  const float highest =
      std::min(21.0f, static_cast<float>(krvcore::map::MaxZoomLevelForMapImageMode(imageMode)));
  if (cameraZoomLevel() > highest) {
    platform::TransactionScope transaction;
    platform::Transaction::setDisableActions(true);
    setCameraZoomLevel(highest);
  }
}

bool KRVVectorMapView::isLabelingEnabled() const {
  return labelsEntityProvider_ && labelsEntityProvider_->isLabelingEnabled();
}

void KRVVectorMapView::setLabelingEnabled(bool enabled) {
  if (labelsEntityProvider_) labelsEntityProvider_->setLabelingEnabled(enabled);
}

void KRVVectorMapView::setCameraFollowsUser(bool follows) {
  // An unchanged value returns early, so providers hear only real changes; the same holds for
  // navigating and staleness below.
  if (follows == cameraFollowsUser_) return;
  cameraFollowsUser_ = follows;
  updateMyLocationMode();
  if (labelsEntityProvider_) labelsEntityProvider_->setCameraFollowingUser(follows);
}

void KRVVectorMapView::setNavigating(bool navigating) {
  if (navigating == navigating_) return;
  navigating_ = navigating;
  updateMyLocationMode();
  if (tilesEntityProvider_) tilesEntityProvider_->setNavigating(navigating);
  if (labelsEntityProvider_) labelsEntityProvider_->setNavigating(navigating);
}

void KRVVectorMapView::setUserLocationUnknownOrStale(bool stale) {
  if (stale == userLocationUnknownOrStale_) return;
  userLocationUnknownOrStale_ = stale;
  updateMyLocationMode();
}

int KRVVectorMapView::locationDotMode() const {
  return myLocationEntityProvider_ ? myLocationEntityProvider_->locationDotMode() : 0;
}

void KRVVectorMapView::updateMyLocationMode() {
  if (!myLocationEntityProvider_) return;
  int mode;
  // Navigation wins: it picks day or night; only otherwise does a stale location give the stale
  // dot, and only then does following decide. Example: navigating at night with a stale location
  // gives kDotModeNight.
  if (navigating_) {
    mode = isNightMode() ? kDotModeNight : kDotModeDay;
  } else if (userLocationUnknownOrStale_) {
    mode = kDotModeStale;
  } else {
    mode = cameraFollowsUser_ ? kDotModeFollowing : kDotModeNotFollowing;
  }
  myLocationEntityProvider_->setLocationDotMode(mode);
}

void KRVVectorMapView::networkWasLost() {
  if (tilesEntityProvider_) tilesEntityProvider_->networkWasLost();
}

void KRVVectorMapView::networkWasFound() {
  if (tilesEntityProvider_) tilesEntityProvider_->networkWasFound();
}

// --- My location.

void KRVVectorMapView::updateMyLocationProviderEnabled() {
  if (myLocationEntityProvider_) {
    myLocationEntityProvider_->setEnabled(myLocationEnabled_ && myLocationAvailable_);
  }
  updateEntityProvidersWithMyLocation();
}

void KRVVectorMapView::setMyLocationEnabled(bool enabled) {
  myLocationEnabled_ = enabled;
  updateMyLocationProviderEnabled();
}

void KRVVectorMapView::setMyLocationAvailable(bool available) {
  myLocationAvailable_ = available;
  updateMyLocationProviderEnabled();
}

void KRVVectorMapView::setMyLocationTapEnabled(bool enabled) {
  myLocationTapEnabled_ = enabled;
  if (myLocationEntityProvider_) myLocationEntityProvider_->setTapEnabled(enabled);
  updateEntityProvidersWithMyLocation();
}

void KRVVectorMapView::updateEntityProvidersWithMyLocation() {
  // Every provider hears one of two things: the dot's location while the my-location provider is
  // on, or that it stopped; with no location provider every one hears the stop.
  const bool rendering = myLocationEntityProvider_ && myLocationEntityProvider_->isEnabled();
  const krvcore::model::Point2D location =
      myLocationEntityProvider_ ? myLocationEntityProvider_->location() : krvcore::model::Point2D{};
  // Copied so a provider may change the list while it is told.
  const auto providers = entityProviders_;
  for (const auto& provider : providers) {
    if (rendering) {
      provider->myLocationDidRenderAtLocation(location);
    } else {
      provider->myLocationDidStopRendering();
    }
  }
}

void KRVVectorMapView::setUserBearing(double bearing) {
  userBearing_ = bearing;
  // kKRVAngleInvalid is stored but not sent to the layer, which keeps its last user bearing.
  if (bearing != kKRVAngleInvalid) setLayerValue(kKRVLayerUserBearingKey, bearing);
}

void KRVVectorMapView::setUserPosition(const krvcore::model::Point2D& position, double bearing,
                                       double accuracy) {
  if (myLocationEntityProvider_) {
    // The bearing passed in reaches the provider only while the stored user bearing is valid;
    // otherwise the dot gets kKRVAngleInvalid.
    myLocationEntityProvider_->setLocation(
        position, userBearing_ != kKRVAngleInvalid ? bearing : kKRVAngleInvalid, accuracy);
  }
  updateEntityProvidersWithMyLocation();
}

void KRVVectorMapView::myLocationEntityProviderWasTapped() {
  if (!myLocationEntityProvider_) return;
  auto delegate = delegate_.lock();
  if (!delegate) return;
  const krvcore::model::Point2D dot = myLocationEntityProvider_->location();
  // The tap goes to the delegate as a view-camera screen point plus the dot's coordinate; without
  // a provider or delegate nothing is sent.
  delegate->vectorMapViewDidTapMyLocation(*this, viewCamera_->GetScreenCoordinatesPt(dot),
                                          dot.coordinate());
}

// --- Status.

bool KRVVectorMapView::isMapStable() const {
  // Stable means a renderer, a last tile update with every tile, no running camera animation and,
  // only when labelling is on, stable labels with none delayed.
  if (renderer() == nullptr) return false;
  if (!tilesEntityProvider_ || !tilesEntityProvider_->lastTileUpdateHadAllTiles()) return false;
  if (activeCameraAnimationCount_ > 0) return false;
  if (!isLabelingEnabled()) return true;
  return labelsEntityProvider_->visibleLabelsAreStable() &&
         !labelsEntityProvider_->hasDelayedRendering();
}

void KRVVectorMapView::lastUpdateHadAllTiles() {
  auto delegate = delegate_.lock();
  // Settled is reported once per renderer and only with no camera animation running; otherwise the
  // flag stays set and a later complete update reports it.
  if (shouldCallMapSettled_ && activeCameraAnimationCount_ == 0) {
    shouldCallMapSettled_ = false;
    if (delegate) delegate->vectorMapViewMapSettled(*this);
  }
  // The indoor observer paused while the renderer was away resumes once the tiles are back.
  if (indoor_ && indoor_->tileObserverPaused()) indoor_->setTileObserverPaused(false);
  // Paired with lastUpdateHadPendingTiles, so each start and each finish of loading is reported
  // once.
  if (isLoadingTiles_) {
    isLoadingTiles_ = false;
    if (delegate) delegate->vectorMapViewDidFinishLoadingTiles(*this);
  }
}

void KRVVectorMapView::lastUpdateHadPendingTiles() {
  // Already loading, so no second start is reported.
  if (isLoadingTiles_) return;
  isLoadingTiles_ = true;
  if (auto delegate = delegate_.lock()) delegate->vectorMapViewDidStartLoadingTiles(*this);
}

void KRVVectorMapView::didUpdateVisibleCopyrights(const std::vector<std::string>& copyrights,
                                                  const std::vector<std::string>& imagery,
                                                  int year) {
  if (auto delegate = delegate_.lock()) {
    delegate->vectorMapViewDidUpdateVisibleCopyrights(*this, copyrights, imagery, year);
  }
}

// --- Performance modes.

void KRVVectorMapView::enablePerformanceMode(uint64_t mode) {
  // Each mode is counted: the first enable turns it on, and only the matching last disable turns
  // it off. Example: enabling labels twice then disabling once leaves the counter at 1 and the
  // mode on. Roads sets the two low bits, 3, of the tiles provider's GL performance mode and keeps
  // its other bits.
  if ((mode & kKRVPerformanceModeLabels) != 0 && labelsPerformanceCounter_++ == 0) {
    if (labelsEntityProvider_) labelsEntityProvider_->setPerformanceLabelingMode(true);
  }
  if ((mode & kKRVPerformanceModeRoads) != 0 && roadsPerformanceCounter_++ == 0) {
    if (tilesEntityProvider_) {
      tilesEntityProvider_->setGLVectorTilePerformanceMode(
          tilesEntityProvider_->glVectorTilePerformanceMode() | 3u, entityRenderer());
    }
  }
  if ((mode & kKRVPerformanceModeFetchOnlyRequiredBaseTiles) != 0 &&
      fetchOnlyRequiredBaseTilesPerformanceCounter_++ == 0) {
    if (tilesEntityProvider_) tilesEntityProvider_->setFetchOnlyRequiredBaseTiles(true);
  }
}

// A mode that is not on stays off: its counter never goes below 0, so an unmatched disable
// cannot keep the mode from coming on again.
void KRVVectorMapView::disablePerformanceMode(uint64_t mode) {
  auto leave = [](uint32_t& counter) {
    if (counter == 0) return false;
    return --counter == 0;
  };
  if ((mode & kKRVPerformanceModeLabels) != 0 && leave(labelsPerformanceCounter_)) {
    if (labelsEntityProvider_) labelsEntityProvider_->setPerformanceLabelingMode(false);
  }
  if ((mode & kKRVPerformanceModeRoads) != 0 && leave(roadsPerformanceCounter_)) {
    if (tilesEntityProvider_) {
      // Clears just the two low bits that the enable set.
      tilesEntityProvider_->setGLVectorTilePerformanceMode(
          tilesEntityProvider_->glVectorTilePerformanceMode() & ~3u, entityRenderer());
    }
  }
  if ((mode & kKRVPerformanceModeFetchOnlyRequiredBaseTiles) != 0 &&
      leave(fetchOnlyRequiredBaseTilesPerformanceCounter_)) {
    if (tilesEntityProvider_) tilesEntityProvider_->setFetchOnlyRequiredBaseTiles(false);
  }
}

bool KRVVectorMapView::isPerformanceModeOn(uint64_t mode) const {
  // Every requested mode must be on; a mode holding none of the three bits counts as on.
  if ((mode & kKRVPerformanceModeLabels) != 0 && labelsPerformanceCounter_ == 0) return false;
  if ((mode & kKRVPerformanceModeRoads) != 0 && roadsPerformanceCounter_ == 0) return false;
  if ((mode & kKRVPerformanceModeFetchOnlyRequiredBaseTiles) != 0 &&
      fetchOnlyRequiredBaseTilesPerformanceCounter_ == 0) {
    return false;
  }
  return true;
}

// --- Rendering switch.

void KRVVectorMapView::postRenderingSwitch(bool enable) {
  krvcore::renderer::EntityRenderer* renderer = entityRenderer();
  // With no renderer nothing is posted.
  if (renderer == nullptr) return;
  // The switch is queued as a behaviour, so it takes effect when the renderer runs its behaviours,
  // not during this call.
  renderer->AddBehavior(MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
      enable ? kKRVEnableRenderingBehaviorID : kKRVDisableRenderingBehaviorID,
      [enable](krvcore::renderer::EntityRenderer* target) {
        target->set_enabled(enable);
        return enable;
      }));
}

void KRVVectorMapView::enableRenderingAndRedraw() { postRenderingSwitch(true); }
void KRVVectorMapView::disableRendering() { postRenderingSwitch(false); }

reffed_ptr<Camera> KRVVectorMapView::viewCameraCopy() const {
  // A new Camera made from the view camera, or null before one exists.
  if (!viewCamera_) return nullptr;
  return MakeReffed<Camera>(*viewCamera_);
}
