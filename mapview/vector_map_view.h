#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/callout_shared_state.h"
#include "labels/texture_atlases_context.h"
#include "mapview/billing_point_recording.h"
#include "mapview/entity_provider.h"
#include "mapview/gesture_handler_view.h"
#include "mapview/gesture_recognizer_source.h"
#include "mapview/map_view_indoor.h"
#include "mapview/points_entity_provider.h"
#include "mapview/screenshot_overlay.h"
#include "mapview/vector_map_layer.h"
#include "mapview/vector_map_resources.h"
#include "mapview/vector_map_view_accessibility.h"
#include "mapview/vector_map_view_delegate.h"
#include "mapview/vector_map_view_providers.h"
#include "mapview/vector_map_view_taps.h"
#include "model/coordinate.h"
#include "model/coordinate_rectangle.h"
#include "model/point_2d.h"
#include "platform/foundation/notification_center.h"
#include "renderer/behavior.h"
#include "services/analytics.h"
#include "vector/camera.h"
#include "vector/camera_position.h"

class KRVGLTileProvider;

// Ids of the behaviours that switch drawing on and off.
extern const char kKRVEnableRenderingBehaviorID[];
extern const char kKRVDisableRenderingBehaviorID[];

// The bearing value that means "no bearing".
inline constexpr double kKRVAngleInvalid = -1;

// Performance modes (bit masks): labels, roads, only the required base tiles.
inline constexpr uint64_t kKRVPerformanceModeLabels = 1;
inline constexpr uint64_t kKRVPerformanceModeRoads = 2;
inline constexpr uint64_t kKRVPerformanceModeFetchOnlyRequiredBaseTiles = 4;

// The provider resources of one renderer.
class KRVColoredOverlayEntityProvider;

class KRVVectorMapViewEntityProviderResources : public KRVEntityProviderResources {
 public:
  using KRVEntityProviderResources::KRVEntityProviderResources;
};

