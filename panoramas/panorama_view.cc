#include "panoramas/panorama_view.h"

#include <cmath>
#include <limits>
#include <utility>

#include "fetcher/url_utils.h"
#include "mapview/core_control_resources.h"
#include "overlays/marker.h"
#include "panoramas/kerbline_panorama_request.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/application.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_opener.h"
#include "proto/messages/client_parameters.pb.h"
#include "renderer/block_based_behavior.h"
#include "services/client_parameters.h"
#include "services/core_client_parameters.h"
#include "services/services.h"

using krvcore::kerbline::CameraPosition;

namespace {

// Name of the one-shot blocking behavior that releaseTile adds to ask for a frame.
constexpr char kSettleBehaviorName[] = "KRVPanoramaViewSettle";
// Returned for both angles by orientationForPoint when the GL view cannot unproject a point.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Exact equality with no tolerance, so a coordinate that differs in any bit counts as a different
// move.
bool SameCoordinate(KRVCoordinate a, KRVCoordinate b) {
  return a.latitude == b.latitude && a.longitude == b.longitude;
}

}  // namespace

// Every public entry that calls this throws before it changes any state when it runs off the main
// thread.
void KRVPanoramaView::requireMainThread() {
  if (!platform::RunLoop::isMainThread()) {
    throw platform::Exception("KRVThreadException",
                              "The API method must be called from the main thread");
  }
}

// Setup runs after View::make because it calls self(), and shared_from_this needs the view to be
// owned by a shared pointer already.
std::shared_ptr<KRVPanoramaView> KRVPanoramaView::create(const platform::Rect& frame) {
  requireMainThread();
  auto view = View::make<KRVPanoramaView>(frame);
  view->setUpPanoramaView();
  return view;
}

std::shared_ptr<KRVPanoramaView> KRVPanoramaView::panoramaWithFrame(const platform::Rect& frame,
                                                                    KRVCoordinate coordinate,
                                                                    uint64_t radius) {
  auto view = create(frame);
  std::weak_ptr<KRVPanoramaView> weak = view;
  // The weak capture means a view released before this turn makes no move.
  platform::DispatchQueue::main()->async([weak, coordinate, radius] {
    auto v = weak.lock();
    if (!v) return;
    // A move asked for meanwhile wins.
    if (!KRVCoordinateIsInvalid(v->mostRecentCoordinate_) || v->mostRecentPanoID_) return;
    // setPanorama sets neither mark, so a panorama set directly before this turn is still replaced
    // by the nearby one.
    v->moveNearCoordinate(coordinate, radius);
  });
  return view;
}

// Valid only once the view is owned by a shared pointer; create sees to that before any caller can
// reach this.
std::shared_ptr<KRVPanoramaView> KRVPanoramaView::self() {
  return std::static_pointer_cast<KRVPanoramaView>(shared_from_this());
}

// setUpPanoramaView casts layer() to KRVPanoramaLayer, which relies on this override.
std::shared_ptr<platform::Layer> KRVPanoramaView::makeLayer() const {
  return std::make_shared<KRVPanoramaLayer>();
}

