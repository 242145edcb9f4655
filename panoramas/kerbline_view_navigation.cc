// The moving side of the panorama GL view: gestures that turn and zoom the camera, taps that
// lead to a neighbour, and the change from one scene to the next.

#include <cmath>

#include "model/coordinate_functions.h"
#include "panoramas/engine/fade_behavior.h"
#include "panoramas/engine/panorama.h"
#include "panoramas/engine/panorama_passes.h"
#include "panoramas/engine/translate_behavior.h"
#include "panoramas/kerbline_angles.h"
#include "panoramas/kerbline_view.h"
#include "panoramas/panorama_layer.h"
#include "platform/animation/transaction.h"
#include "renderer/gl_scoped_context.h"
#include "renderer/matrix_inverse.h"

using krvcore::base::MakeReffed;
using krvcore::kerbline::CameraPosition;
using krvcore::math::Vector3f;
using krvcore::math::Vector4f;

namespace {

// Writes camera keys outside any animation.
template <typename F>
void WithoutActions(F change) {
  // Both the transaction opened here and the disabled actions cover only `change()`, so the key
  // writes inside it move the camera at once instead of starting an implicit animation.
  platform::TransactionScope transaction;
  platform::Transaction::setDisableActions(true);
  change();
}

}  // namespace

// --- Gestures.

void KRVKerblineView::willStartPanFrom(const platform::Point& point) { anchorPoint_ = point; }

// The anchor moves to each new point, so every call turns the camera only by the distance dragged
// since the last call, not since the pan began.
void KRVKerblineView::didPanTo(const platform::Point& point) {
  const double dx = point.x - anchorPoint_.x;
  const double dy = point.y - anchorPoint_.y;
  anchorPoint_ = point;
  didPanRelative(dx, dy);
}

void KRVKerblineView::didPanRelative(double dx, double dy) {
  // Any running camera animation is stopped first, so that it does not keep moving the camera
  // against the finger.
  stopAndRemoveAllAnimations();
  const CameraPosition position = cameraPosition();
  const platform::Size size = boundsSize();
  // An empty view would divide by zero in the degrees-per-point factors below.
  if (size.width <= 0 || size.height <= 0) return;
  const float W = static_cast<float>(size.width);
  const float H = static_cast<float>(size.height);
  const float v = position.VerticalFovForZoom();
  // Half the horizontal field of view, from tan(h) = tan(v/2)·W/H. With h = π/4 and W = 400, a
  // 400-point drag to the right gives deltaYaw = −2·(π/4)/400·400 = −π/2, so dragging across the
  // whole width turns by the whole horizontal field of view.
  const float h = std::atan2(std::tan(v / 2) * W, H);
  // A drag to the right lowers the yaw; a drag downwards raises the pitch.
  const float deltaYaw = -2 * h / W * static_cast<float>(dx);
  const float deltaPitch = v / H * static_cast<float>(dy);
  const CameraPosition panned = position.GetPanned(deltaYaw, deltaPitch);
  // The keys are written with actions disabled, so every pan event moves the camera at once
  // instead of queueing an animation per event.
  WithoutActions([&] {
    layer_->setValue(kKRVLayerPanoramaHeadingKey, platform::Value(static_cast<double>(panned.yaw())));
    layer_->setValue(kKRVLayerPanoramaPitchKey, platform::Value(static_cast<double>(panned.pitch())));
  });
}

// The pinch scale is cumulative from the gesture's start, so it multiplies the zoom recorded here
// rather than the current one.
void KRVKerblineView::willStartZoom() { startingZoomForPinch_ = cameraPosition().zoom_factor(); }

void KRVKerblineView::didZoomRelative(double scale) {
  // `GetZoomed` keeps the product within the camera's range. In the pinch test, a start at 2 with
  // a scale of 3 ends at 5, not 6.
  const float zoom =
      cameraPosition().GetZoomed(startingZoomForPinch_ * static_cast<float>(scale)).zoom_factor();
  WithoutActions([&] {
    layer_->setValue(kKRVLayerPanoramaZoomKey, platform::Value(static_cast<double>(zoom)));
  });
}

