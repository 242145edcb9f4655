/*
 * Drives a panorama view. It owns the cameras, the current and last scenes and a record of
 * markers, and feeds them from the layer's camera position, incoming panorama records and tile
 * data. Creating the renderer attaches the cameras, builds a texture-atlas context and a fresh
 * scene; destroying it tears these down and ends any transition. Camera positions reach the render
 * thread as one-shot behaviours. Tiles are handed to the scene for decoding, tracked in an
 * in-flight set under a lock, and reported back on the main queue as added or ignored.
 */
#include "panoramas/kerbline_view.h"

#include <cmath>
#include <limits>
#include <utility>

#include "panoramas/engine/panorama.h"
#include "panoramas/engine/panorama_passes.h"
#include "panoramas/engine/tile_entity.h"
#include "panoramas/panorama_layer.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/run_loop.h"
#include "renderer/block_based_behavior.h"
#include "renderer/gl_scoped_context.h"
#include "renderer/ordered_render_bin.h"
#include "renderer/proxy_sorted_render_bin.h"
#include "renderer/sorted_render_bin.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::kerbline::Camera;
using krvcore::kerbline::CameraPosition;

namespace {

// Every camera-position behaviour carries this one name.
constexpr char kCameraPositionBehaviorName[] = "KRVKerblineCameraPosition";
// What a screen point or a pair of angles holds where there is none (behind the eye, no size).
constexpr float kNoCoordinate = std::numeric_limits<float>::quiet_NaN();

// Every marker of every panorama view takes its identifier from here; 0 means none.
std::atomic<long long> gLastMarkerID{0};

}  // namespace

// Forwards render-target size changes to the view through a weak pointer, so the listener never
// keeps the view alive and does nothing once the view is gone.
class KRVKerblineView::SizeListener : public krvcore::renderer::RenderTarget::SizeChangedListener {
 public:
  explicit SizeListener(std::weak_ptr<KRVKerblineView> view) : view_(std::move(view)) {}
  virtual ~SizeListener() = default;
  void OnRenderTargetSizeChanged(krvcore::renderer::RenderTarget*, int32_t, int32_t) override {
    if (auto view = view_.lock()) view->sizeDidChange();
  }

 private:
  std::weak_ptr<KRVKerblineView> view_;
};

// Builds the view through the gesture base class, then finishes setup in a second step. That step
// calls self(), which works only once a shared pointer owns the object, so it cannot run in the
// constructor.
std::shared_ptr<KRVKerblineView> KRVKerblineView::create(
    const platform::Rect& frame, std::shared_ptr<KRVDisplayLink> displayLink,
    std::shared_ptr<KRVForegroundDispatchQueue> foregroundQueue) {
  auto view = KRVGestureHandlerView::create<KRVKerblineView>(frame, std::move(displayLink), nullptr,
                                                             kGestures, nullptr);
  if (!view) return nullptr;
  view->initKerblineView(std::move(foregroundQueue));
  return view;
}

// Works only after a shared pointer owns the view.
std::shared_ptr<KRVKerblineView> KRVKerblineView::self() {
  return std::static_pointer_cast<KRVKerblineView>(shared_from_this());
}

// The base class calls this to build its layer; initKerblineView's static cast depends on this
// being a KRVKerblineLayer.
std::shared_ptr<platform::Layer> KRVKerblineView::makeLayer() const {
  return std::make_shared<KRVKerblineLayer>();
}