void KRVPanoramaView::setUpPanoramaView() {
  setClipsToBounds(true);
  // Set first so that panoramaWithFrame's deferred check sees no pending coordinate move.
  mostRecentCoordinate_ = kKRVCoordinateInvalid;
  services_ = KRVServices::sharedServicesSync();
  // The API events are logged only when the shared services are already active.
  if (auto live = KRVServices::sharedServicesIfActive()) {
    live->addAPIEvent("pc");
    live->addAPIEventSkylog(2100);
  }
  panoramaService_ = std::make_shared<KRVPanoramaService>();
  kerblineService_ = panoramaService_->kerblineService();
  listener_ = makeListener();

  const platform::Rect bounds = this->bounds();
  glView_ = KRVKerblineView::create(bounds, services_->displayLink(),
                                    kerblineService_->glForegroundDispatchQueue());
  glView_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                               platform::kViewAutoresizingFlexibleHeight);
  addSubview(glView_);
  // The GL view holds this view weakly; this view owns glView_, so a strong reference back would
  // form a cycle.
  glView_->setDelegate(std::weak_ptr<KRVKerblineViewDelegate>(self()));
  // The panorama layer wraps the GL view's layer, so camera keys set on this view's layer reach
  // the GL view.
  std::static_pointer_cast<KRVPanoramaLayer>(layer())->setWrapped(glView_->kerblineLayer());

  auto resources = KRVCoreControlResources::core();
  logo_ = platform::Button::create();
  // With no resources the button gets no image or label, and sizeToFit gives it whatever size an
  // empty button has.
  if (resources) {
    logo_->setImage(resources->imageNamed(kLogoImageName), platform::kControlStateNormal);
    logo_->setAccessibilityLabel(resources->stringForID(kLogoAccessibilityStringID));
  }
  logo_->sizeToFit();
  const platform::Size logoSize = logo_->bounds().size;
  // The logo is pinned to the bottom-left corner: with a bounds height of 400 and a logo 22 high,
  // y = 400 − 5 − 22 = 373.
  logo_->setFrame({kLogoMargin, bounds.size.height - kLogoMargin - logoSize.height,
                   logoSize.width, logoSize.height});
  logo_->setAutoresizingMask(platform::kViewAutoresizingFlexibleTopMargin |
                             platform::kViewAutoresizingFlexibleRightMargin);
  std::weak_ptr<KRVPanoramaView> weak = self();
  logo_->addAction([weak](platform::Button&) {
    if (auto view = weak.lock()) view->didTapLogoButton();
  });
  addSubview(logo_);

  // The overlay stays hidden until privateSetPanorama receives a record and shows it.
  copyright_ = KRVCopyrightOverlay::create(bounds, 2, resources);
  copyright_->setLightTextOnDarkBackground(false);
  copyright_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                                  platform::kViewAutoresizingFlexibleHeight);
  copyright_->setReportAProblemHandler(weak, [weak] {
    if (auto view = weak.lock()) view->reportKerblineProblem();
  });
  copyright_->updateVisibleCopyrightWithString(std::nullopt);
  copyright_->setHidden(true);
  addSubview(copyright_);

  loadingIndicator_ =
      platform::ActivityIndicatorView::create(bounds, platform::ActivityIndicatorView::Style::kWhite);
  loadingIndicator_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                                         platform::kViewAutoresizingFlexibleHeight);
  // The indicator is not hidden on stop because stopLoadingIndicator fades it out and removes it
  // itself.
  loadingIndicator_->setHidesWhenStopped(false);
  loadingIndicator_->startAnimating();
  addSubview(loadingIndicator_);

  // The token is kept so that the destructor can remove the observer.
  memoryWarningObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(platform::kApplicationDidReceiveMemoryWarningNotification), nullptr, nullptr,
      [weak](const platform::Notification&) {
        if (auto view = weak.lock()) view->handleMemoryWarning();
      });
  // At this point glView_ exists, so the override passes the color on to it.
  setBackgroundColor(platform::Color::white(kBackgroundWhite, 1));
}

KRVPanoramaView::~KRVPanoramaView() {
  if (memoryWarningObserver_) {
    platform::NotificationCenter::defaultCenter()->removeObserver(*memoryWarningObserver_);
  }
  // Removing the listener stops the data service from delivering replies to a view that is being
  // destroyed.
  if (kerblineService_ && listener_) kerblineService_->removeListener(listener_);
}