// The internal view behind the public map view: it turns the map model into pictures on its GL
// layer. It owns the two map cameras (the behaviour camera the passes draw with, and the view
// camera for conversions and hit tests on the main thread), the entity providers, the camera
// keys of its layer and the responses to gestures, and reports to the public map view through
// one delegate. Main thread only.
class KRVVectorMapView : public KRVGestureHandlerView,
                         public KRVVectorMapLayerOwner,
                         public KRVEntityUIHandler,
                         public platform::AnimationDelegate {
 public:
  static constexpr uint32_t kInitialGestures = 511;
  // Camera keys: the five gesture keys and the look-ahead.
  static const std::array<const char*, 6>& CameraPropertyKeys();

  // Null when an offscreen view cannot get a GL context. Bit 0 of flags says whether my-location
  // is available; `networkMonitor` is the object of the network notifications to listen for;
  // the recognisers come from the source (the default one when null).
  static std::shared_ptr<KRVVectorMapView> create(
      const platform::Rect& frame, std::shared_ptr<KRVDisplayLink> displayLink,
      std::shared_ptr<KRVEntityRendererViewOffscreenSink> offscreenSink,
      std::shared_ptr<void> networkMonitor, uint64_t flags,
      std::shared_ptr<KRVGestureRecognizerSource> recognizerSource = nullptr);

  KRVVectorMapView() = default;
  ~KRVVectorMapView() override;

  std::shared_ptr<platform::Layer> makeLayer() const override;
  KRVVectorMapLayer& mapLayer() const { return *mapLayer_; }
  // The map exposes elements of its own rather than being one.
  bool isAccessibilityElement() const override { return false; }

  // The screen reader walks the map's accessibility container in place of the view.
  int64_t accessibilityElementCount() override {
    return accessibility_->accessibilityElementCount();
  }
  std::shared_ptr<platform::AccessibilityObject> accessibilityElementAtIndex(
      int64_t index) override {
    return accessibility_->accessibilityElementAtIndex(index);
  }
  int64_t indexOfAccessibilityElement(const platform::AccessibilityObject* element) override {
    return accessibility_->indexOfAccessibilityElement(element);
  }
  bool accessibilityScroll(platform::AccessibilityScrollDirection direction) override {
    return accessibility_->accessibilityScroll(direction);
  }
  const std::shared_ptr<KRVVectorMapViewAccessibility>& accessibility() const {
    return accessibility_;
  }
  const KRVVectorMapViewTaps& taps() const { return taps_; }

  // KRVEntityUIHandler.
  void addTappableUIItem(const std::shared_ptr<KRVEntityTappableUIItem>& item) override {
    taps_.addTappableUIItem(item);
  }
  void removeTappableUIItem(const std::shared_ptr<KRVEntityTappableUIItem>& item) override {
    taps_.removeTappableUIItem(item);
  }
  void replaceTappableUIItem(const std::shared_ptr<KRVEntityTappableUIItem>& oldItem,
                             const std::shared_ptr<KRVEntityTappableUIItem>& newItem) override {
    taps_.replaceTappableUIItem(oldItem, newItem);
  }
  void pushTappableClassState(const KRVEntityTapClassStatusSet& status) override {
    taps_.pushTappableClassState(status);
  }
  KRVEntityTapClassStatusSet popTappableClassState() override {
    return taps_.popTappableClassState();
  }
  void addAccessibleUIItem(const std::shared_ptr<KRVEntityAccessibleUIItem>& item) override {
    accessibility_->addAccessibleUIItem(item);
  }
  void removeAccessibleUIItem(const std::shared_ptr<KRVEntityAccessibleUIItem>& item) override {
    accessibility_->removeAccessibleUIItem(item);
  }
  void replaceAccessibleUIItem(const std::shared_ptr<KRVEntityAccessibleUIItem>& oldItem,
                               const std::shared_ptr<KRVEntityAccessibleUIItem>& newItem) override {
    accessibility_->replaceAccessibleUIItem(oldItem, newItem);
  }
  void startAccessibleUIItemTransaction() override {
    accessibility_->startAccessibleUIItemTransaction();
  }
  void commitAccessibleUIItemTransaction() override {
    accessibility_->commitAccessibleUIItemTransaction();
  }

  // Delegate (held weakly).
  std::shared_ptr<KRVVectorMapViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KRVVectorMapViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Providers and behaviours.
  void addEntityProvider(const std::shared_ptr<KRVEntityProvider>& provider);
  void removeEntityProvider(const std::shared_ptr<KRVEntityProvider>& provider);
  const std::vector<std::shared_ptr<KRVEntityProvider>>& entityProviders() const {
    return entityProviders_;
  }
  void addBehavior(const krvcore::base::reffed_ptr<krvcore::renderer::Behavior>& behavior);
  void removeBehavior(const krvcore::base::reffed_ptr<krvcore::renderer::Behavior>& behavior);

  // The built-in providers, registered as they are handed over.
  void setTilesEntityProvider(std::shared_ptr<KRVVectorMapTilesProvider> provider);
  const std::shared_ptr<KRVVectorMapTilesProvider>& tilesEntityProvider() const {
    return tilesEntityProvider_;
  }
  void setLabelsEntityProvider(std::shared_ptr<KRVVectorMapLabelsProvider> provider);
  void setMyLocationEntityProvider(std::shared_ptr<KRVVectorMapMyLocationProvider> provider);
  const std::shared_ptr<KRVVectorMapLabelsProvider>& labelsEntityProvider() const {
    return labelsEntityProvider_;
  }
  // Made with the view, after the other built-in providers.
  const std::shared_ptr<KRVPointsEntityProvider>& pointsEntityProvider() const {
    return pointsEntityProvider_;
  }

  // Drawing resources. Without a shared cache the delegate is asked for one when a renderer is
  // created.
  std::shared_ptr<KRVSharedResourceCache> sharedResourceCache() const {
    return sharedResourceCache_;
  }
  void setSharedResourceCache(std::shared_ptr<KRVSharedResourceCache> cache) {
    sharedResourceCache_ = std::move(cache);
  }
  const std::shared_ptr<KRVVectorMapResources>& vectorMapResources() const { return resources_; }
  // One per renderer; null without one.
  const krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& textureAtlasesContext()
      const {
    return textureAtlasesContext_;
  }
  // Renderers created while a recorder is set report the map's camera to it.
  void setBillingPointRecorder(std::shared_ptr<KRVBillingPointRecording> recorder) {
    billingPointRecorder_ = std::move(recorder);
  }
  const krvcore::base::reffed_ptr<krvcore::renderer::Behavior>& billingPointRecorderBehavior()
      const {
    return billingPointRecorderBehavior_;
  }
  // Reports the map's camera to the billing recorder at once, whether or not it moved; nothing
  // without a recorder.
  void forceSendBillingPoint();
  // The analytics whose frame timer times this view's frames (null: none).
  const std::shared_ptr<KRVAnalytics>& analytics() const { return analytics_; }
  void setAnalytics(std::shared_ptr<KRVAnalytics> analytics);
  // Returns once the glyphs asked for so far (those of the labels of the frames drawn) are in
  // the glyph cache; at once without a renderer.
  void waitUntilAllGlyphsLoaded();
  // Empties the label texture atlases; the next frame fills them again. Nothing without a
  // renderer.
  void clearTextureCaches();
  // The state every callout of this map shares; made with the view, kept for its life.
  krvcore::base::reffed_ptr<krvcore::vector::CalloutSharedState> calloutState() const {
    return calloutState_;
  }

  // The still image standing in for the map during a layer-tree capture, or null.
  std::shared_ptr<platform::ImageView> screenshotOverlayView() const {
    return screenshotOverlay_ ? screenshotOverlay_->snapshotOverlay() : nullptr;
  }

  // Settings.
  bool isNightMode() const;
  void setNightMode(bool night);
  bool isBuildingsEnabled() const;
  void setBuildingsEnabled(bool enabled);
  bool shouldMakePOIsTappable() const;
  void setMakePOIsTappable(bool tappable);
  // Raster layers drawn over the map (application tile layers); nothing without a tiles
  // provider.
  void addOverlayTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider);
  void removeOverlayTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider);
  int mapImageMode() const;
  void setMapImageMode(int imageMode, int vectorMode);
  bool isLabelingEnabled() const;
  void setLabelingEnabled(bool enabled);
  bool cameraFollowsUser() const { return cameraFollowsUser_; }
  void setCameraFollowsUser(bool follows);
  bool isNavigating() const { return navigating_; }
  void setNavigating(bool navigating);
  bool userLocationUnknownOrStale() const { return userLocationUnknownOrStale_; }
  void setUserLocationUnknownOrStale(bool stale);
  int locationDotMode() const;
  void networkWasLost();
  void networkWasFound();
  void didReceiveMemoryWarning() {}

  // My location.
  bool isMyLocationEnabled() const { return myLocationEnabled_; }
  void setMyLocationEnabled(bool enabled);
  bool isMyLocationAvailable() const { return myLocationAvailable_; }
  void setMyLocationAvailable(bool available);
  void setMyLocationTapEnabled(bool enabled);
  double userBearing() const { return userBearing_; }
  void setUserBearing(double bearing);
  void myLocationEntityProviderWasTapped();

  // Indoor maps (vector_map_view_indoor.cc): on while the indoor objects exist, which the indoor
  // layer's maker makes; without a maker the switch stays off.
  bool isIndoorEnabled() const { return indoor_ != nullptr; }
  void setIndoorEnabled(bool enabled);
  const std::shared_ptr<KRVMapIndoor>& indoor() const { return indoor_; }
  // Dims the map outside the focused building while its active level lies below ground;
  // registered only while indoor maps are on.
  const std::shared_ptr<KRVColoredOverlayEntityProvider>& dimmingEntityProvider() const {
    return dimmingEntityProvider_;
  }
  // The indoor level drawn at the coordinate; invalid for none.
  krvcore::model::IndoorID levelIDForCoordinate(KRVCoordinate coordinate) const;

  // Status.
  bool isMapStable() const;
  void lastUpdateHadAllTiles();
  void lastUpdateHadPendingTiles();
  bool isLoadingTiles() const { return isLoadingTiles_; }
  void didUpdateVisibleCopyrights(const std::vector<std::string>& copyrights,
                                  const std::vector<std::string>& imageryCopyrights, int year);

  // Performance modes: nesting counters per bit.
  void enablePerformanceMode(uint64_t mode) override;
  void disablePerformanceMode(uint64_t mode);
  bool isPerformanceModeOn(uint64_t mode) const;

  // Rendering switch, carried into the next frame.
  void enableRenderingAndRedraw();
  void disableRendering();

  // Cameras.
  krvcore::base::reffed_ptr<krvcore::vector::Camera> behaviorCamera() const {
    return behaviorCamera_;
  }
  krvcore::base::reffed_ptr<krvcore::vector::Camera> viewCameraCopy() const;

  // --- Camera keys (clamped setters; getters read the layer's model values).
  double cameraLatitude() const;
  void setCameraLatitude(double latitude);
  double cameraLongitude() const;
  void setCameraLongitude(double longitude);
  double cameraBearing() const;
  void setCameraBearing(double bearing);
  float cameraZoomLevel() const;
  void setCameraZoomLevel(float zoom);
  double cameraViewingAngle() const;
  void setCameraViewingAngle(double angle);
  void setCameraViewingAngleUnclamped(double angle);
  float cameraLookAhead() const;
  void setCameraLookAhead(float lookAhead);
  double userLatitude() const;
  void setUserLatitude(double latitude);
  double userLongitude() const;
  void setUserLongitude(double longitude);
  double userAccuracy() const;
  void setUserAccuracy(double accuracy);
  krvcore::vector::CameraPosition cameraPosition() const;

  float minZoom() const { return minZoom_; }
  void setMinZoom(float zoom);
  float maxZoom() const { return maxZoom_; }
  void setMaxZoom(float zoom);
  KRVCoordinateRectangle cameraAreaRestriction() const { return cameraAreaRestriction_; }
  void setCameraAreaRestriction(KRVCoordinateRectangle restriction);
  bool isOverTiltEnabled() const { return overTiltEnabled_; }
  void setOverTiltEnabled(bool enabled) { overTiltEnabled_ = enabled; }
  void setFutureFrame(const platform::Rect& frame) { futureFrame_ = frame; }
  uint64_t activeCameraAnimationCount() const { return activeCameraAnimationCount_; }
  void setActiveCameraAnimationCount(uint64_t count) { activeCameraAnimationCount_ = count; }
  uint64_t cameraChangeReason() const { return cameraChangeReason_; }
  int overTiltDirection() const { return overTiltDirection_; }
  bool viewCameraHasRealPosition() const { return viewCameraHasRealPosition_; }

  void clampToMaxViewingAngle();
  void limitCameraZoomLevel();
  void stopAndRemoveAllAnimations();
  void incrementCameraMovementWithType(int type);
  void decrementCameraMovementWithType(int type);

  // platform::AnimationDelegate: the view hears its layer's camera animations.
  void animationDidStart(const std::shared_ptr<platform::Animation>& animation) override;
  void animationDidStop(const std::shared_ptr<platform::Animation>& animation,
                        bool finished) override;

  void viewRenderTargetChangedSize();

  // --- Gesture hooks (called by the gesture handling of the base class).
  void willStartGestures() override;
  void didEndGestures() override;
  void didEndGesturesIsReset(bool reset);
  void resetGestureState() override;
  void willStartPanFrom(const platform::Point& point) override;
  void didPanTo(const platform::Point& point) override;
  void willStartPanDeceleration() override;
  void didEndPanDeceleration() override;
  void willStartZoom() override;
  void didZoomRelative(double scale) override;
  void willStartZoomDeceleration() override;
  void didEndZoomDeceleration() override;
  void willStartTilt() override;
  void didTiltRelative(double delta) override;
  void willStartRotation() override;
  void didRotateRelative(double radians) override;
  void willStartRotationDeceleration() override;
  void didEndRotationDeceleration() override;
  void didZoomStepAt(const platform::Point& point, bool zoomingIn) override;
  void didTapAt(const platform::Point& point) override { taps_.didTapAt(*this, point); }
  void didStartLongPressAt(const platform::Point& point) override {
    taps_.didStartLongPressAt(*this, point);
  }
  bool didStartForceTouchAt(const platform::Point& point) override {
    return taps_.didStartForceTouchAt(*this, point);
  }
  void handleZoomIn(const platform::Point& point);
  void handleZoomOut(const platform::Point& point);

  // --- Conversions.
  krvcore::model::Point2D mapPointFromWindowCoords(const platform::Point& point, bool* valid) const;
  platform::Point createScreenPointFromLatitude(double latitude, double longitude) const;
  void panToScreenPoint(const platform::Point& point);
  void panToMapPoint(krvcore::model::Point2D point);
  krvcore::vector::CameraPosition cameraPositionForRect(const krvcore::model::Point2D& low,
                                                        const krvcore::model::Point2D& high,
                                                        const platform::Rect& viewRect) const;
  KRVCoordinate repositionCoordinate(KRVCoordinate coordinate, const platform::Rect& newFrame,
                                     const platform::Rect& oldFrame,
                                     const std::string& contentsGravity) override;
  // Any pending frame is taken now.
  void setFrame(const platform::Rect& frame);
  // The bounding box of the ground the view camera sees.
  KRVCoordinateRectangle viewport() const;

  // KRVVectorMapLayerOwner.
  krvcore::renderer::EntityRenderer* mapLayerEntityRenderer() const override {
    return entityRenderer();
  }
  float minZoomForCamera() const override { return minZoomForCamera_; }
  void setUserPosition(const krvcore::model::Point2D& position, double bearing,
                       double accuracy) override;
  void layerDidUpdateCameraPosition() override;
  platform::Rect futureFrame() const override { return futureFrame_; }
  std::shared_ptr<platform::AnimationDelegate> cameraAnimationDelegate() override;

 protected:
  void didCreatePyrelleRenderer(KRVPyrelleRenderer& renderer) override;
  void willDestroyPyrelleRenderer(KRVPyrelleRenderer& renderer) override;
  void didDestroyRenderer() override;
  std::vector<krvcore::renderer::RenderBin*> pyrelleRenderBins() override;

 private:
  class SizeListener;
  class IndoorListener;

  void initMapView(std::shared_ptr<void> networkMonitor, uint64_t flags);
  void insertEntityProvider(const std::shared_ptr<KRVEntityProvider>& provider,
                            std::vector<std::shared_ptr<KRVEntityProvider>>::iterator position);
  // Keeps the built-in providers in the order labels, tiles, my-location, points, whatever
  // order they are handed over in.
  void addBuiltInEntityProvider(const std::shared_ptr<KRVEntityProvider>& provider);
  void indoorDidUpdateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                                      const std::shared_ptr<KRVIndoorBuilding>& from,
                                      const std::shared_ptr<KRVIndoorLevel>& level);
  void indoorDidChangeActiveLevel(krvcore::model::IndoorID levelID);
  void makeDimmingEntityProvider();
  // Drops the indoor objects without reports (the view goes).
  void releaseIndoor();
  void updateMyLocationMode();
  void updateEntityProvidersWithMyLocation();
  void updateMyLocationProviderEnabled();
  void postRenderingSwitch(bool enable);
  // Sets a camera key without asking anything of the transaction.
  void setLayerValue(const char* key, double value);
  // World units per point at the view camera's target.
  double worldUnitsPerPoint(const krvcore::vector::Camera& camera) const;
  std::shared_ptr<KRVVectorMapView> self();

  std::shared_ptr<KRVVectorMapLayer> mapLayer_;
  std::weak_ptr<KRVVectorMapViewDelegate> delegate_;
  std::vector<std::shared_ptr<KRVEntityProvider>> entityProviders_;
  std::map<krvcore::renderer::Behavior*, krvcore::base::reffed_ptr<krvcore::renderer::Behavior>>
      behaviors_;
  std::shared_ptr<KRVVectorMapTilesProvider> tilesEntityProvider_;
  std::shared_ptr<KRVVectorMapLabelsProvider> labelsEntityProvider_;
  // Registered with the labels provider while a renderer exists.
  krvcore::base::reffed_ptr<krvcore::vector::LabelingBehavior::Listener> labelingUpdateListener_;
  std::shared_ptr<KRVVectorMapMyLocationProvider> myLocationEntityProvider_;
  std::shared_ptr<KRVPointsEntityProvider> pointsEntityProvider_;
  std::shared_ptr<KRVSharedResourceCache> sharedResourceCache_;
  std::shared_ptr<KRVVectorMapResources> resources_;
  krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> textureAtlasesContext_;
  std::shared_ptr<KRVVectorMapViewEntityProviderResources> entityProviderResources_;
  std::shared_ptr<KRVBillingPointRecording> billingPointRecorder_;
  krvcore::base::reffed_ptr<krvcore::renderer::Behavior> billingPointRecorderBehavior_;
  std::shared_ptr<KRVAnalytics> analytics_;
  const krvcore::base::reffed_ptr<krvcore::vector::CalloutSharedState> calloutState_ =
      krvcore::base::MakeReffed<krvcore::vector::CalloutSharedState>();
  // While an on-screen renderer exists: keeps the map visible to layer-tree captures.
  std::unique_ptr<KRVScreenshotOverlay> screenshotOverlay_;
  std::unique_ptr<SizeListener> sizeListener_;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> behaviorCamera_;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> viewCamera_;
  std::vector<platform::NotificationObserverToken> observers_;
  std::shared_ptr<platform::AnimationDelegate> weakAnimationDelegate_;
  KRVVectorMapViewTaps taps_;
  // Made once the view is owned, as it holds the view weakly.
  std::shared_ptr<KRVVectorMapViewAccessibility> accessibility_;
  std::shared_ptr<KRVColoredOverlayEntityProvider> dimmingEntityProvider_;
  std::shared_ptr<KRVMapIndoor> indoor_;
  std::shared_ptr<IndoorListener> indoorListener_;

  bool myLocationEnabled_ = true;
  bool myLocationAvailable_ = false;
  bool myLocationTapEnabled_ = false;
  bool userLocationUnknownOrStale_ = false;
  bool cameraFollowsUser_ = false;
  bool navigating_ = false;
  double userBearing_ = kKRVAngleInvalid;
  bool isLoadingTiles_ = false;
  uint32_t labelsPerformanceCounter_ = 0;
  uint32_t roadsPerformanceCounter_ = 0;
  uint32_t fetchOnlyRequiredBaseTilesPerformanceCounter_ = 0;

  // Camera control.
  bool viewCameraHasRealPosition_ = false;
  krvcore::vector::CameraPosition oldCameraPosition_;
  float minZoom_ = 2.0f;
  float maxZoom_ = 21.0f;
  float minZoomForCamera_ = 2.0f;
  float lastAspectRatio_ = 0;
  KRVCoordinateRectangle cameraAreaRestriction_ = kKRVCoordinateRectangleInvalid;
  uint64_t cameraChangeReason_ = 0;
  uint64_t cameraMovementTypeFlags_ = 0;
  int32_t cameraMovementCounter_ = 0;
  uint64_t activeCameraAnimationCount_ = 0;
  bool shouldCallMapSettled_ = false;
  float startingZoomForPinch_ = 0;
  double startingAngleForTilt_ = 0;
  double startingAngleForRotate_ = 0;
  int32_t overTiltDirection_ = 0;
  bool overTiltEnabled_ = true;
  bool panInProjectedSpace_ = false;
  krvcore::model::Point2D anchorGroundLocation_;
  platform::Point anchorScreenLocation_;
  platform::Rect futureFrame_;
};