void KRVKerblineView::didZoomStepAt(const platform::Point& point, bool zoomingIn) {
  // Only zoom-in steps, such as a double tap, can lead to a neighbour; zoom-out steps change
  // nothing here.
  if (!zoomingIn) return;
  // A double tap re-arms single taps, even when it then leads nowhere.
  allowDelayedTaps_ = true;
  if (!currentScene_ || !currentScene_->hasLinks() || !navigationGestures_) return;
  const platform::Size size = boundsSize();
  if (size.width <= 0 || size.height <= 0) return;
  krvcore::renderer::GLScopedContext scope(context());
  // The point is turned into normalized device coordinates, with y flipped. For example, (200,
  // 150) in a 400×300 view maps to (0, 0), the screen centre.
  const krvcore::math::Vector2f ndc = {static_cast<float>(2 * point.x / size.width - 1),
                                       static_cast<float>(1 - 2 * point.y / size.height)};
  bool ok = false;
  const Vector3f v = camera_->Unproject(ndc, &ok);
  if (!ok) return;
  // The unprojected view direction is turned into a heading around y and an elevation above the
  // x–z plane.
  const float yaw = -std::atan2(v.x, v.z);
  const float pitch = std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z));
  Vector3f offset{0, 0, 0};
  CameraPosition position = cameraPosition();
  bool updated = false;
  std::optional<std::string> id =
      currentScene_->getNavigationAtYaw(yaw, pitch, &offset, &position, &updated);
  // The offset is stored even when no move follows; a later move by link tap replaces it in
  // `fadeOutLastScene`.
  nextPanoOffset_ = offset;
  // A hit on the panorama already shown is treated as no hit.
  if (!id || *id == currentScene_->panoramaID()) return;
  // When the scene also proposes a camera position, the camera animates to it during the slide;
  // otherwise the current camera is kept without animation.
  if (updated) {
    startSceneChange(*id, position, true, kKRVKerblineInteractionDoubleTap);
  } else {
    startSceneChange(*id, kKRVKerblineInteractionDoubleTap);
  }
}

void KRVKerblineView::didTapPanorama(platform::GestureRecognizer& recognizer) {
  if (recognizer.state() != platform::GestureRecognizerState::kEnded) return;
  // A tap during a change leads nowhere (and must not replace the link the change slides by).
  if (lastScene_ || !currentScene_ || !currentScene_->hasLinks() || !navigationGestures_) return;
  auto overlay = currentScene_->overlay();
  if (!overlay) return;
  const platform::Point point = recognizer.locationInView(this);
  const platform::Size size = boundsSize();
  krvcore::renderer::GLScopedContext scope(context());
  krvcore::kerbline::KerblineLink link;
  // Links are drawn through the overlay camera, so the hit test uses that camera's matrix, with a
  // slop of `kTapSlop` points.
  if (!overlay->GetLinkForTap({static_cast<float>(point.x), static_cast<float>(point.y)},
                              {static_cast<float>(size.width), static_cast<float>(size.height)},
                              overlayCamera_->vp_matrix(), kTapSlop, &link)) {
    return;
  }
  // The offset cannot be computed until both records are known. `fadeOutLastScene` derives it from
  // this link once the new record is in.
  shouldComputeNextPanoOffsetFromLink_ = true;
  nextLink_ = link;
  startSceneChange(link.panoramaID, kKRVKerblineInteractionLinkTap);
}

// `startSceneChange` clears `allowDelayedTaps_`, so the single tap that belongs to a link tap or
// double tap reports nothing. It is then re-armed at the end of this method.
void KRVKerblineView::didTapAt(const platform::Point& point) {
  // The single tap that accompanied a link tap is swallowed once.
  if (allowDelayedTaps_) {
    auto d = delegate();
    long long entityID = 0;
    bool hitMarker = false;
    // Markers are hit-tested against the main camera's matrix, unlike links, and only when any
    // markers exist; a miss reports a plain tap with the point.
    if (currentScene_ && !markers_.empty()) {
      if (auto overlay = currentScene_->overlay()) {
        const platform::Size size = boundsSize();
        krvcore::renderer::GLScopedContext scope(context());
        hitMarker = overlay->GetMarkerForTap(
            {static_cast<float>(point.x), static_cast<float>(point.y)},
            {static_cast<float>(size.width), static_cast<float>(size.height)},
            camera_->vp_matrix(), kTapSlop, &entityID);
      }
    }
    if (d) {
      if (hitMarker) {
        d->kerblineViewDidTapMarker(*this, entityID);
      } else {
        d->kerblineViewDidTap(*this, point);
      }
    }
  }
  allowDelayedTaps_ = true;
}

// --- Scene changes.

void KRVKerblineView::startSceneChange(const std::string& panoramaID, int interactionType) {
  // The target is the current camera, so the camera neither jumps nor animates.
  startSceneChange(panoramaID, cameraPosition(), false, interactionType);
}

