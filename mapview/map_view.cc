/*
 * Hosts the inner vector map view and wires it to a service graph. Creation checks the main
 * thread, picks a graph, then builds the inner view with its entity providers, location provider,
 * UI settings and camera. Layout keeps the inner view and the padding view sized, following size
 * animations. On display it turns the padding into a centre offset. Map type and style rebuild the
 * tile service registry only when the type class or paint string changes. Reports from the inner
 * view and the renderer update shared flags that send the rendering-start, rendering-finish and
 * snapshot-ready delegate messages.
 */
#include "mapview/map_view.h"

#include <algorithm>

#include "mapview/billing_point_recorder.h"
#include "mapview/block_animation_delegate.h"
#include "mapview/follow_along.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/map_layer.h"
#include "mapview/style_table_service_source.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/ui_settings.h"
#include "model/feature_id.h"
#include "mapview/ui_settings_padding_view.h"
#include "mapview/vector_map_view_accessibility.h"
#include "platform/animation/animation.h"
#include "platform/foundation/application.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "renderer/gl_state.h"
#include "renderer/pyrelle_renderer.h"
#include "services/low_end_device.h"

namespace {

constexpr char kThreadExceptionName[] = "KRVThreadException";
constexpr char kThreadExceptionReason[] = "The API method must be called from the main thread";

// The longest of the layer's animations of the keys, the first found winning a tie.
std::shared_ptr<platform::Animation> LongestAnimation(const platform::Layer& layer,
                                                      std::initializer_list<const char*> keys) {
  std::shared_ptr<platform::Animation> longest;
  for (const char* key : keys) {
    auto animation = layer.animationForKey(key);
    if (animation && (!longest || animation->duration() > longest->duration())) {
      longest = animation;
    }
  }
  return longest;
}

// The map view registers its class name: the SDK's identity (services/sdk_identity.h) counts the
// maps SDK as present in a process exactly when that name can be looked up.
const platform::ClassRegistration<KRVMapView> kMapViewClass("KRVMapView");

}  // namespace

// Guards the public entry points marked with it; a call from another thread throws before any
// state changes.
void KRVMapView::RequireMainThread() {
  if (!platform::RunLoop::isMainThread()) {
    throw platform::Exception(kThreadExceptionName, kThreadExceptionReason);
  }
}

std::shared_ptr<KRVMapView> KRVMapView::mapWithFrame(const platform::Rect& frame,
                                                     std::shared_ptr<KRVCameraPosition> camera) {
  return create(nullptr, frame, std::move(camera));
}

std::shared_ptr<KRVMapView> KRVMapView::initWithFrame(const platform::Rect& frame) {
  return create(nullptr, frame, nullptr);
}

std::shared_ptr<KRVMapView> KRVMapView::mapWithIndividualBackend(
    std::shared_ptr<KRVMapViewServices> services, const platform::Rect& frame,
    std::shared_ptr<KRVCameraPosition> camera) {
  return create(std::move(services), frame, std::move(camera));
}

// All three factories end here. Without a graph of its own the view takes the process's shared
// one, and with neither it throws rather than building a half-wired view.
std::shared_ptr<KRVMapView> KRVMapView::create(std::shared_ptr<KRVMapViewServices> services,
                                               const platform::Rect& frame,
                                               std::shared_ptr<KRVCameraPosition> camera) {
  RequireMainThread();
  if (!services) services = KRVMapViewServices::sharedServicesSync();
  if (!services) {
    throw platform::Exception(platform::kInternalInconsistencyException,
                              "No service graph for the map view");
  }
  auto view = platform::View::make<KRVMapView>(frame);
  view->sharedInit(std::move(services), std::move(camera));
  return view;
}

std::shared_ptr<platform::Layer> KRVMapView::makeLayer() const { return KRVMapLayer::create(); }

KRVMapLayer& KRVMapView::mapLayer() const { return static_cast<KRVMapLayer&>(*layer()); }

std::shared_ptr<KRVMapView> KRVMapView::self() {
  return std::static_pointer_cast<KRVMapView>(shared_from_this());
}