void KRVKerblineView::initKerblineView(
    std::shared_ptr<KRVForegroundDispatchQueue> foregroundQueue) {
  layer_ = std::static_pointer_cast<KRVKerblineLayer>(layer());
  layer_->setView(self());
  layer_->setBackgroundColor(platform::Color{0, 0, 0, 1});
  // No transition is under way until a panorama change starts one.
  transitionStatus_ = kStatusIdle;

  auto target = viewRenderTarget();
  target->SetClearColor({0, 0, 0, 1});
  target->set_depth_test_enabled(false);
  target->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
  // The view owns the listener and lends the target only a raw pointer; the destructor unregisters
  // it before it is freed.
  sizeListener_ = std::make_unique<SizeListener>(self());
  target->AddSizeChangeListener(sizeListener_.get());

  glForegroundDispatchQueue_ = std::move(foregroundQueue);

  using namespace krvcore::kerbline;
  // The main camera draws both panorama passes, the panorama overlay and the markers; the overlay
  // camera draws only the floating overlay. The group moves both cameras together.
  camera_ = MakeReffed<Camera>(
      target, std::vector<krvcore::renderer::PassID>{kPassPanorama1, kPassPanorama2,
                                                     kPassPanoramaOverlay, kPassMarkers});
  overlayCamera_ = MakeReffed<OverlayCamera>(
      target, std::vector<krvcore::renderer::PassID>{kPassFloatingOverlay});
  cameras_ = MakeReffed<CameraGroup>();
  cameras_->AddCamera(camera_);
  cameras_->AddCamera(overlayCamera_);

  // Stays false until the first renderer exists, so the first renderer creation does not ask the
  // delegate to reload.
  shouldRecreateScene_ = false;
  allowDelayedTaps_ = true;
  navigationGestures_ = true;
  panoramaTap_ = std::make_shared<platform::TapGestureRecognizer>();
  std::weak_ptr<KRVKerblineView> weak = self();
  // Both the target and the lambda capture a weak pointer, so the recognizer does not keep the
  // view alive.
  panoramaTap_->addTarget(weak, [weak](platform::GestureRecognizer& recognizer) {
    if (auto view = weak.lock()) view->didTapPanorama(recognizer);
  });
  panoramaTap_->setDelegate(std::weak_ptr<platform::GestureRecognizerDelegate>(self()));
  platform::AddGestureRecognizer(self(), panoramaTap_);
  setAllowPanDuringRotateOrZoom(false);
  nextPanoOffset_ = {0, 0, 0};
  shouldComputeNextPanoOffsetFromLink_ = false;
}

// Unregisters the listener so the target keeps no pointer to freed memory.
KRVKerblineView::~KRVKerblineView() {
  if (sizeListener_) viewRenderTarget()->RemoveSizeChangeListener(sizeListener_.get());
}

// --- Renderer life.

std::vector<krvcore::renderer::RenderBin*> KRVKerblineView::pyrelleRenderBins() {
  using namespace krvcore::kerbline;
  using namespace krvcore::renderer;
  // One sorted bin covers both panorama passes and orders tiles with the tile comparator. Markers
  // go to the proxy-sorted bin, and each overlay pass gets its own ordered bin.
  return {new SortedRenderBin(std::vector<PassID>{kPassPanorama1, kPassPanorama2},
                              TileEntity::RenderComparator),
          new OrderedRenderBin(kPassPanoramaOverlay),
          new PanoramaProxySortedRenderBin(kPassMarkers),
          new OrderedRenderBin(kPassFloatingOverlay)};
}

// Visibility of links and street names lives in the view, so every new scene starts with the
// view's current settings.
std::shared_ptr<KRVKerblineScene> KRVKerblineView::makeScene(bool firstScene) const {
  auto scene = std::make_shared<KRVKerblineScene>(camera_, entityRenderer(), context_, firstScene);
  scene->setLinksHidden(linksHidden_);
  scene->setStreetNamesHidden(streetNamesHidden_);
  return scene;
}