// The adapter has four callbacks, in order: record answer, record failure, tile answer and tile
// failure.
std::shared_ptr<KRVKerblineServiceListener> KRVPanoramaView::makeListener() {
  std::weak_ptr<KRVPanoramaView> weak = self();
  // Tile results may come on the data service's tile queue: they touch only the requested set
  // and the GL view's addTile, both safe from any thread.
  return std::make_shared<KRVKerblineListenerCallbackAdapter>(
      [weak](const KRVKerblinePanoramaRequestPtr&,
             const std::shared_ptr<const KRVKerblinePanoramaData>& record) {
        auto view = weak.lock();
        if (!view || !record) return;
        // Only the record of the move the GL view is making now is taken.
        if (record->panoramaID() != view->glView_->nextPanoramaID()) return;
        // privateSetPanorama is used instead of setPanorama because the GL view is already moving
        // to this ID, so it only needs the data and no new scene change is started.
        view->privateSetPanorama(std::make_shared<KRVPanorama>(record));
        view->glView_->setPanoramaData(record);
        view->loadTilesForCurrentCamera();
      },
      [weak](const KRVKerblinePanoramaRequestPtr& request, const std::optional<platform::Error>&) {
        auto view = weak.lock();
        if (!view) return;
        view->copyright_->updateVisibleCopyrightWithString(std::nullopt);
        // Stopping the indicator here means a failed first load does not leave it spinning.
        view->stopLoadingIndicator();
        // Without the record the move can never finish: it is undone, so navigation goes on.
        if (request && request->panoramaID() &&
            *request->panoramaID() == view->glView_->nextPanoramaID()) {
          view->glView_->cancelTransition();
        }
      },
      [weak](const KRVKerblineTileRequestPtr& request,
             const std::shared_ptr<const KRVKerblineTileData>& tile) {
        auto view = weak.lock();
        if (!view) return;
        if (tile) {
          // The index stays in the requested set; only kerblineViewDidAddTile,
          // kerblineViewDidIgnoreTile and releaseTile erase it.
          view->glView_->addTile(tile);
        } else if (request) {
          // A reply without a tile settles the tile as a failure does.
          view->releaseTile(request->index());
        }
      },
      [weak](const KRVKerblineTileRequestPtr& request, const std::optional<platform::Error>&) {
        auto view = weak.lock();
        if (view && request) view->releaseTile(request->index());
      });
}

// --- Moving.

void KRVPanoramaView::moveNearCoordinate(KRVCoordinate coordinate, uint64_t radius) {
  requireMainThread();
  // Each move gets a fresh number. For example, move A gets 1 and move B gets 2; A's answer then
  // sees 2 ≠ 1 and is dropped without any delegate message.
  const uint64_t sequence = ++moveSequence_;
  mostRecentCoordinate_ = coordinate;
  mostRecentPanoID_.reset();
  std::weak_ptr<KRVPanoramaView> weak = self();
  panoramaService_->requestPanoramaNearCoordinate(
      coordinate, radius,
      [weak, sequence, coordinate](std::shared_ptr<KRVPanorama> panorama,
                                   std::optional<platform::Error> error) {
        auto view = weak.lock();
        if (!view || view->moveSequence_ != sequence ||
            !SameCoordinate(view->mostRecentCoordinate_, coordinate)) {
          return;
        }
        // Clearing the mark records the move as answered, so panoramaWithFrame's deferred move no
        // longer treats it as pending.
        view->mostRecentCoordinate_ = kKRVCoordinateInvalid;
        if (error || !panorama) {
          if (view->forward_) {
            view->forward_->send(KRVPanoramaViewDelegate::kErrorOnMoveNearCoordinate, *view,
                                 error.value_or(platform::Error(KRVPanoramaService::kErrorDomain, 0)),
                                 coordinate);
          }
          return;
        }
        // setPanorama sends kDidMoveToPanorama through privateSetPanorama first, so the delegate
        // receives it before kDidMoveToPanoramaNearCoordinate.
        view->setPanorama(panorama);
        if (view->forward_) {
          view->forward_->send(KRVPanoramaViewDelegate::kDidMoveToPanoramaNearCoordinate, *view,
                               panorama, coordinate);
        }
      });
}

void KRVPanoramaView::moveToPanoramaID(const std::string& panoramaID) {
  requireMainThread();
  const uint64_t sequence = ++moveSequence_;
  // Clearing the coordinate mark makes any coordinate answer still in flight fail its
  // SameCoordinate check.
  mostRecentCoordinate_ = kKRVCoordinateInvalid;
  mostRecentPanoID_ = panoramaID;
  std::weak_ptr<KRVPanoramaView> weak = self();
  panoramaService_->requestPanoramaWithID(
      panoramaID, [weak, sequence, panoramaID](std::shared_ptr<KRVPanorama> panorama,
                                               std::optional<platform::Error> error) {
        auto view = weak.lock();
        if (!view || view->moveSequence_ != sequence || !view->mostRecentPanoID_) return;
        view->mostRecentPanoID_.reset();
        if (error || !panorama) {
          if (view->forward_) {
            view->forward_->send(KRVPanoramaViewDelegate::kErrorOnMoveToPanoramaID, *view,
                                 error.value_or(platform::Error(KRVPanoramaService::kErrorDomain, 0)),
                                 panoramaID);
          }
          return;
        }
        // On success only kDidMoveToPanorama is sent, through setPanorama; there is no ID-specific
        // success message.
        view->setPanorama(panorama);
      });
}