// The creation order matters: the camera is set once the camera-report provider is in place,
// and the frame rate last, once the inner view is complete.
void KRVMapView::sharedInit(std::shared_ptr<KRVMapViewServices> services,
                            std::shared_ptr<KRVCameraPosition> camera) {
  services_ = std::move(services);
  // Recorded once per map created, before any of the wiring below.
  KRVRecordSDKEvent(kKRVSDKEventMapCreated);
  if (auto indoor = KRVMapViewIndoorMaker::maker()) indoorDisplay_ = indoor->makeDisplay();

  // The inner view starts at this view's bounds and shares the graph's display link and network
  // monitor.
  mapView_ = KRVVectorMapView::create(bounds(), services_->displayLink(), nullptr,
                                      services_->networkMonitor(), 0);
  mapView_->setDelegate(std::static_pointer_cast<KRVVectorMapViewDelegate>(self()));
  // An idle map (ready, its tiles and labels settled, no camera animation) lets the display
  // link sleep; whatever needs a frame again wakes it.
  std::weak_ptr<KRVMapView> weakSelf = self();
  mapView_->setIdleCheck([weakSelf] {
    auto map = weakSelf.lock();
    // A released view answers not idle; otherwise the snapshot must be ready and the inner view
    // stable.
    return map && map->isSnapshotReady_ && map->mapView_->isMapStable();
  });
  // The tiles come from the graph's tile services through the process's request coordinator;
  // the registry follows the map type and style (updateMapStyleProvider).
  // The labeller reads the graph's style tables, client parameters and server resources; it
  // joins before the tiles provider, which reads its state when a renderer is made.
  auto styleTableService = services_->styleTableService();
  // The labeller is made only when at least one of its three inputs exists in the graph.
  if (styleTableService || services_->clientParameters() || services_->resourceManager()) {
    mapView_->setLabelsEntityProvider(std::make_shared<KRVLabelsEntityProvider>(
        styleTableService, services_->clientParameters(), services_->resourceManager(),
        services_->displayLink()->thread()));
  }
  // Without both a registry and a coordinator there is no tiles provider, and
  // updateMapStyleProvider then has nothing to hand the registry to.
  if (services_->tileServiceRegistry() && services_->tileRequestCoordinator()) {
    std::shared_ptr<KRVStyleTableServiceSource> styles;
    // The style source stays null when the graph has no style table service, and both the maker
    // and the tiles provider get that null.
    if (auto service = services_->styleTableService()) {
      styles = std::make_shared<KRVStyleTableServiceSource>(std::move(service));
    }
    tileProviderMaker_ = std::make_shared<KRVTileProviderMaker>(styles);
    tilesEntityProvider_ = KRVTilesEntityProvider::create(
        mapView_, nullptr, services_->tileRequestCoordinator(), 0, tileProviderMaker_,
        services_->zoomTableSource(), styles);
    mapView_->setTilesEntityProvider(tilesEntityProvider_);
  }
  if (auto connection = services_->connection()) {
    mapView_->setBillingPointRecorder(std::make_shared<KRVBillingPointRecorder>(connection));
  }
  // The inner view draws the dot through this provider; its taps come back here.
  myLocationEntityProvider_ = KRVMyLocationEntityProvider::create();
  myLocationEntityProvider_->setDelegate(
      std::static_pointer_cast<KRVMyLocationEntityProviderDelegate>(self()));
  mapView_->setMyLocationEntityProvider(myLocationEntityProvider_);

  setAccessibilityElementsHidden(true);
  mapView_->setIndoorEnabled(true);
  mapView_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                                platform::kViewAutoresizingFlexibleHeight);
  installDragRecognizer();

  addSubview(mapView_);
  // The map layer wraps the inner view's layer; mapLayer's cast relies on makeLayer having made a
  // KRVMapLayer.
  mapLayer().setWrapped(mapView_->layer());
  layer()->setNeedsDisplayOnBoundsChange(true);
  mapView_->setContentMode(platform::ViewContentMode::kCenter);
  // Only the outer layer redraws on a size change, which sends displayLayer to recompute the
  // centre offset. The inner layer keeps its content centred instead.
  mapView_->layer()->setNeedsDisplayOnBoundsChange(false);
  setClipsToBounds(true);
  // The outer view takes the inner view's background so any uncovered area matches the map.
  setBackgroundColor(mapView_->backgroundColor());

  // Setting the type here also installs the first tile service registry, which needs services_ and
  // the tiles provider already in place.
  setMapType(kKRVTypeNormal);
  // The camera state starts idle so the snapshot condition can be met once loading settles.
  cameraState_ = kKRVCameraStateIdle;

  locationProvider_ = KRVMyLocationProvider::create();
  locationProvider_->setDelegate(std::static_pointer_cast<KRVMyLocationProviderDelegate>(self()));

  // The settings need the finished inner view and the graph's control resources. Their padding
  // view is stretched over the whole view until refreshControlFrames insets it.
  settings_ = KRVUISettings::initWithMapView(self(), mapView_, services_->controlResources());
  const auto& paddingView = settings_->paddingView();
  paddingView->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                                   platform::kViewAutoresizingFlexibleHeight);
  paddingView->setFrame(bounds());
  addSubview(paddingView);

  // The SDK's own entity provider reaches back through this view as its bridge and is removed
  // again in the destructor.
  entityProvider_ = std::make_shared<KRVSDKEntityProvider>(
      std::static_pointer_cast<KRVSDKEntityProviderBridge>(self()));
  mapView_->addEntityProvider(entityProvider_);

  // Without a camera from the caller, the map opens at the default latitude, longitude and zoom.
  setCamera(camera ? camera
                   : KRVCameraPosition::cameraWithLatitude(kKRVMapViewDefaultLatitude,
                                                          kKRVMapViewDefaultLongitude,
                                                          kKRVMapViewDefaultZoom));
  // No bearing until a heading arrives; locationProviderDidUpdateLocation tests for
  // kKRVAngleInvalid to place the first heading without animation.
  mapView_->setUserBearing(kKRVAngleInvalid);
  // Passing false keeps construction from recording a frame-rate event.
  setPreferredFrameRate(kKRVFrameRateMaximum, false);
}