// Order matters here. The cameras are attached and positioned before the scene is built. The
// context exists before makeScene captures it. The delegate hears about the renderer last.
void KRVKerblineView::didCreatePyrelleRenderer(KRVPyrelleRenderer& pyrelle) {
  KRVGestureHandlerView::didCreatePyrelleRenderer(pyrelle);
  krvcore::renderer::EntityRenderer* renderer = pyrelle.renderer();
  // Without an entity renderer nothing is attached, and the scene, the context and
  // shouldRecreateScene_ stay as they were.
  if (renderer == nullptr) return;
  krvcore::renderer::GLScopedContext scope(context());
  renderer->AddCamera(camera_);
  renderer->AddCamera(overlayCamera_);
  // The cameras take the layer's camera at once, so that the first tile query sees it; later
  // positions go through the frames.
  cameras_->SetPosition(cameraPosition());
  updateCamera();
  // Replaces any earlier context with a new one bound to the display link's thread.
  context_ = MakeReffed<krvcore::vector::TextureAtlasesContext>(displayLink()->thread(), 1.0);
  context_->AddBehaviors(renderer);
  {
    // addTile reads currentScene_ under this lock, possibly from another thread.
    std::lock_guard<std::mutex> lock(sceneLock_);
    currentScene_ = makeScene(true);
  }
  // This is true only if an earlier renderer existed. The recreated renderer starts with an empty
  // scene, so the delegate is asked to reload the panorama.
  if (shouldRecreateScene_) {
    if (auto d = delegate()) d->didRequestReloadOfPanoramaForKerblineView(*this);
  }
  shouldRecreateScene_ = true;
  if (auto d = delegate()) d->kerblineViewDidCreateRenderer(*this, pyrelle);
}

void KRVKerblineView::willDestroyPyrelleRenderer(KRVPyrelleRenderer& pyrelle) {
  KRVGestureHandlerView::willDestroyPyrelleRenderer(pyrelle);
  krvcore::renderer::GLScopedContext scope(context());
  std::shared_ptr<KRVKerblineScene> current;
  {
    std::lock_guard<std::mutex> lock(sceneLock_);
    // The scene is taken out under the lock so that addTile stops handing it tiles. It is then
    // cleaned up outside the lock, in the GL context.
    current = std::move(currentScene_);
    currentScene_ = nullptr;
  }
  if (current) current->cleanupRenderer();
  if (lastScene_) lastScene_->cleanupRenderer();
  lastScene_ = nullptr;
  // The change behaviour leaves with the renderer: a move under way ends here.
  transitionStatus_ = kStatusIdle;
  animateCameraAfterSceneChange_ = false;
  if (context_) context_->RemoveBehaviors();
  context_ = nullptr;
  // Tiles still in flight belonged to the old renderer; clearing the set lets tilesToLoad offer
  // them again.
  std::lock_guard<std::mutex> lock(decodingLock_);
  tilesBeingDecoded_.clear();
}

// --- Camera.

CameraPosition KRVKerblineView::cameraPosition() const {
  // Before the layer exists, the position is zero.
  return layer_ ? layer_->cameraPosition() : CameraPosition::Zero();
}

void KRVKerblineView::setCameraPosition(const CameraPosition& position) {
  if (layer_) layer_->setCameraPosition(position);
}

// Running animations are stopped first, so the new animation starts from what is on screen. The
// transaction's duration then animates the layer change.
void KRVKerblineView::setCameraPosition(const CameraPosition& position, double duration) {
  stopAndRemoveAllAnimations();
  platform::TransactionScope transaction;
  platform::Transaction::setAnimationDuration(duration);
  setCameraPosition(position);
}

// Freezes every animated layer property at its shown value. For each key it reads the presentation
// value, falling back to the model value, removes the animation and writes the value back. Actions
// are disabled so that the write does not animate.
void KRVKerblineView::stopAndRemoveAllAnimations() {
  if (!layer_) return;
  platform::TransactionScope transaction;
  platform::Transaction::setDisableActions(true);
  auto presentation = layer_->presentationLayer();
  for (const std::string& key : kKRVPanoramaLayerPropertyKeys()) {
    if (!layer_->animationForKey(key)) continue;
    platform::Value shown =
        presentation ? presentation->valueForKey(key) : layer_->valueForKey(key);
    layer_->removeAnimationForKey(key);
    layer_->setValue(key, std::move(shown));
  }
}