void KRVPanoramaView::privateSetPanorama(std::shared_ptr<KRVPanorama> panorama) {
  panorama_ = std::move(panorama);
  const auto record = panorama_ ? panorama_->panoramaData() : nullptr;
  copyright_->setHidden(record == nullptr);
  copyright_->updateVisibleCopyrightWithString(
      record ? std::optional<std::string>(record->copyright()) : std::nullopt);
  // The message is sent even when panorama_ is null.
  if (forward_) forward_->send(KRVPanoramaViewDelegate::kDidMoveToPanorama, *this, panorama_);
}

void KRVPanoramaView::setPanorama(std::shared_ptr<KRVPanorama> panorama) {
  requireMainThread();
  privateSetPanorama(std::move(panorama));
  glView_->sceneChangeToPanorama(panorama_ ? panorama_->panoramaData() : nullptr);
  loadTilesForCurrentCamera();
  // A null panorama brings no tiles, so the indicator would otherwise never stop.
  if (!panorama_) stopLoadingIndicator();
}

// --- Tiles.

void KRVPanoramaView::loadTilesForCurrentCamera() {
  std::weak_ptr<KRVPanoramaView> weak = self();
  // Each call posts its own run, and every run asks the GL view afresh for the tiles it still
  // lacks.
  platform::DispatchQueue::main()->async([weak] {
    if (auto view = weak.lock()) view->loadTilesNow();
  });
}

void KRVPanoramaView::loadTilesNow() {
  const auto tiles = glView_->tilesToLoad();
  for (const auto& index : tiles) {
    {
      std::lock_guard<std::mutex> lock(requestedLock_);
      // The index is inserted before the request so that a reply arriving at once on another queue
      // finds it to erase.
      requestedTileIndices_.insert(index);
    }
    kerblineService_->requestTileForPanoramaID(index.panoramaID(), index.zoomLevel(),
                                               index.xIndex(), index.yIndex(), nullptr, nullptr,
                                               listener_);
  }
  // kDidStartRendering is sent once per stretch, because isLoadingTiles_ stays true until
  // rendererDidEndFrame finds the set empty.
  if (!tiles.empty() && !isLoadingTiles_) {
    isLoadingTiles_ = true;
    if (forward_) forward_->send(KRVPanoramaViewDelegate::kDidStartRendering, *this);
  }
}

// May run on the data service's queue when called from the listener, which is why it takes the
// lock and hops to the main queue.
void KRVPanoramaView::releaseTile(const KRVKerblineTileIndex& index) {
  {
    std::lock_guard<std::mutex> lock(requestedLock_);
    requestedTileIndices_.erase(index);
  }
  // A settled tile that changed nothing on screen draws no frame by itself; one is asked for, so
  // that the end of rendering is noticed.
  std::weak_ptr<KRVPanoramaView> weak = self();
  platform::DispatchQueue::main()->async([weak] {
    auto view = weak.lock();
    if (!view) return;
    if (auto* renderer = view->glView_->entityRenderer()) {
      renderer->AddBehavior(krvcore::base::MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
          kSettleBehaviorName, 0,
          krvcore::renderer::Behavior::kBlocking | krvcore::renderer::Behavior::kOneShot,
          [](krvcore::renderer::EntityRenderer*) { return true; }));
    }
  });
}

void KRVPanoramaView::rendererDidEndFrame(KRVAbstractRenderer&) {
  // This is the second tile request that kerblineViewCameraDidMove arranges for.
  if (cameraMovedSinceFrame_) {
    cameraMovedSinceFrame_ = false;
    loadTilesForCurrentCamera();
  }
  // For example, three tiles are asked for; two are added and one fails. The set is now empty, so
  // the next frame end sends kDidFinishRendering once.
  if (!isLoadingTiles_) return;
  {
    std::lock_guard<std::mutex> lock(requestedLock_);
    if (!requestedTileIndices_.empty()) return;
  }
  isLoadingTiles_ = false;
  if (forward_) forward_->send(KRVPanoramaViewDelegate::kDidFinishRendering, *this);
}