KRVMapView::~KRVMapView() {
  // A view whose inner view was never made has nothing to tear down.
  if (!mapView_) return;
  if (entityProvider_) mapView_->removeEntityProvider(entityProvider_);
  // The overlay handler is told while the inner view still exists.
  if (overlayHandler_) overlayHandler_->mapViewWillDeallocate(*this);
  mapView_->resetGestureState();
  // GL objects freed with the map are recovered once the frame that dropped them is over.
  platform::DispatchQueue::main()->async([] {
    if (!platform::Application::shared()->isInBackground()) {
      krvcore::renderer::GLState::RecoverResources();
    }
  });
  mapView_->layer()->removeAllAnimations();
}

// --- Delegate.

void KRVMapView::installForward(std::shared_ptr<KRVMapViewDelegateForward> forward) {
  forward_ = std::move(forward);
  // Clearing the forward also turns off tappable points of interest.
  if (!forward_) {
    mapView_->setMakePOIsTappable(false);
    return;
  }
  // Events are recorded only for the info-window callbacks that the delegate implements.
  if (forward_->respondsToSelector(KRVMapViewDelegate::kDidTapInfoWindowOfMarker)) {
    KRVRecordSDKEvent(kKRVSDKEventMapSetOnBubbleClickListener);
  }
  if (forward_->respondsToSelector(KRVMapViewDelegate::kDidLongPressInfoWindowOfMarker)) {
    KRVRecordSDKEvent(kKRVSDKEventMapSetOnBubbleLongClickListener);
  }
  if (forward_->respondsToSelector(KRVMapViewDelegate::kDidCloseInfoWindowOfMarker)) {
    KRVRecordSDKEvent(kKRVSDKEventMapSetOnBubbleCloseListener);
  }
  // Points of interest are tappable items only for a delegate that wants their taps.
  mapView_->setMakePOIsTappable(
      forward_->respondsToSelector(KRVMapViewDelegate::kDidTapPOIWithPlaceID) ||
      forward_->respondsToSelector(KRVMapViewOrvaneDelegate::kDidTapPOIWithID));
}

std::shared_ptr<KRVMapViewDelegate> KRVMapView::delegate() const {
  // Null when no forward is installed.
  return forward_ ? forward_->krv_internalDelegate() : nullptr;
}

// --- Layout.