void KRVKerblineView::updateCamera() {
  krvcore::renderer::EntityRenderer* renderer = entityRenderer();
  if (renderer == nullptr || !layer_) return;
  auto presentation = layer_->presentationLayer();
  const platform::Size size = boundsSize();
  // The presentation layer is used when present, so that mid-animation the renderer gets the
  // current frame rather than the end value.
  const CameraPosition position = KRVKerblineLayer::PositionOfLayer(
      presentation ? *presentation : *layer_, static_cast<float>(size.width),
      static_cast<float>(size.height));
  using krvcore::renderer::Behavior;
  // One-shot behaviours of one name replace each other: a frame applies only the newest.
  renderer->AddBehavior(MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
      kCameraPositionBehaviorName, 0, Behavior::kBlocking | Behavior::kOneShot,
      [cameras = cameras_, position](krvcore::renderer::EntityRenderer*) {
        cameras->SetPosition(position);
        return true;
      }));
  // The delegate is told at once on this thread, before the render thread applies the position.
  if (auto d = delegate()) d->kerblineViewCameraDidMove(*this, position);
}

void KRVKerblineView::sizeDidChange() {
  // updateCamera also returns early without an entity renderer.
  if (renderer()) updateCamera();
}

// --- Settings.

std::string KRVKerblineView::panoramaID() const {
  // Returns an empty string when there is no scene.
  return currentScene_ ? currentScene_->panoramaID() : std::string();
}

void KRVKerblineView::setLinksHidden(bool hidden) {
  // Stored so that scenes made later pick it up. It is applied to both scenes so the outgoing
  // scene matches during a transition.
  linksHidden_ = hidden;
  if (lastScene_) lastScene_->setLinksHidden(hidden);
  if (currentScene_) currentScene_->setLinksHidden(hidden);
}

void KRVKerblineView::setStreetNamesHidden(bool hidden) {
  streetNamesHidden_ = hidden;
  if (lastScene_) lastScene_->setStreetNamesHidden(hidden);
  if (currentScene_) currentScene_->setStreetNamesHidden(hidden);
}

// Returns 0 when there is no scene or its record made no panorama.
int KRVKerblineView::zoomLevelCount() const {
  if (!currentScene_) return 0;
  auto panorama = currentScene_->panorama();
  return panorama ? panorama->levelCount() : 0;
}

void KRVKerblineView::setBackgroundColor(std::optional<platform::Color> color) {
  KRVGestureHandlerView::setBackgroundColor(color);
  // A null colour leaves the clear colour unchanged.
  if (color) {
    viewRenderTarget()->SetClearColor(
        {static_cast<float>(color->red), static_cast<float>(color->green),
         static_cast<float>(color->blue), static_cast<float>(color->alpha)});
  }
}

// --- Tiles.