void KRVPanoramaView::stopLoadingIndicator() {
  // Moving the pointer out makes any later call return early, so only the first tile or failure
  // fades the indicator.
  auto indicator = std::move(loadingIndicator_);
  loadingIndicator_ = nullptr;
  if (!indicator) return;
  // Interaction is turned off so the fading indicator does not catch touches.
  indicator->setUserInteractionEnabled(false);
  platform::View::animate(
      kIndicatorFadeDuration, 0, [indicator] { indicator->setAlpha(0); },
      [indicator](bool finished) {
        // The indicator is removed only if the fade finished.
        if (!finished) return;
        indicator->stopAnimating();
        indicator->removeFromSuperview();
      });
}

// --- The GL view's messages.

void KRVPanoramaView::kerblineViewDidMoveToPanorama(KRVKerblineView&, const std::string& panoramaID,
                                                    int, std::shared_ptr<KRVAnalyticsTimer> timer,
                                                    std::shared_ptr<KRVAnalyticsCounter> counter) {
  // A panorama that is already held, for example one given to setPanorama, is handed to the GL
  // view without a fetch.
  if (panorama_ && panorama_->panoramaID() == panoramaID) {
    glView_->setPanoramaData(panorama_->panoramaData());
    return;
  }
  // The request carries no coordinate and radius 0; its answer reaches the listener's record
  // callback, which matches it against nextPanoramaID.
  kerblineService_->requestPanoramaForRequest(
      std::make_shared<KRVKerblinePanoramaRequest>(panoramaID, kKRVCoordinateInvalid, 0,
                                                   std::move(timer), std::move(counter)),
      listener_);
  if (forward_) forward_->send(KRVPanoramaViewDelegate::kWillMoveToPanoramaID, *this, panoramaID);
}

void KRVPanoramaView::didRequestReloadOfPanoramaForKerblineView(KRVKerblineView&) {
  // Without a panorama there is no data to reload.
  if (!panorama_) return;
  glView_->setPanoramaData(panorama_->panoramaData());
  loadTilesForCurrentCamera();
}

void KRVPanoramaView::kerblineViewCameraDidMove(KRVKerblineView&, CameraPosition position) {
  loadTilesForCurrentCamera();
  // The GL camera takes the position only in the next frame, which may come after the turn
  // above: the tiles are asked again once that frame has ended.
  cameraMovedSinceFrame_ = true;
  if (forward_) {
    forward_->send(KRVPanoramaViewDelegate::kDidMoveCamera, *this,
                   std::make_shared<KRVPanoramaCamera>(position));
  }
}

void KRVPanoramaView::kerblineViewDidTap(KRVKerblineView&, platform::Point point) {
  // Taps are only passed on; the view itself does nothing with them.
  if (forward_) forward_->send(KRVPanoramaViewDelegate::kDidTap, *this, point);
}

void KRVPanoramaView::kerblineViewDidTapMarker(KRVKerblineView&, long long entityID) {
  auto it = markerLookup_.find(entityID);
  // An entity with no marker in markerLookup_ is ignored.
  if (it == markerLookup_.end()) return;
  if (forward_) forward_->send(KRVPanoramaViewDelegate::kDidTapMarker, *this, it->second);
}

void KRVPanoramaView::kerblineViewDidAddTile(KRVKerblineView&, const KRVKerblineTileIndex& index) {
  {
    std::lock_guard<std::mutex> lock(requestedLock_);
    requestedTileIndices_.erase(index);
  }
  // Each added tile may reveal more tiles to ask for, so the request is repeated.
  loadTilesForCurrentCamera();
  // The first tile shown ends the loading indicator.
  stopLoadingIndicator();
}

void KRVPanoramaView::kerblineViewDidIgnoreTile(KRVKerblineView&, const KRVKerblineTileIndex& index) {
  // An ignored tile settles just as a failed one does.
  releaseTile(index);
}

void KRVPanoramaView::kerblineViewDidCreateRenderer(KRVKerblineView&, KRVPyrelleRenderer& renderer) {
  // Registers this view weakly as the renderer's delegate, which is how rendererDidEndFrame
  // reaches it.
  renderer.setDelegate(std::weak_ptr<KRVRendererDelegate>(self()));
}

// --- Camera.