void KRVMapView::layoutSubviews() {
  const platform::Size newSize = bounds().size;
  // Sizing work runs only when the size changed since the last layout; the padding is reapplied
  // either way.
  if (!(newSize == targetSize_)) {
    // Before an inner view exists its size counts as zero.
    const platform::Size inner = mapView_ ? mapView_->bounds().size : platform::Size{};
    // The largest of the inner, new and previous sizes in each axis. For example, with inner
    // 400x300, previous 400x300 and new 200x300 the result is 400x300, and because the new size is
    // smaller the inner view keeps 400x300 for the animation.
    const platform::Size largest{std::max({inner.width, newSize.width, targetSize_.width}),
                                 std::max({inner.height, newSize.height, targetSize_.height})};
    auto animation = LongestAnimation(*layer(), {"bounds", "bounds.origin", "bounds.size"});
    // The inner view follows only a property animation. It does so while an earlier followed
    // animation is still set, or when the view is shrinking in some axis.
    const bool followsAnimation = std::dynamic_pointer_cast<platform::PropertyAnimation>(animation) &&
                                  (targetSizeAnimation_ || !(newSize == largest));
    if (followsAnimation) {
      // The inner view keeps the larger size until the size animation ends, so no edge of the
      // map shows while the view shrinks.
      mapView_->setBounds({0, 0, largest.width, largest.height});
      targetSizeAnimation_ = animation;
      // The copy has no delegate and an empty key path, so it animates nothing and only carries
      // the followed animation's timing to its completion block.
      auto follower = animation->copy();
      follower->setDelegate(nullptr);
      if (auto property = std::dynamic_pointer_cast<platform::PropertyAnimation>(follower)) {
        property->setKeyPath("");
      }
      std::weak_ptr<KRVMapView> weakSelf = self();
      std::weak_ptr<platform::Animation> followed = animation;
      KRVAnimationSetCompletionBlock(*follower, [weakSelf, followed](bool) {
        auto strongSelf = weakSelf.lock();
        // A later size animation replaces targetSizeAnimation_, so only the newest follower's
        // completion resizes the inner view.
        if (!strongSelf || strongSelf->targetSizeAnimation_ != followed.lock()) return;
        strongSelf->targetSizeAnimation_ = nullptr;
        // The size used is targetSize_ at completion time, so any size change made during the
        // animation is honoured.
        strongSelf->mapView_->setBounds({0, 0, strongSelf->targetSize_.width, strongSelf->targetSize_.height});
      });
      layer()->addAnimation(follower, "");
    } else {
      // Without an animation to follow, the inner view takes the new size at once and any followed
      // animation is dropped.
      mapView_->setBounds({0, 0, newSize.width, newSize.height});
      targetSizeAnimation_ = nullptr;
    }
    targetSize_ = newSize;
  }
  setPadding(padding_);
  platform::View::layoutSubviews();
}

void KRVMapView::setPadding(platform::EdgeInsets padding) {
  padding_ = padding;
  // Recorded on every call, including the call that layoutSubviews makes on each layout.
  KRVRecordSDKEvent(kKRVSDKEventMapSetVisibleRegion);
  refreshControlFrames();
}

void KRVMapView::setUiInsets(platform::EdgeInsets insets) {
  uiInsets_ = insets;
  refreshControlFrames();
}

void KRVMapView::refreshControlFrames() {
  if (!settings_) return;
  const auto& paddingView = settings_->paddingView();
  // The padding view frame is the bounds inset by the padding after KRVUIEdgeInsetsClamp with 0.
  const platform::Rect padded = platform::InsetRect(bounds(), KRVUIEdgeInsetsClamp(padding_, 0));
  if (!(paddingView->frame() == padded)) {
    paddingView->setFrame(padded);
    // The centre offset follows the padding view through its whole animation.
    KRVLayerFollowAlongToAnimation(
        *layer(), LongestAnimation(*paddingView->layer(),
                                   {"bounds", "bounds.origin", "bounds.size", "position"}));
  }
  // The settings view sits inside the padding view, inset further by the UI insets.
  const platform::Rect controls = platform::InsetRect(paddingView->bounds(), uiInsets_);
  const auto& settingsView = settings_->settingsView();
  if (!(settingsView->frame() == controls)) settingsView->setFrame(controls);
  // The redraw request leads displayLayer to recompute the centre offset.
  layer()->setNeedsDisplay();
}