std::vector<KRVKerblineTileIndex> KRVKerblineView::tilesToLoad() {
  // Returns nothing until there is a scene, a panorama and a record.
  if (!currentScene_) return {};
  auto panorama = currentScene_->panorama();
  const auto& record = currentScene_->panoramaData();
  if (!panorama || !record) return {};
  krvcore::renderer::GLScopedContext scope(context());
  const krvcore::kerbline::RadianRectangle extents =
      camera_->GetRadianExtentsForPanorama(*panorama);

  // With fewer than two levels only zoom 0 is requested.
  int zoom = 0;
  const int levels = panorama->levelCount();
  if (levels >= 2) {
    // The height is clamped to at least 1 so that a zero-height target still gives a finite pixel
    // angle.
    const double heightPx = std::max<int32_t>(1, viewRenderTarget()->height());
    // Angle one screen pixel covers vertically. Example: a field of view of π/2 on 1000 pixels
    // gives 2·atan(1/1000) ≈ 0.002 rad.
    const double pixelAngle = 2 * std::atan2(std::tan(camera_->field_of_view() / 2.0), heightPx);
    // Walks zoom upward from 1 and stops at the first level whose texel-to-pixel angle ratio falls
    // below kTexelToPixelRatio, or at the last level, levels−1.
    for (zoom = 1;; ++zoom) {
      const krvcore::kerbline::PanoramaLevelData* level = panorama->LevelDataAt(zoom);
      const double levelHeight =
          level ? static_cast<double>(record->originalImageHeight() >> level->shift()) : 0;
      const double texelAngle = levelHeight > 0 ? M_PI / levelHeight : 0;
      if (texelAngle / pixelAngle < kTexelToPixelRatio || zoom + 1 >= levels) break;
    }
  }

  krvcore::kerbline::TileIndexSet tiles;
  currentScene_->queryTilesToLoadUpToZoomLevel(zoom, extents, &tiles);
  const std::string id = currentScene_->panoramaID();
  std::vector<KRVKerblineTileIndex> result;
  // The lock is held across the filter so that no tile enters or leaves the in-flight set
  // mid-scan. Tiles already decoding are skipped, and at most kMaxTilesToLoad are returned, in the
  // set's iteration order.
  std::lock_guard<std::mutex> lock(decodingLock_);
  for (const auto& tile : tiles) {
    if (result.size() >= kMaxTilesToLoad) break;
    KRVKerblineTileIndex index(id, tile.zoom, tile.x, tile.y);
    if (tilesBeingDecoded_.count(index) != 0) continue;
    result.push_back(std::move(index));
  }
  return result;
}

// With no scene or panorama, no tile counts as loaded.
bool KRVKerblineView::isTileLoadedAtZoomLevel(int zoomLevel, int xIndex, int yIndex) const {
  if (!currentScene_) return false;
  auto panorama = currentScene_->panorama();
  if (!panorama) return false;
  // A zoom level that is not visible counts as loaded, so callers do not wait for tiles that will
  // not be drawn.
  if (!panorama->IsZoomLevelVisible(zoomLevel)) return true;
  const krvcore::kerbline::PanoramaLevelData* level = panorama->LevelDataAt(zoomLevel);
  return level != nullptr && level->HasEntityAt(xIndex, yIndex);
}

void KRVKerblineView::cullAggressively() {
  if (!currentScene_) return;
  auto panorama = currentScene_->panorama();
  if (!panorama) return;
  krvcore::renderer::GLScopedContext scope(context());
  // Drops tile entities outside the camera's current angular extents.
  panorama->CullOffCamera(camera_->GetRadianExtentsForPanorama(*panorama), entityRenderer());
}

// --- Records and tiles.

void KRVKerblineView::setPanoramaData(
    const std::shared_ptr<const KRVKerblinePanoramaData>& record) {
  // A record for a panorama other than the pending one is dropped.
  if (!record) return;
  if (!nextPanoramaID_.empty() && nextPanoramaID_ != record->panoramaID()) return;
  // With no scene yet, the record is not kept; the next renderer creation asks the delegate to
  // reload instead.
  if (!currentScene_) {
    shouldRecreateScene_ = true;
    return;
  }
  currentScene_->setPanoramaData(record);
  // Markers are replayed into the scene once it holds the new record.
  updateMarkersForNewScene();
  currentScene_->setLinksHidden(linksHidden_);
  currentScene_->setStreetNamesHidden(streetNamesHidden_);
  // A record whose sizes make no pyramid can never bring the first tile: the move ends instead
  // of holding navigation forever.
  if (!currentScene_->panorama() && transitionStatus_ == kStatusStarted) cancelTransition();
}

