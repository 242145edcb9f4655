#pragma once

#include <atomic>
#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/foreground_dispatch_queue.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlases_context.h"
#include "mapview/gesture_handler_view.h"
#include "model/coordinate.h"
#include "model/vector3f.h"
#include "panoramas/engine/camera.h"
#include "panoramas/engine/camera_group.h"
#include "panoramas/engine/camera_position.h"
#include "panoramas/engine/kerbline_link.h"
#include "panoramas/engine/kerbline_marker_draw_style.h"
#include "panoramas/engine/kerbline_scene.h"
#include "panoramas/engine/overlay_camera.h"
#include "panoramas/engine/panorama_change_behavior.h"
#include "panoramas/kerbline_layer.h"
#include "panoramas/kerbline_panorama_data.h"
#include "panoramas/kerbline_tile_data.h"
#include "panoramas/kerbline_tile_index.h"
#include "panoramas/kerbline_view_delegate.h"
#include "platform/ui/tap_gesture_recognizer.h"

// The internal GL view that draws one panorama at a time (and the one it leaves during a move).
// It owns the panorama cameras, the scenes, the atlases of markers and road names and the table
// of markers; it picks the image tiles to fetch next and feeds fetched tiles to the scene. Its
// camera lives in the keys of its layer. Gestures turn and zoom the camera; a tap on a link arrow
// or a double tap on the image starts a move to a neighbour, which cross-fades and slides from
// the old scene to the new one once the new panorama's first tile is in. Main thread only,
// except addTile.
class KRVKerblineView : public KRVGestureHandlerView,
                        public krvcore::kerbline::KerblineTransitionView {
 public:
  static constexpr uint32_t kGestures =
      kKRVGesturePan | kKRVGesturePinch | kKRVGestureZoomIn | kKRVGestureSingleTap;
  // Slop of link and marker taps, in points.
  static constexpr float kTapSlop = 10;
  // The single-precision value nearest 5/6 s: the fade and slides of a move.
  static constexpr double kSceneChangeDuration = 0.8333333134651184;
  static constexpr double kOverlayFadeDuration = 0.2;
  // A level is fine enough once its texel angle is below this many screen pixel angles.
  static constexpr double kTexelToPixelRatio = 1.6;
  static constexpr size_t kMaxTilesToLoad = 2;
  static constexpr int32_t kStatusIdle = 0;
  static constexpr int32_t kStatusStarted = 1;

  // Null when the renderer view cannot be made. The queue is where tiles are decoded.
  static std::shared_ptr<KRVKerblineView> create(
      const platform::Rect& frame, std::shared_ptr<KRVDisplayLink> displayLink,
      std::shared_ptr<KRVForegroundDispatchQueue> foregroundQueue);
  ~KRVKerblineView() override;

  std::shared_ptr<platform::Layer> makeLayer() const override;
  const std::shared_ptr<KRVKerblineLayer>& kerblineLayer() const { return layer_; }

  std::shared_ptr<KRVKerblineViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KRVKerblineViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Camera (radians).
  krvcore::kerbline::CameraPosition cameraPosition() const;
  // Animated or not as the current transaction says.
  void setCameraPosition(const krvcore::kerbline::CameraPosition& position);
  void setCameraPosition(const krvcore::kerbline::CameraPosition& position, double duration);
  // Every camera animation stops where it shows now.
  void stopAndRemoveAllAnimations();
  // Hands the presented camera to the next frame, then tells the delegate.
  void updateCamera();
  void sizeDidChange();

  std::string panoramaID() const;
  bool linksHidden() const { return linksHidden_; }
  void setLinksHidden(bool hidden);
  bool streetNamesHidden() const { return streetNamesHidden_; }
  void setStreetNamesHidden(bool hidden);
  bool navigationGestures() const { return navigationGestures_; }
  void setNavigationGestures(bool enabled) { navigationGestures_ = enabled; }
  int zoomLevelCount() const;
  // Also the clear colour of the frames.
  void setBackgroundColor(std::optional<platform::Color> color) override;

  // Tiles.
  std::vector<KRVKerblineTileIndex> tilesToLoad();
  bool isTileLoadedAtZoomLevel(int zoomLevel, int xIndex, int yIndex) const;
  // Drops every tile outside the camera's window (memory warnings).
  void cullAggressively();

  // Records and tiles.
  void setPanoramaData(const std::shared_ptr<const KRVKerblinePanoramaData>& record);
  // Any thread.
  void addTile(const std::shared_ptr<const KRVKerblineTileData>& tile);
  void addedTile(const KRVKerblineTileIndex& index);
  void ignoredTile(const KRVKerblineTileIndex& index);

  // Markers. Identifier 0 asks for a new marker; an unknown non-zero identifier answers 0.
  long long updateMarker(const std::shared_ptr<const KRVKerblineMarkerDrawStyle>& style,
                         const KRVCoordinate* position, long long entityID);
  void removeMarker(long long entityID);
  void updateMarkersForNewScene();

  // Projection against the presented camera, in view points; NaN for what is not on screen.
  platform::Point projectOrientation(const float orientation[2]) const;
  std::array<float, 2> unprojectPoint(const platform::Point& point) const;
  krvcore::base::reffed_ptr<krvcore::kerbline::Camera> viewCameraCopy() const;

  // Scene changes.
  void sceneChangeToPanorama(const std::shared_ptr<const KRVKerblinePanoramaData>& record);
  void startSceneChange(const std::string& panoramaID, int interactionType);
  void startSceneChange(const std::string& panoramaID,
                        const krvcore::kerbline::CameraPosition& position, bool animateCamera,
                        int interactionType);
  // A change still waiting for its first tile is undone at the next frame.
  void cancelTransition();
  void fadeOutLastScene() override;
  void endSceneChange();
  void restoreLastScene() override;
  int transitionStatus() const override { return transitionStatus_; }
  static krvcore::math::Vector3f computePanoramaOffset(const KRVKerblineScene& from,
                                                       const KRVKerblineScene& to,
                                                       const krvcore::kerbline::KerblineLink& link);

  const std::string& nextPanoramaID() const { return nextPanoramaID_; }
  const std::shared_ptr<KRVKerblineScene>& currentScene() const { return currentScene_; }
  const std::shared_ptr<KRVKerblineScene>& lastScene() const { return lastScene_; }
  const krvcore::base::reffed_ptr<krvcore::kerbline::Camera>& camera() const { return camera_; }
  const krvcore::base::reffed_ptr<krvcore::kerbline::OverlayCamera>& overlayCamera() const {
    return overlayCamera_;
  }
  const std::shared_ptr<platform::TapGestureRecognizer>& panoramaTap() const {
    return panoramaTap_;
  }

  // Gestures.
  void willStartPanFrom(const platform::Point& point) override;
  void didPanTo(const platform::Point& point) override;
  void didPanRelative(double dx, double dy);
  void willStartZoom() override;
  void didZoomRelative(double scale) override;
  void didZoomStepAt(const platform::Point& point, bool zoomingIn) override;
  void didTapAt(const platform::Point& point) override;
  void didTapPanorama(platform::GestureRecognizer& recognizer);

 protected:
  void didCreatePyrelleRenderer(KRVPyrelleRenderer& renderer) override;
  void willDestroyPyrelleRenderer(KRVPyrelleRenderer& renderer) override;
  std::vector<krvcore::renderer::RenderBin*> pyrelleRenderBins() override;

 private:
  class SizeListener;

  void initKerblineView(std::shared_ptr<KRVForegroundDispatchQueue> foregroundQueue);
  std::shared_ptr<KRVKerblineView> self();
  std::shared_ptr<KRVKerblineScene> makeScene(bool firstScene) const;
  void forgetDecoding(const KRVKerblineTileIndex& index);
  // The view's size as the camera sees it.
  platform::Size boundsSize() const { return bounds().size; }

  std::shared_ptr<KRVKerblineLayer> layer_;
  std::weak_ptr<KRVKerblineViewDelegate> delegate_;
  krvcore::base::reffed_ptr<krvcore::kerbline::Camera> camera_;
  krvcore::base::reffed_ptr<krvcore::kerbline::OverlayCamera> overlayCamera_;
  krvcore::base::reffed_ptr<krvcore::kerbline::CameraGroup> cameras_;
  std::shared_ptr<KRVKerblineScene> currentScene_;
  std::shared_ptr<KRVKerblineScene> lastScene_;
  std::string nextPanoramaID_;
  krvcore::kerbline::CameraPosition nextCameraPosition_;
  bool animateCameraAfterSceneChange_ = false;
  int32_t transitionStatus_ = kStatusIdle;
  bool allowDelayedTaps_ = true;
  krvcore::math::Vector3f nextPanoOffset_{0, 0, 0};
  krvcore::kerbline::KerblineLink nextLink_;
  bool shouldComputeNextPanoOffsetFromLink_ = false;
  platform::Point anchorPoint_;
  float startingZoomForPinch_ = 1;
  bool shouldRecreateScene_ = false;
  krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> context_;

  struct MarkerRecord {
    std::shared_ptr<const KRVKerblineMarkerDrawStyle> style;
    KRVCoordinate position;
  };
  std::map<long long, MarkerRecord> markers_;

  // Tiles handed to the scene and not yet reported back; any thread.
  mutable std::mutex decodingLock_;
  std::unordered_set<KRVKerblineTileIndex> tilesBeingDecoded_;
  // Guards the writes of the current scene and of nextPanoramaID_ (main thread) against the
  // reads of addTile (any thread).
  mutable std::mutex sceneLock_;
  std::shared_ptr<KRVForegroundDispatchQueue> glForegroundDispatchQueue_;
  bool linksHidden_ = false;
  bool streetNamesHidden_ = false;
  bool navigationGestures_ = true;
  std::unique_ptr<SizeListener> sizeListener_;
  std::shared_ptr<platform::TapGestureRecognizer> panoramaTap_;
};