platform::Rect KRVMapView::uiFrame() const {
  // Without settings the UI frame is an empty rectangle.
  if (!settings_) return {0, 0, 0, 0};
  const auto& settingsView = settings_->settingsView();
  // Given in this view's coordinates.
  return settingsView->convertRectToView(settingsView->bounds(), this);
}

bool KRVMapView::displayLayer(platform::Layer& layer) {
  // Handles only this view's own layer, and only once the inner view exists; otherwise it returns
  // false.
  if (&layer != this->layer().get() || !mapView_) return false;
  const platform::Rect p = settings_
                               ? settings_->paddingView()->layer()->presentationLayer()->frame()
                               : platform::Rect{0, 0, 0, 0};
  // Presentation layers are used so that the offset tracks frames that are still animating.
  const platform::Size size = layer.presentationLayer()->frame().size;
  // Half of (left margin - right margin) and of (bottom margin - top margin).
  mapView_->setViewCenterOffset({(p.origin.x - (size.width - p.origin.x - p.size.width)) / 2,
                                 ((size.height - p.origin.y - p.size.height) - p.origin.y) / 2});
  return true;
}

// --- Accessibility.

// The switch is the inner view's own container, the one the screen reader walks and the items
// register with.
bool KRVMapView::accessibilityElementsHidden() const {
  // Before the inner view exists the base view's flag answers.
  if (!mapView_) return platform::View::accessibilityElementsHidden();
  return !mapView_->accessibility()->areAccessibilityElementsEnabled();
}

void KRVMapView::setAccessibilityElementsHidden(bool hidden) {
  platform::View::setAccessibilityElementsHidden(hidden);
  // The base flag and the inner view's container switch are kept in step; the switch is inverted
  // because it means enabled.
  if (mapView_) mapView_->accessibility()->setAccessibilityElementsEnabled(!hidden);
}

// --- Settings.

void KRVMapView::setMapType(uint32_t mapType) {
  RequireMainThread();
  struct Modes {
    int image, vector;
  };
  // Normal, satellite, terrain, hybrid, none.
  static constexpr Modes kModes[] = {{0, 1}, {1, 0}, {2, 1}, {1, 1}, {0, 0}};
  // The table is indexed from kKRVTypeNormal. A type outside the range leaves the image modes as
  // they were, yet is still stored and passed on below. For example, the fourth entry gives image
  // 1 and vector 1.
  if (mapType >= kKRVTypeNormal && mapType <= kKRVTypeNone) {
    const Modes& modes = kModes[mapType - kKRVTypeNormal];
    mapView_->setMapImageMode(modes.image, modes.vector);
  }
  mapType_ = mapType;
  // Traffic and the tile registry both follow the stored type.
  updateTraffic();
  updateMapStyleProvider();
  // The floor picker goes with a map that is not normal.
  if (settings_ && mapType != kKRVTypeNormal) settings_->didUpdateFocusedBuilding(nullptr, nullptr);
  KRVRecordSDKEvent(kKRVSDKEventMapSetMapType);
}

void KRVMapView::setMapStyle(std::shared_ptr<KRVMapStyle> mapStyle) {
  RequireMainThread();
  // A null style clears the styling, and it is recorded as a separate event.
  mapStyle_ = std::move(mapStyle);
  KRVRecordSDKEvent(mapStyle_ ? kKRVSDKEventMapSetStyle : kKRVSDKEventMapSetStyleNull);
  updateMapStyleProvider();
}

void KRVMapView::updateMapStyleProvider() {
  std::optional<std::string> paint;
  // Without a style the paint stays empty, which updateMapStyleProvider tells apart from an empty
  // paint string.
  if (mapStyle_) paint = mapStyle_->brushSVString();
  const bool normal = mapType_ == kKRVTypeNormal;
  // The settings hear of every type, even where the registry stays: two types that are not
  // normal share one registry, yet differ in copyright text and its colour.
  if (settings_) settings_->didUpdateMapType(mapType_, mapStyle_ != nullptr);
  // The registry is rebuilt only when there is none yet, when the type moved between normal and
  // not normal, or when the paint string changed.
  if (currentTileServiceRegistry_ && tileServiceRegistryWasForNormal_ == normal &&
      styleForTileServiceRegistry_ == paint) {
    return;
  }
  std::shared_ptr<KRVTileServiceRegistry> registry = services_->tileServiceRegistry();
  if (normal) {
    // Only the normal type gets styled vector tiles. Without a maker, or for any other type, the
    // graph's plain registry is used.
    if (auto maker = services_->styledVectorTileServicesMaker()) {
      registry = maker->initWithRegistry(registry, paint);
    }
  }
  currentTileServiceRegistry_ = std::move(registry);
  tileServiceRegistryWasForNormal_ = normal;
  styleForTileServiceRegistry_ = std::move(paint);
  // The tiles provider, if any, switches to the new registry.
  if (tilesEntityProvider_) tilesEntityProvider_->setTileServiceRegistry(currentTileServiceRegistry_);
}