void KRVKerblineView::addTile(const std::shared_ptr<const KRVKerblineTileData>& tile) {
  if (!tile) return;
  // The index is copied out so that the report lambda can carry it to the main queue.
  const KRVKerblineTileIndex index = tile->index();
  std::weak_ptr<KRVKerblineView> weak = self();
  // The scene calls this with whether it ignored the tile. The outcome hops to the main queue,
  // where addedTile or ignoredTile clears the in-flight entry.
  auto report = [weak, index](bool ignored) {
    platform::DispatchQueue::main()->async([weak, index, ignored] {
      auto view = weak.lock();
      if (!view) return;
      if (ignored) {
        view->ignoredTile(index);
      } else {
        view->addedTile(index);
      }
    });
  };
  std::shared_ptr<KRVKerblineScene> scene;
  {
    std::lock_guard<std::mutex> lock(sceneLock_);
    // Tiles for a panorama other than the pending one are refused. The scene pointer is taken
    // under the lock so that renderer teardown cannot swap it out midway.
    const bool otherPanorama = !nextPanoramaID_.empty() && nextPanoramaID_ != index.panoramaID();
    if (!otherPanorama) scene = currentScene_;
  }
  if (!scene) {
    // Refused before being marked in flight; ignoredTile's erase then removes nothing.
    report(true);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(decodingLock_);
    // Marked before decoding starts so that tilesToLoad does not ask for the tile again.
    tilesBeingDecoded_.insert(index);
  }
  // The scene is captured by shared pointer, so it lives until decoding ends even if the renderer
  // drops it meanwhile.
  auto decode = [scene, tile, report] { scene->addTile(tile, platform::RunLoop::main(), report); };
  if (glForegroundDispatchQueue_) {
    glForegroundDispatchQueue_->performBlock(std::move(decode));
  } else {
    // Without a foreground queue, decoding runs on the calling thread.
    decode();
  }
}

void KRVKerblineView::forgetDecoding(const KRVKerblineTileIndex& index) {
  std::lock_guard<std::mutex> lock(decodingLock_);
  tilesBeingDecoded_.erase(index);
}

void KRVKerblineView::addedTile(const KRVKerblineTileIndex& index) {
  // During a started transition, every added tile triggers a prefetch request for the adjacent
  // panoramas; only a zoom-0 tile advances the status.
  if (transitionStatus_ == kStatusStarted) {
    if (auto d = delegate(); d && currentScene_) {
      d->kerblineViewDidRequestPrefetchForPanoramaIDs(*this, currentScene_->adjacentPanoramaIDs());
    }
    // The new panorama has its first image: the change behaviour starts the fade.
    if (index.zoomLevel() == 0) transitionStatus_ = kTransitionFirstTileArrived;
  }
  // Clearing the in-flight entry lets the tile be requested again if the renderer later loses it.
  forgetDecoding(index);
  if (auto d = delegate()) d->kerblineViewDidAddTile(*this, index);
}

void KRVKerblineView::ignoredTile(const KRVKerblineTileIndex& index) {
  // A refused tile is settled as well; left in the set it would never be asked for again.
  forgetDecoding(index);
  if (auto d = delegate()) d->kerblineViewDidIgnoreTile(*this, index);
}

// --- Markers.

long long KRVKerblineView::updateMarker(
    const std::shared_ptr<const KRVKerblineMarkerDrawStyle>& style, const KRVCoordinate* position,
    long long entityID) {
  // Returns the marker's identifier, or 0 when the position or style is missing or a nonzero
  // identifier is unknown.
  if (position == nullptr || !style) return 0;
  if (entityID == 0) {
    // Zero asks for a fresh identifier from the counter shared by all views. The first such call
    // in the process gets 1, the next 2.
    entityID = ++gLastMarkerID;
  } else if (markers_.count(entityID) == 0) {
    return 0;
  }
  // The position is stored by value in the view, so updateMarkersForNewScene can replay it into
  // later scenes.
  markers_[entityID] = MarkerRecord{style, *position};
  if (lastScene_) lastScene_->updateMarker(style, position, entityID);
  if (currentScene_) currentScene_->updateMarker(style, position, entityID);
  return entityID;
}

void KRVKerblineView::removeMarker(long long entityID) {
  // An unknown identifier is ignored.
  if (markers_.count(entityID) == 0) return;
  if (lastScene_) lastScene_->removeMarker(entityID);
  if (currentScene_) currentScene_->removeMarker(entityID);
  markers_.erase(entityID);
}