void KRVKerblineView::startSceneChange(const std::string& panoramaID,
                                       const CameraPosition& position, bool animateCamera,
                                       int interactionType) {
  // Only one change runs at a time. A start while an old scene is still kept is ignored, and the
  // delegate hears nothing of it.
  if (lastScene_) return;
  krvcore::renderer::EntityRenderer* renderer = entityRenderer();
  if (renderer == nullptr) return;
  {
    // `addTile` reads these fields from other threads, so the scene swap and the expected panorama
    // ID change together under the lock. This lets a tile be matched against a consistent pair.
    std::lock_guard<std::mutex> lock(sceneLock_);
    lastScene_ = currentScene_;
    currentScene_ = makeScene(false);
    nextPanoramaID_ = panoramaID;
  }
  nextCameraPosition_ = position;
  // A target equal to the camera (a field that is not a number never is) needs no animation.
  if (!animateCamera || position == cameraPosition()) {
    animateCameraAfterSceneChange_ = false;
    // The camera takes the target now. When animating, it waits for `fadeOutLastScene` instead, so
    // the camera moves over the same duration as the slide.
    WithoutActions([&] { setCameraPosition(position); });
  } else {
    animateCameraAfterSceneChange_ = true;
  }
  transitionStatus_ = kStatusStarted;
  // This swallows the single tap that reaches `didTapAt` after this gesture.
  allowDelayedTaps_ = false;
  // The change behavior holds this view as its transition view, and through it `fadeOutLastScene`
  // or `restoreLastScene` is called later.
  renderer->AddBehavior(MakeReffed<krvcore::kerbline::PanoramaChangeBehavior>(
      std::static_pointer_cast<krvcore::kerbline::KerblineTransitionView>(self())));
  if (lastScene_) {
    if (auto overlay = lastScene_->overlay()) {
      // `false` fades the old overlay out; `endSceneChange` passes `true` to fade the new one in.
      renderer->AddBehavior(MakeReffed<krvcore::kerbline::FadeBehavior<krvcore::kerbline::Overlay>>(
          overlay, false, kOverlayFadeDuration, nullptr));
    }
  }
  // The record is fetched by the owner once the new scene is in place, so that a record handed
  // back at once reaches the new scene.
  if (auto d = delegate()) {
    d->kerblineViewDidMoveToPanorama(*this, panoramaID, interactionType, nullptr, nullptr);
  }
}

void KRVKerblineView::cancelTransition() {
  // Only a change still waiting is marked; one already sliding runs to its end.
  if (transitionStatus_ == kStatusStarted) transitionStatus_ = kTransitionCancelled;
}

void KRVKerblineView::fadeOutLastScene() {
  krvcore::renderer::EntityRenderer* renderer = entityRenderer();
  // Without a renderer or either scene there is nothing to animate, so the change ends at once.
  if (renderer == nullptr || !lastScene_ || !currentScene_) {
    endSceneChange();
    return;
  }
  auto oldPanorama = lastScene_->panorama();
  auto newPanorama = currentScene_->panorama();
  if (shouldComputeNextPanoOffsetFromLink_) {
    nextPanoOffset_ = computePanoramaOffset(*lastScene_, *currentScene_, nextLink_);
    shouldComputeNextPanoOffsetFromLink_ = false;
  }
  const Vector3f o = nextPanoOffset_;
  // This maps the world offset into a panorama's local frame: tilt first, then the inverse of its
  // tile transform.
  auto inPanorama = [&o](const krvcore::kerbline::Panorama& panorama) {
    const Vector4f p = krvcore::renderer::InvertedOrIdentity(panorama.tileTransform()) *
                       (panorama.tiltMatrix() * Vector4f{o.x, o.y, o.z, 1});
    return Vector3f{p.x, p.y, p.z};
  };
  using krvcore::kerbline::TranslateBehavior;
  // The old panorama slides from 0 to −v and the new one from its own v to 0. Both therefore shift
  // the same way, which reads as moving forward.
  if (oldPanorama) {
    // The old panorama draws over the new one while it fades and slides away.
    oldPanorama->SetRenderPass(krvcore::kerbline::kPassPanorama2);
    std::weak_ptr<KRVKerblineView> weak = self();
    renderer->AddBehavior(MakeReffed<krvcore::kerbline::FadeBehavior<krvcore::kerbline::Panorama>>(
        oldPanorama, false, kSceneChangeDuration, [weak] {
          if (auto view = weak.lock()) view->endSceneChange();
        }));
    const Vector3f v = inPanorama(*oldPanorama);
    renderer->AddBehavior(MakeReffed<TranslateBehavior>(oldPanorama, Vector3f{0, 0, 0},
                                                        Vector3f{-v.x, -v.y, -v.z},
                                                        kSceneChangeDuration));
  }
  if (newPanorama) {
    renderer->AddBehavior(MakeReffed<TranslateBehavior>(newPanorama, inPanorama(*newPanorama),
                                                        Vector3f{0, 0, 0}, kSceneChangeDuration));
  }
  if (animateCameraAfterSceneChange_) {
    setCameraPosition(nextCameraPosition_, kSceneChangeDuration);
    animateCameraAfterSceneChange_ = false;
  }
  // With no old panorama nothing fades, so nothing would call `endSceneChange` later.
  if (!oldPanorama) endSceneChange();
}