void KRVMapView::setIndoorEnabled(bool enabled) {
  RequireMainThread();
  KRVRecordSDKEvent(enabled ? kKRVSDKEventMapEnableIndoor : kKRVSDKEventMapDisableIndoor);
  mapView_->setIndoorEnabled(enabled);
}

void KRVMapView::setBuildingsEnabled(bool enabled) {
  RequireMainThread();
  KRVRecordSDKEvent(enabled ? kKRVSDKEventMapSetBuildingsEnabled
                            : kKRVSDKEventMapSetBuildingsDisabled);
  mapView_->setBuildingsEnabled(enabled);
}

void KRVMapView::setMyLocationEnabled(bool enabled) {
  RequireMainThread();
  // Disabling also withdraws the dot and forgets the last location, so myLocation then answers
  // empty.
  myLocationEnabled_ = enabled;
  locationProvider_->setEnabled(enabled);
  mapView_->setMyLocationEnabled(enabled);
  if (!enabled) {
    mapView_->setMyLocationAvailable(false);
    myLocation_.reset();
  }
  KRVRecordSDKEvent(enabled ? kKRVSDKEventMapSetMyLocationEnabled
                            : kKRVSDKEventMapSetMyLocationDisabled);
}

void KRVMapView::myLocationEntityProviderWasTapped(KRVMyLocationEntityProvider& /*provider*/) {
  mapView_->myLocationEntityProviderWasTapped();
}

std::optional<platform::Location> KRVMapView::myLocation() const {
  // Recorded on every read.
  KRVRecordSDKEvent(kKRVSDKEventMapGetMyLocation);
  return myLocation_;
}

void KRVMapView::locationProviderDidUpdateLocation(KRVMyLocationProvider& provider,
                                                   const platform::Location& location,
                                                   double deviceHeading) {
  // Updates from a disabled provider are ignored.
  if (!provider.isEnabled()) return;
  // A heading of -1 means the update carries none.
  const bool hasHeading = deviceHeading != -1;
  // An update with the same position, accuracy and heading (or no heading) changes nothing.
  if (location.coordinate().latitude == mapView_->userLatitude() &&
      location.coordinate().longitude == mapView_->userLongitude() &&
      location.horizontalAccuracy() == mapView_->userAccuracy() &&
      (!hasHeading || deviceHeading == mapView_->userBearing())) {
    return;
  }
  // What is stored is the provider's last location, not the argument.
  myLocation_ = provider.lastLocation();
  {
    // The scope groups the position updates into one transaction.
    platform::TransactionScope scope;
    const bool firstShown = !mapView_->isMyLocationAvailable();
    // The dot is placed at once rather than sliding in from wherever it last was.
    if (firstShown) platform::Transaction::setDisableActions(true);
    mapView_->setUserLatitude(location.coordinate().latitude);
    mapView_->setUserLongitude(location.coordinate().longitude);
    mapView_->setUserAccuracy(location.horizontalAccuracy());
    if (firstShown) mapView_->setMyLocationAvailable(true);
  }
  if (hasHeading) {
    platform::TransactionScope scope;
    // The first heading after the invalid starting bearing is applied without animation.
    if (mapView_->userBearing() == kKRVAngleInvalid) platform::Transaction::setDisableActions(true);
    mapView_->setUserBearing(deviceHeading);
  }
}

uint64_t KRVMapView::absoluteFrameRate(uint32_t rate) {
  switch (rate) {
    case kKRVFrameRatePowerSave:
      return kKRVAbsoluteFrameRatePowerSave;
    case kKRVFrameRateMaximum:
      return kKRVAbsoluteFrameRateMaximum;
    // Conservative, and any other value, map to the conservative absolute rate.
    default:
      return kKRVAbsoluteFrameRateConservative;
  }
}