void KRVKerblineView::updateMarkersForNewScene() {
  if (!currentScene_) return;
  // Each new scene receives every marker under its existing identifier.
  for (const auto& [id, record] : markers_) {
    currentScene_->updateMarker(record.style, &record.position, id);
  }
}

// --- Projection.

reffed_ptr<Camera> KRVKerblineView::viewCameraCopy() const {
  // A detached camera on a clone of the render target, with no passes, positioned from the
  // presentation layer. Projections can then run without moving the render camera.
  auto copy =
      MakeReffed<Camera>(viewRenderTarget()->Clone(), std::vector<krvcore::renderer::PassID>{});
  auto presentation = layer_ ? layer_->presentationLayer() : nullptr;
  const platform::Size size = boundsSize();
  if (layer_) {
    copy->SetPosition(KRVKerblineLayer::PositionOfLayer(presentation ? *presentation : *layer_,
                                                        static_cast<float>(size.width),
                                                        static_cast<float>(size.height)));
  }
  return copy;
}

// orientation holds yaw then pitch in radians. The result is a point in view coordinates, or NaN
// for both coordinates when the direction is behind the camera or outside the depth range.
platform::Point KRVKerblineView::projectOrientation(const float orientation[2]) const {
  const platform::Point none{kNoCoordinate, kNoCoordinate};
  auto copy = viewCameraCopy();
  const CameraPosition& position = copy->GetPosition();
  const float P = position.pitch();
  const float Y = position.yaw();
  const float y = orientation[0];
  const float p = orientation[1];
  // Unit forward vector for the camera's yaw and pitch. The same formula gives d for the target
  // direction below.
  const krvcore::math::Vector3f f = {-std::sin(Y) * std::cos(P), std::sin(P),
                                     std::cos(Y) * std::cos(P)};
  krvcore::math::Vector3f d = {-std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
  const float fd = f.x * d.x + f.y * d.y + f.z * d.z;
  // A direction at or behind the camera's plane has no screen point; the negated test also catches
  // NaN.
  if (!(fd > 0)) return none;
  // Scales d so that its component along the camera's forward direction is exactly 1.
  d = {d.x / fd, d.y / fd, d.z / fd};
  const krvcore::math::Vector4f clip =
      copy->vp_matrix() * krvcore::math::Vector4f{d.x, d.y, d.z, 1};
  const float z = clip.z / clip.w;
  // A depth outside [−1, 1] lies beyond the near or far plane; the negated test also rejects NaN.
  if (!(z <= 1 && z >= -1)) return none;
  const platform::Size size = boundsSize();
  // Maps NDC to view coordinates with y flipped. Example: NDC (0.5, 0.5) in a 320×480 view gives
  // (240, 120).
  return {(clip.x / clip.w + 1) / 2 * size.width, (1 - clip.y / clip.w) / 2 * size.height};
}

std::array<float, 2> KRVKerblineView::unprojectPoint(const platform::Point& point) const {
  const platform::Size size = boundsSize();
  // A zero-sized view cannot map points and returns NaN angles.
  if (size.width <= 0 || size.height <= 0) return {kNoCoordinate, kNoCoordinate};
  // Example: the centre (160, 240) of a 320×480 view gives NDC (0, 0).
  const krvcore::math::Vector2f ndc = {static_cast<float>(2 * point.x / size.width - 1),
                                       static_cast<float>(1 - 2 * point.y / size.height)};
  bool ok = false;
  const krvcore::math::Vector3f v = viewCameraCopy()->Unproject(ndc, &ok);
  if (!ok) return {kNoCoordinate, kNoCoordinate};
  // Inverts projectOrientation's direction formula. For (−sin y·cos p, sin p, cos y·cos p) it
  // returns yaw y and pitch p, for pitch in [−π/2, π/2].
  return {-std::atan2(v.x, v.z), std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z))};
}