std::shared_ptr<KRVPanoramaCamera> KRVPanoramaView::camera() const {
  // Builds a new camera object on each call from the GL view's current position.
  return std::make_shared<KRVPanoramaCamera>(glView_->cameraPosition());
}

void KRVPanoramaView::setCamera(const std::shared_ptr<KRVPanoramaCamera>& camera) {
  requireMainThread();
  platform::TransactionScope transaction;
  // Actions are disabled so that the new position takes effect without animation; a null camera
  // sets the zero position.
  platform::Transaction::setDisableActions(true);
  glView_->setCameraPosition(camera ? camera->camera() : CameraPosition::Zero());
}

void KRVPanoramaView::animateToCamera(const std::shared_ptr<KRVPanoramaCamera>& camera,
                                      double duration) {
  requireMainThread();
  platform::TransactionScope transaction;
  // The duration applies only within this transaction scope.
  platform::Transaction::setAnimationDuration(duration);
  glView_->setCameraPosition(camera ? camera->camera() : CameraPosition::Zero());
}

void KRVPanoramaView::updateCamera(const std::shared_ptr<const KRVPanoramaCameraUpdate>& update,
                                   double duration) {
  requireMainThread();
  const CameraPosition current = glView_->cameraPosition();
  platform::TransactionScope transaction;
  platform::Transaction::setAnimationDuration(duration);
  // A null update re-sets the current position.
  glView_->setCameraPosition(update ? update->applyToCamera(current) : current);
}

platform::Point KRVPanoramaView::pointForOrientation(KRVOrientation orientation) const {
  requireMainThread();
  // Degrees are converted to radians; for example, a heading of 90 becomes π/2 ≈ 1.5708.
  const float angles[2] = {static_cast<float>(orientation.heading * M_PI / 180),
                           static_cast<float>(orientation.pitch * M_PI / 180)};
  return glView_->projectOrientation(angles);
}

KRVOrientation KRVPanoramaView::orientationForPoint(platform::Point point) const {
  requireMainThread();
  const auto angles = glView_->unprojectPoint(point);
  // If either angle is NaN, both returned values are NaN.
  if (std::isnan(angles[0]) || std::isnan(angles[1])) return {kNaN, kNaN};
  return {static_cast<double>(angles[0] * KRVPanoramaCamera::kDegreesPerRadian),
          static_cast<double>(angles[1] * KRVPanoramaCamera::kDegreesPerRadian)};
}

// --- Switches.

void KRVPanoramaView::setGestureBit(uint32_t bit, bool enabled) {
  requireMainThread();
  const uint32_t mask = glView_->gestures();
  // Only the given bit changes. For example, with mask 0b11, clearing 0b01 gives 0b10.
  glView_->setGestures(enabled ? (mask | bit) : (mask & ~bit));
}

bool KRVPanoramaView::orientationGestures() const {
  requireMainThread();
  return (glView_->gestures() & kKRVGesturePan) != 0;
}
void KRVPanoramaView::setOrientationGestures(bool enabled) { setGestureBit(kKRVGesturePan, enabled); }
bool KRVPanoramaView::zoomGestures() const {
  requireMainThread();
  return (glView_->gestures() & kKRVGesturePinch) != 0;
}
void KRVPanoramaView::setZoomGestures(bool enabled) { setGestureBit(kKRVGesturePinch, enabled); }
bool KRVPanoramaView::navigationGestures() const {
  requireMainThread();
  return glView_->navigationGestures();
}
void KRVPanoramaView::setNavigationGestures(bool enabled) { glView_->setNavigationGestures(enabled); }
bool KRVPanoramaView::navigationLinksHidden() const { return glView_->linksHidden(); }
void KRVPanoramaView::setNavigationLinksHidden(bool hidden) {
  requireMainThread();
  glView_->setLinksHidden(hidden);
}
bool KRVPanoramaView::streetNamesHidden() const { return glView_->streetNamesHidden(); }
void KRVPanoramaView::setStreetNamesHidden(bool hidden) {
  requireMainThread();
  glView_->setStreetNamesHidden(hidden);
}
// Link and street-name visibility are left as they are.
void KRVPanoramaView::setAllGesturesEnabled(bool enabled) {
  setOrientationGestures(enabled);
  setZoomGestures(enabled);
  setNavigationGestures(enabled);
}