void KRVMapView::setPreferredFrameRate(uint32_t rate, bool reportsEvent) {
  // An invalid rate throws before any state changes.
  if (!isValidFrameRate(rate)) {
    throw platform::Exception(platform::kInvalidArgumentException,
                              "Invalid frame rate of " + std::to_string(rate) +
                                  ". Use KRVFrameRate enum.");
  }
  preferredFrameRate_ = rate;
  // Capped by the device, so on a low-end device the maximum setting gives the conservative
  // absolute rate.
  effectiveAbsoluteFrameRate_ = std::min(absoluteFrameRate(rate), maxFrameRate());
  mapView_->setPreferredFrameRate(effectiveAbsoluteFrameRate_);
  if (reportsEvent) KRVRecordSDKEvent(kKRVSDKEventMapSetFramerate);
}

// --- Rendering reports.

void KRVMapView::vectorMapViewDidCreateRenderer(KRVVectorMapView& /*view*/,
                                                KRVPyrelleRenderer& renderer) {
  // The renderer reports its frames to this view, which drives the snapshot checks.
  renderer.setDelegate(std::static_pointer_cast<KRVRendererDelegate>(self()));
}

std::shared_ptr<KRVSharedResourceCache> KRVMapView::vectorMapViewDeferredSharedCache(
    KRVVectorMapView& /*view*/) {
  return services_->resourceCache();
}

void KRVMapView::vectorMapViewDidUpdateVisibleCopyrights(
    KRVVectorMapView& /*view*/, const std::vector<std::string>& copyrights,
    const std::vector<std::string>& imageryCopyrights, int copyrightYear) {
  settings_->didUpdateVisibleCopyrights(copyrights, imageryCopyrights, copyrightYear);
}

void KRVMapView::vectorMapViewDidStartLoadingTiles(KRVVectorMapView& /*view*/) {
  RequireMainThread();
  // Repeated start reports are ignored until loading finishes.
  if (isLoadingTiles_) return;
  isLoadingTiles_ = true;
  markSnapshotNotReady();
  raiseMapViewDidStartRenderingIfAppropriate();
}

void KRVMapView::vectorMapViewDidShowNewLabels(size_t count) {
  RequireMainThread();
  // Showing zero labels does not count as labelling.
  if (isLabeling_ || count == 0) return;
  isLabeling_ = true;
  markSnapshotNotReady();
  raiseMapViewDidStartRenderingIfAppropriate();
}

void KRVMapView::vectorMapViewDidShowNewLabels(
    KRVVectorMapView& /*view*/,
    const std::set<krvcore::base::reffed_ptr<krvcore::vector::GLLabel>>& labels) {
  vectorMapViewDidShowNewLabels(labels.size());
}

void KRVMapView::vectorMapViewLabelingStable(KRVVectorMapView& /*view*/) {
  vectorMapViewLabelingStable();
}

void KRVMapView::setPinnedLabelableIdentifier(const std::string& identifier) {
  auto labels = std::dynamic_pointer_cast<KRVLabelsEntityProvider>(mapView_->labelsEntityProvider());
  // Nothing is pinned without a labels entity provider of this kind.
  if (!labels) return;
  const krvcore::model::FeatureID featureID(identifier.c_str());
  krvcore::base::reffed_ptr<krvcore::vector::LabelableFeatureSelector> selector;
  // An invalid identifier leaves the selector null, and that null is what gets passed on.
  if (featureID.valid()) {
    selector = krvcore::base::MakeReffed<krvcore::vector::LabelableFeatureFeatureIDSelector>(
        featureID, false);
  }
  labels->setPinnedLabelableFeatureSelector(selector);
}

void KRVMapView::vectorMapViewDidFinishLoadingTiles(KRVVectorMapView& /*view*/) {
  RequireMainThread();
  // A finish without a start is ignored.
  if (!isLoadingTiles_) return;
  isLoadingTiles_ = false;
  raiseMapViewDidFinishRenderingIfAppropriate();
}

void KRVMapView::vectorMapViewLabelingStable() {
  RequireMainThread();
  if (!isLabeling_) return;
  isLabeling_ = false;
  raiseMapViewDidFinishRenderingIfAppropriate();
}