void KRVKerblineView::endSceneChange() {
  if (lastScene_) {
    // The old scene's renderer resources are released before the scene pointer is dropped.
    lastScene_->cleanupRenderer();
    lastScene_ = nullptr;
  }
  transitionStatus_ = kStatusIdle;
  krvcore::renderer::EntityRenderer* renderer = entityRenderer();
  // The overlay of the current scene fades back in; the old overlay was faded out when the change
  // started.
  if (renderer == nullptr || !currentScene_) return;
  if (auto overlay = currentScene_->overlay()) {
    renderer->AddBehavior(MakeReffed<krvcore::kerbline::FadeBehavior<krvcore::kerbline::Overlay>>(
        overlay, true, kOverlayFadeDuration, nullptr));
  }
}

void KRVKerblineView::restoreLastScene() {
  if (!lastScene_) return;
  std::shared_ptr<KRVKerblineScene> abandoned;
  {
    std::lock_guard<std::mutex> lock(sceneLock_);
    abandoned = std::move(currentScene_);
    currentScene_ = std::move(lastScene_);
    lastScene_ = nullptr;
    // Tiles of the panorama shown again are welcome again.
    nextPanoramaID_ = currentScene_ ? currentScene_->panoramaID() : std::string();
  }
  // The abandoned scene is cleaned up outside the lock, so `addTile` is not held up meanwhile.
  if (abandoned) abandoned->cleanupRenderer();
  animateCameraAfterSceneChange_ = false;
  shouldComputeNextPanoOffsetFromLink_ = false;
  // `lastScene_` is already null here, so this only resets the status and fades the restored
  // overlay in.
  endSceneChange();
}

// This jumps straight to a record without any slide. A pending change is undone first, so a stale
// old scene never lingers.
void KRVKerblineView::sceneChangeToPanorama(
    const std::shared_ptr<const KRVKerblinePanoramaData>& record) {
  if (lastScene_) restoreLastScene();
  if (record && entityRenderer() != nullptr) {
    {
      std::lock_guard<std::mutex> lock(sceneLock_);
      lastScene_ = currentScene_;
      currentScene_ = makeScene(false);
      nextPanoramaID_ = record->panoramaID();
    }
    animateCameraAfterSceneChange_ = false;
    setPanoramaData(record);
    // Ending at once discards the previous scene without any fade or slide.
    endSceneChange();
  } else if (record) {
    // The record comes back through the delegate's reload once a renderer exists.
    std::lock_guard<std::mutex> lock(sceneLock_);
    nextPanoramaID_ = record->panoramaID();
    // This flag marks the record as one to be handed back through the delegate's reload once a
    // renderer exists.
    shouldRecreateScene_ = true;
  } else {
    // A null record clears the view and releases the shown scene's resources.
    std::shared_ptr<KRVKerblineScene> dropped;
    {
      std::lock_guard<std::mutex> lock(sceneLock_);
      dropped = std::move(currentScene_);
      currentScene_ = nullptr;
      nextPanoramaID_.clear();
    }
    if (dropped) dropped->cleanupRenderer();
    transitionStatus_ = kStatusIdle;
  }
}

Vector3f KRVKerblineView::computePanoramaOffset(const KRVKerblineScene& from,
                                                const KRVKerblineScene& to,
                                                const krvcore::kerbline::KerblineLink& link) {
  // Without both records there is no distance, so there is no slide.
  if (!from.panoramaData() || !to.panoramaData()) return {0, 0, 0};
  const float a = link.heading - krvcore::kerbline::kKerblinePi;
  const float d = static_cast<float>(
      KRVCoordinatesDistance(from.panoramaData()->coordinate(), to.panoramaData()->coordinate()));
  // The link heading is reversed and the distance laid along it. For a link heading of 0 and 10
  // metres, a = −π, which gives (10·sin(−π), 0, −10·cos(−π)) ≈ (0, 0, 10).
  return {d * std::sin(a), 0, -d * std::cos(a)};
}