void KRVPanoramaView::setBackgroundColor(std::optional<platform::Color> color) {
  // A color set before the GL view exists is dropped, not stored.
  if (glView_) glView_->setBackgroundColor(color);
}

// --- Markers.

void KRVPanoramaView::updateMarker(const std::shared_ptr<KRVMarker>& marker) {
  requireMainThread();
  if (!marker) return;
  auto known = markers_.find(marker);
  // 0 marks a marker that has no GL entity yet.
  const long long entityID = known == markers_.end() ? 0 : known->second;
  const auto shownOn = marker->panoramaView();
  const bool onThisView = shownOn.get() == static_cast<KRVPanoramaMarkerView*>(this);
  // A marker shown on another view is ignored, and so is one shown nowhere that this view never
  // knew.
  if ((shownOn && !onThisView) || (!shownOn && known == markers_.end())) return;
  if (onThisView) {
    std::shared_ptr<const platform::Image> icon = marker->icon();
    if (!icon) icon = KRVMarker::markerImageWithColor(std::nullopt);
    auto style = KRVKerblineMarkerDrawStyle::styleWithIcon(icon, marker->groundAnchor(),
                                                           marker->snippet().value_or(""));
    const KRVCoordinate position = marker->position();
    const long long id = glView_->updateMarker(style, &position, entityID);
    // If the GL view returns a different entity, the old lookup entry is dropped so taps on it
    // find nothing.
    if (entityID != 0 && id != entityID) markerLookup_.erase(entityID);
    markers_[marker] = id;
    // An id of 0 is never entered in the lookup, so it can never be tapped.
    if (id != 0) markerLookup_[id] = marker;
    // The add event is logged only the first time this view sees the marker.
    if (known == markers_.end() && services_) {
      services_->addAPIEvent("pma");
      services_->addAPIEventSkylog(2101);
    }
    return;
  }
  // Reaching this point means the marker has left this view but was known here, so it is taken off
  // the GL view.
  if (entityID != 0) {
    glView_->removeMarker(entityID);
    markerLookup_.erase(entityID);
  }
  markers_.erase(marker);
  if (services_) {
    services_->addAPIEvent("pmr");
    services_->addAPIEventSkylog(2102);
  }
}

// --- Report a problem, logo, memory.

std::optional<std::string> KRVPanoramaView::reportProblemURL() const {
  // There is no page without client parameters or server settings.
  if (!services_ || !services_->clientParameters()) return std::nullopt;
  auto settings = services_->clientParameters()->serverSettingParams();
  if (!settings) return std::nullopt;
  return reportProblemURLFor(settings->panoramaReportProblemUrl(), glView_->panoramaID(),
                             glView_->cameraPosition());
}

std::optional<std::string> KRVPanoramaView::reportProblemURLFor(const std::string& baseURL,
                                                               const std::string& panoramaID,
                                                               const CameraPosition& position) {
  const auto params = KRVURLUtils::reportProblemParamsForPanoramaID(
      panoramaID.empty() ? std::nullopt : std::optional<std::string>(panoramaID), position.yaw(),
      position.pitch(), position.zoom_factor());
  // Values are escaped: the panorama identifier comes from the server and may hold any text.
  const std::string text = KRVURLStringBySettingParamsInURLString(params, baseURL, true, true);
  const auto url = platform::URL::fromString(text);
  // Text that does not parse as a URL, or has another scheme, yields none.
  if (!url || (url->scheme() != "https" && url->scheme() != "http")) return std::nullopt;
  return text;
}

bool KRVPanoramaView::reportKerblineProblem() {
  const auto text = reportProblemURL();
  if (!text) return false;
  const auto url = platform::URL::fromString(*text);
  // Answers false when the text does not parse or the opener refuses it.
  return url && platform::URLOpener::openURL(*url);
}

void KRVPanoramaView::didTapLogoButton() {
  // Without a panorama there is nowhere to open the map.
  if (!panorama_) return;
  const KRVCoordinate at = panorama_->coordinate();
  KRVServices::openMapsAt(at.latitude, at.longitude, kLogoZoom);
}

// Any memory warning, whatever its size, makes the GL view cull aggressively.
void KRVPanoramaView::handleMemoryWarning() { glView_->cullAggressively(); }