void KRVMapView::raiseMapViewDidStartRenderingIfAppropriate() {
  // The start message is sent once per rendering run.
  if (isRenderingTiles_) return;
  isRenderingTiles_ = true;
  markSnapshotNotReady();
  if (forward_) forward_->send(KRVMapViewDelegate::kDidStartTileRendering, *this);
}

void KRVMapView::raiseMapViewDidFinishRenderingIfAppropriate() {
  // The finish message waits until both tile loading and labelling have settled.
  if (isLabeling_ || isLoadingTiles_) return;
  isRenderingTiles_ = false;
  if (forward_) forward_->send(KRVMapViewDelegate::kDidFinishTileRendering, *this);
}

void KRVMapView::markHasPendingOverlayChanges() {
  // Three frames must end before the pending flag clears. A mark sets 3, the next three frame ends
  // count it down to 0, and the fourth clears the flag.
  overlayStableFrameCount_ = 3;
  hasPendingOverlayChanges_ = true;
  markSnapshotNotReady();
}

void KRVMapView::rendererWillBeginFrame(KRVAbstractRenderer& /*renderer*/) {
  // A popping marker changes every frame until its animation ends.
  if (hasAnimatingStickers()) markSnapshotNotReady();
}

void KRVMapView::rendererDidEndFrame(KRVAbstractRenderer& /*renderer*/) {
  // Each frame end either counts down or clears the pending flag, then retries the snapshot
  // message.
  if (overlayStableFrameCount_ >= 1) {
    --overlayStableFrameCount_;
  } else {
    hasPendingOverlayChanges_ = false;
  }
  raiseMapViewSnapshotReadyIfAppropriate();
}

void KRVMapView::raiseMapViewSnapshotReadyIfAppropriate() {
  // Sent at most once until the view is marked not ready again.
  if (isSnapshotReady_) return;
  // The snapshot waits for labelling, tile loading, marker animations, overlay changes, camera
  // motion and the rendering run to all settle.
  if (isLabeling_ || isLoadingTiles_ || hasAnimatingStickers() || hasPendingOverlayChanges_ ||
      cameraState_ != kKRVCameraStateIdle || isRenderingTiles_) {
    return;
  }
  isSnapshotReady_ = true;
  if (forward_) forward_->send(KRVMapViewDelegate::kSnapshotReady, *this);
}

uint64_t KRVMapView::maxFrameRate() {
  // Low-end devices are held to the conservative rate.
  return krvsdk::IsCurrentDeviceLowEnd() ? kKRVAbsoluteFrameRateConservative
                                         : kKRVAbsoluteFrameRateMaximum;
}

void KRVMapView::updateOverlay(const std::shared_ptr<KRVOverlay>& overlay) {
  // The overlay calls are no-ops when no overlay handler is installed.
  if (overlayHandler_) overlayHandler_->updateOverlay(*this, overlay);
}

void KRVMapView::registerProxy(const std::shared_ptr<KRVOverlay>& proxy,
                               const std::shared_ptr<KRVOverlay>& overlay) {
  if (overlayHandler_) overlayHandler_->registerProxy(*this, proxy, overlay);
}

void KRVMapView::didTapMarker(const std::shared_ptr<KRVMarker>& marker) {
  if (overlayHandler_) overlayHandler_->didTapMarker(*this, marker);
}

void KRVMapView::didTapOverlay(const std::shared_ptr<KRVOverlay>& overlay) {
  if (overlayHandler_) overlayHandler_->didTapOverlay(*this, overlay);
}

void KRVMapView::updateTileLayer(const std::shared_ptr<KRVTileLayer>& layer) {
  if (overlayHandler_) overlayHandler_->updateTileLayer(*this, layer);
}

std::shared_ptr<KRVGLImageTileProvider> KRVMapView::imageTileProviderForTileLayer(
    const std::shared_ptr<KRVTileLayer>& layer) {
  // Without a handler there is no image tile provider.
  return overlayHandler_ ? overlayHandler_->imageTileProviderForTileLayer(*this, layer) : nullptr;
}

void KRVMapView::clear() {
  RequireMainThread();
  KRVRecordSDKEvent(kKRVSDKEventMapClear);
  // The event is recorded even when there is no handler to clear.
  if (overlayHandler_) overlayHandler_->clear(*this);
}
