#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "mapview/camera_position.h"
#include "mapview/coordinate_bounds.h"
#include "mapview/map_view_delegate.h"
#include "mapview/map_view_events.h"
#include "mapview/map_view_overlay.h"
#include "mapview/map_style.h"
#include "mapview/map_view_services.h"
#include "mapview/my_location_entity_provider.h"
#include "mapview/my_location_provider.h"
#include "mapview/projection.h"
#include "mapview/sdk_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "mapview/vector_map_view_delegate.h"
#include "mapview/vector_map_view_taps.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/view.h"
#include "renderer/abstract_renderer.h"
#include "renderer/display_link.h"

class KRVCameraUpdate;
class KRVGLTileCoordsGenerator;
class KRVGLTileProvider;
class KRVTileProviderMaker;
class KRVTileType;
class KRVUISettings;
class KRVx_KRVLSpotlightDescription;
class KRVMapLayer;
class KRVTilesEntityProvider;

// Map types.
enum KRVMapType : uint32_t {
  kKRVTypeNormal = 1,
  kKRVTypeSatellite = 2,
  kKRVTypeTerrain = 3,
  kKRVTypeHybrid = 4,
  kKRVTypeNone = 5,
};

// Frame rates an application may ask for, and their rates in frames per second.
enum KRVFrameRate : uint32_t {
  kKRVFrameRatePowerSave = 0,
  kKRVFrameRateConservative = 1,
  kKRVFrameRateMaximum = 2,
};
inline constexpr uint64_t kKRVAbsoluteFrameRatePowerSave = 15;
inline constexpr uint64_t kKRVAbsoluteFrameRateConservative = 30;
inline constexpr uint64_t kKRVAbsoluteFrameRateMaximum = 60;

// Where a map view starts when it is given no camera.
inline constexpr double kKRVMapViewDefaultLatitude = 51.1789;
inline constexpr double kKRVMapViewDefaultLongitude = -1.8264;
inline constexpr float kKRVMapViewDefaultZoom = 4;

// Camera states: what moves the camera, if anything.
inline constexpr int8_t kKRVCameraStateIdle = 0;
inline constexpr int8_t kKRVCameraStateMoving = 1;
inline constexpr int8_t kKRVCameraStateMovingByGesture = 2;

// The public map: a plain view that owns the internal GL map and translates every public call
// into calls on it, and what the map reports into callbacks of the application's delegate. Its
// layer wraps the internal map's layer, so the five camera keys animate like any layer key.
// Main thread only; the entry points that change the map check it.
class KRVMapView : public platform::View,
                   public KRVVectorMapViewDelegate,
                   public KRVVectorMapViewTapDelegate,
                   public KRVSDKEntityProviderBridge,
                   public KRVRendererDelegate,
                   public KRVMyLocationProviderDelegate,
                   public KRVMyLocationEntityProviderDelegate {
 public:
  using Coordinate = platform::LocationCoordinate2D;

  // The shared service graph; a nil camera gives the default one. Off the main thread these
  // raise "KRVThreadException" before anything is built.
  static std::shared_ptr<KRVMapView> mapWithFrame(const platform::Rect& frame,
                                                  std::shared_ptr<KRVCameraPosition> camera);
  static std::shared_ptr<KRVMapView> initWithFrame(const platform::Rect& frame);
  // With a service graph of the view's own instead of the shared one.
  static std::shared_ptr<KRVMapView> mapWithIndividualBackend(
      std::shared_ptr<KRVMapViewServices> services, const platform::Rect& frame,
      std::shared_ptr<KRVCameraPosition> camera);

  KRVMapView() = default;
  ~KRVMapView() override;

  std::shared_ptr<platform::Layer> makeLayer() const override;
  KRVMapLayer& mapLayer() const;

  // --- Delegate (held weakly, reached through a forwarder).
  template <class D>
  requires std::derived_from<D, KRVMapViewDelegate>
  void setDelegate(const std::shared_ptr<D>& delegate) {
    RequireMainThread();
    installForward(KRVMapViewDelegateForward::initWithProtocol(delegate));
  }
  void setDelegate(std::nullptr_t) {
    RequireMainThread();
    installForward(nullptr);
  }
  std::shared_ptr<KRVMapViewDelegate> delegate() const;
  const std::shared_ptr<KRVMapViewDelegateForward>& forward() const { return forward_; }

  // --- Camera.
  std::shared_ptr<KRVCameraPosition> camera() const { return camera_; }
  void setCamera(const std::shared_ptr<KRVCameraPosition>& camera);
  // Nothing happens for an update that answers no camera.
  void moveCamera(const KRVCameraUpdate& update);
  void animateToCameraPosition(const std::shared_ptr<KRVCameraPosition>& camera);
  void animateToLocation(Coordinate location);
  void animateToZoom(float zoom);
  void animateToBearing(double bearing);
  void animateToViewingAngle(double viewingAngle);
  void animateWithCameraUpdate(const KRVCameraUpdate& update);
  int8_t cameraState() const { return cameraState_; }

  // --- Camera queries.
  // A snapshot: later camera or size changes do not move it. Counts a usage event.
  KRVProjection projection() const;
  // On the inner view's own render target; none for a nil camera.
  std::optional<KRVProjection> projectionForCamera(
      const std::shared_ptr<KRVCameraPosition>& camera) const;
  // None for an invalid or empty bounds.
  std::shared_ptr<KRVCameraPosition> cameraForBounds(const KRVCoordinateBounds& bounds,
                                                     platform::EdgeInsets insets) const;
  std::shared_ptr<KRVCameraPosition> cameraForBounds(const KRVCoordinateBounds& bounds,
                                                     platform::EdgeInsets insets,
                                                     float maxZoomLevel) const;
  float minZoom() const { return mapView_->minZoom(); }
  float maxZoom() const { return mapView_->maxZoom(); }
  // Raises "NSRangeException" and changes nothing when min is above max.
  void setMinZoom(float minZoom, float maxZoom);
  std::shared_ptr<KRVCoordinateBounds> cameraTargetBounds() const { return cameraTargetBounds_; }
  void setCameraTargetBounds(std::shared_ptr<KRVCoordinateBounds> bounds);
  static bool areEqualForRenderingPosition(const KRVCameraPosition& a,
                                           const KRVCameraPosition& b);
  // The zoom at which the world rectangle fits the size, within the global zoom limits.
  static float zoomLevelForRect(const krvcore::model::WrappedRectangle2D& rect,
                                platform::Size mapSize);

  // --- Layout.
  platform::EdgeInsets padding() const { return padding_; }
  void setPadding(platform::EdgeInsets padding);
  platform::EdgeInsets uiInsets() const { return uiInsets_; }
  void setUiInsets(platform::EdgeInsets insets);
  // The public switches of gestures and controls; their padding view covers this view less the
  // padding.
  const std::shared_ptr<KRVUISettings>& settings() const { return settings_; }
  // The bounds of the controls' view in this view's coordinates.
  platform::Rect uiFrame() const;
  void layoutSubviews() override;
  bool displayLayer(platform::Layer& layer) override;

  // --- Accessibility: a new map view starts with its elements hidden.
  bool accessibilityElementsHidden() const override;
  void setAccessibilityElementsHidden(bool hidden) override;

  // --- Map settings.
  uint32_t mapType() const { return mapType_; }
  void setMapType(uint32_t mapType);
  const std::shared_ptr<KRVMapStyle>& mapStyle() const { return mapStyle_; }
  // A style restyles only the normal map.
  void setMapStyle(std::shared_ptr<KRVMapStyle> mapStyle);
  // The registry handed to the tiles: styled for the normal map type, the graph's own otherwise.
  const std::shared_ptr<KRVTileServiceRegistry>& currentTileServiceRegistry() const {
    return currentTileServiceRegistry_;
  }
  bool indoorEnabled() const { return mapView_->isIndoorEnabled(); }
  // The application's window onto indoor maps; null when no indoor layer registered.
  const std::shared_ptr<KRVIndoorDisplay>& indoorDisplay() const { return indoorDisplay_; }
  void setIndoorEnabled(bool enabled);
  bool buildingsEnabled() const { return mapView_->isBuildingsEnabled(); }
  void setBuildingsEnabled(bool enabled);
  bool myLocationEnabled() const { return myLocationEnabled_; }
  void setMyLocationEnabled(bool enabled);
  // The location the my-location layer shows; counts a usage event.
  std::optional<platform::Location> myLocation() const;
  const std::shared_ptr<KRVMyLocationProvider>& locationProvider() const {
    return locationProvider_;
  }
  // The provider through which the inner view draws the dot.
  const std::shared_ptr<KRVMyLocationEntityProvider>& myLocationEntityProvider() const {
    return myLocationEntityProvider_;
  }
  // KRVMyLocationProviderDelegate: applied only while the provider is enabled.
  void locationProviderDidUpdateLocation(KRVMyLocationProvider& provider,
                                         const platform::Location& location,
                                         double deviceHeading) override;
  // Traffic: a tile provider of the traffic tile type over the map while it is enabled and the
  // map type is not none.
  bool trafficEnabled() const { return trafficEnabled_; }
  void setTrafficEnabled(bool enabled);
  const std::shared_ptr<KRVGLTileProvider>& trafficOverlay() const { return trafficOverlay_; }
  // The search-results layer: the labels the spotlight tiles of a description contribute. The
  // getter gives a copy; none without a description.
  std::shared_ptr<KRVx_KRVLSpotlightDescription> spotlightDescription() const;
  void setSpotlightDescription(const std::shared_ptr<const KRVx_KRVLSpotlightDescription>& d);
  // A dense search for the text; an empty text removes the layer.
  void updateSpotlightQuery(const std::string& text);
  const std::shared_ptr<KRVGLTileProvider>& searchLayerProvider() const {
    return searchLayerProvider_;
  }
  uint32_t preferredFrameRate() const { return preferredFrameRate_; }
  // Raises "NSInvalidArgumentException" for a rate outside the enumeration and keeps the last.
  void setPreferredFrameRate(uint32_t rate) { setPreferredFrameRate(rate, true); }
  void setPreferredFrameRate(uint32_t rate, bool reportsEvent);
  uint64_t effectiveAbsoluteFrameRate() const { return effectiveAbsoluteFrameRate_; }
  static uint64_t absoluteFrameRate(uint32_t rate);
  static bool isValidFrameRate(uint32_t rate) { return rate < 3; }
  // 30 on a low-end device, 60 elsewhere.
  static uint64_t maxFrameRate();

  // --- Rendering reports and snapshot readiness.
  bool isSnapshotReady() const { return isSnapshotReady_; }
  // Not ready any more: the frames that make it ready again must run.
  void markSnapshotNotReady() {
    isSnapshotReady_ = false;
    KRVDisplayLink::WakeAll();
  }
  // An overlay changed: the snapshot waits until it has been drawn for a few frames.
  void markHasPendingOverlayChanges();

  // --- Overlays: the one slot through which overlays, markers and tile layers reach this map.
  // An empty slot takes nothing: the calls below then do nothing and make no provider.
  const std::shared_ptr<KRVMapViewOverlay>& overlayHandler() const { return overlayHandler_; }
  void setOverlayHandler(std::shared_ptr<KRVMapViewOverlay> handler) {
    overlayHandler_ = std::move(handler);
  }
  void updateOverlay(const std::shared_ptr<KRVOverlay>& overlay);
  void registerProxy(const std::shared_ptr<KRVOverlay>& proxy,
                     const std::shared_ptr<KRVOverlay>& overlay);
  void didTapMarker(const std::shared_ptr<KRVMarker>& marker);
  void didTapOverlay(const std::shared_ptr<KRVOverlay>& overlay);
  void updateTileLayer(const std::shared_ptr<KRVTileLayer>& layer);
  std::shared_ptr<KRVGLImageTileProvider> imageTileProviderForTileLayer(
      const std::shared_ptr<KRVTileLayer>& layer);
  // Counts "oc" and empties the map of overlays, tile layers and the selection.
  void clear();
  // The selected marker, whose info window shows; a marker not on this map is refused with a
  // log line.
  std::shared_ptr<KRVMarker> selectedMarker() const;
  void setSelectedMarker(const std::shared_ptr<KRVMarker>& marker);
  // Opaque objects kept until clear; nothing reads them.
  void addOverlayInfo(const std::shared_ptr<void>& info);
  void removeOverlayInfo(const std::shared_ptr<void>& info);
  // The marker-drag recogniser on the inner view (a 0.4 s press); its action goes to the slot.
  const std::shared_ptr<platform::LongPressGestureRecognizer>& dragRecognizer() const {
    return dragRecognizer_;
  }

  // KRVVectorMapViewTapDelegate: taps and long presses that no item took.
  void vectorMapViewWillTapAt(KRVVectorMapView& view, const platform::Point& point) override;
  void vectorMapViewDidTapCoordinate(KRVVectorMapView& view, KRVCoordinate coordinate,
                                     double tapRadius) override;
  void vectorMapViewDidLongPressCoordinate(KRVVectorMapView& view, KRVCoordinate coordinate,
                                           double longPressRadius) override;
  // Points of interest are reported by their feature id, then by their place id.
  void vectorMapViewDidTapFeature(KRVVectorMapView& view,
                                  const std::shared_ptr<const KRVFeature>& feature) override;
  void vectorMapViewDidTapCallout(KRVVectorMapView& view,
                                  const std::shared_ptr<const KRVFeature>& callout) override;

  // --- Internal.
  const std::shared_ptr<KRVVectorMapView>& mapView() const { return mapView_; }
  const std::shared_ptr<KRVMapViewServices>& services() const { return services_; }
  void startRendering() { mapView_->setPreventDraw(false); }
  void stopRendering() { mapView_->setPreventDraw(true); }
  void didTapCompassButton();

  // KRVSDKEntityProviderBridge.
  void updateWithCamera(const std::shared_ptr<KRVCameraPosition>& camera) override;
  void updateWithMatchingCamera() override;

  // KRVVectorMapViewDelegate.
  void vectorMapViewDidMoveFromCameraPosition(KRVVectorMapView& view,
                                              const krvcore::vector::CameraPosition& from,
                                              const krvcore::vector::CameraPosition& to,
                                              uint64_t reason) override;
  void vectorMapViewGesturesWillStart(KRVVectorMapView& view) override;
  void vectorMapViewGesturesDidEnd(KRVVectorMapView& view) override;
  void vectorMapViewCameraMovementWillStart(KRVVectorMapView& view, int type,
                                            uint64_t aggregatedTypes) override;
  void vectorMapViewCameraMovementDidEnd(KRVVectorMapView& view, int type,
                                         uint64_t aggregatedTypes) override;
  void vectorMapViewDidStartLoadingTiles(KRVVectorMapView& view) override;
  // Indoor focus (map_view_indoor.cc): the display hears it first, then the floor picker.
  void vectorMapViewDidUpdateFocusedBuilding(KRVVectorMapView& view,
                                             const std::shared_ptr<KRVIndoorBuilding>& building,
                                             const std::shared_ptr<KRVIndoorBuilding>& fromBuilding,
                                             const std::shared_ptr<KRVIndoorLevel>& level) override;
  void vectorMapViewDidFinishLoadingTiles(KRVVectorMapView& view) override;
  void vectorMapViewDidCreateRenderer(KRVVectorMapView& view,
                                      KRVPyrelleRenderer& renderer) override;
  std::shared_ptr<KRVSharedResourceCache> vectorMapViewDeferredSharedCache(
      KRVVectorMapView& view) override;
  // The data attributions of what is visible go to the controls.
  void vectorMapViewDidUpdateVisibleCopyrights(KRVVectorMapView& view,
                                               const std::vector<std::string>& copyrights,
                                               const std::vector<std::string>& imageryCopyrights,
                                               int copyrightYear) override;
  // Labelling reports, from the labels provider when it joins.
  void vectorMapViewDidShowNewLabels(size_t count);
  void vectorMapViewLabelingStable();
  void vectorMapViewDidShowNewLabels(
      KRVVectorMapView& view,
      const std::set<krvcore::base::reffed_ptr<krvcore::vector::GLLabel>>& labels) override;
  void vectorMapViewLabelingStable(KRVVectorMapView& view) override;
  // The labels of the feature with this identifier stay pinned; a text that names no feature
  // unpins them.
  void setPinnedLabelableIdentifier(const std::string& identifier);

  // KRVMyLocationEntityProviderDelegate: a tap on the dot goes to the inner view.
  void myLocationEntityProviderWasTapped(KRVMyLocationEntityProvider& provider) override;

  // KRVRendererDelegate.
  void rendererWillBeginFrame(KRVAbstractRenderer& renderer) override;
  void rendererDidEndFrame(KRVAbstractRenderer& renderer) override;

  static void RequireMainThread();

 private:
  static std::shared_ptr<KRVMapView> create(std::shared_ptr<KRVMapViewServices> services,
                                            const platform::Rect& frame,
                                            std::shared_ptr<KRVCameraPosition> camera);
  void sharedInit(std::shared_ptr<KRVMapViewServices> services,
                  std::shared_ptr<KRVCameraPosition> camera);
  void installForward(std::shared_ptr<KRVMapViewDelegateForward> forward);
  void internalSetCamera(const std::shared_ptr<KRVCameraPosition>& camera);
  void reportCameraEvent() const;
  // Stores the state; true only when it changed.
  bool updateToCameraState(int8_t state);
  void raiseWillMove(bool gesture);
  void refreshControlFrames();
  void updateMapStyleProvider();
  void updateTraffic();
  // A vector provider contributing labels on the graph's unstyled service of the tile type, with
  // the generator given or one of the type's own zoom table; none without tile services.
  std::shared_ptr<KRVGLTileProvider> tileProviderForTileType(
      const std::shared_ptr<KRVTileType>& tileType,
      std::shared_ptr<KRVGLTileCoordsGenerator> generator = nullptr);
  void raiseMapViewDidStartRenderingIfAppropriate();
  void raiseMapViewDidFinishRenderingIfAppropriate();
  void raiseMapViewSnapshotReadyIfAppropriate();
  bool hasAnimatingStickers() const {
    return overlayHandler_ && overlayHandler_->hasAnimatingStickers();
  }
  // Step of the creation: the marker-drag recogniser.
  void installDragRecognizer();
  // The same pointer as this view, for the weak references its parts keep.
  std::shared_ptr<KRVMapView> self();

  std::shared_ptr<KRVMapViewDelegateForward> forward_;
  std::shared_ptr<KRVIndoorDisplay> indoorDisplay_;
  std::shared_ptr<KRVVectorMapView> mapView_;
  platform::Size targetSize_;
  std::shared_ptr<platform::Animation> targetSizeAnimation_;
  std::shared_ptr<KRVMyLocationProvider> locationProvider_;
  std::shared_ptr<KRVMyLocationEntityProvider> myLocationEntityProvider_;
  std::shared_ptr<KRVUISettings> settings_;
  std::optional<platform::Location> myLocation_;
  std::shared_ptr<KRVSDKEntityProvider> entityProvider_;
  bool duringGesture_ = false;
  bool maskReportIdle_ = false;
  bool isLabeling_ = false;
  bool isLoadingTiles_ = false;
  bool isRenderingTiles_ = false;
  bool hasPendingOverlayChanges_ = false;
  bool isSnapshotReady_ = false;
  int32_t overlayStableFrameCount_ = 0;
  uint64_t effectiveAbsoluteFrameRate_ = 0;
  bool myLocationEnabled_ = false;
  int8_t cameraState_ = kKRVCameraStateIdle;
  std::shared_ptr<KRVCameraPosition> camera_;
  uint32_t mapType_ = 0;
  std::shared_ptr<KRVMapStyle> mapStyle_;
  std::shared_ptr<KRVTileServiceRegistry> currentTileServiceRegistry_;
  std::shared_ptr<KRVTilesEntityProvider> tilesEntityProvider_;
  std::shared_ptr<KRVTileProviderMaker> tileProviderMaker_;
  bool trafficEnabled_ = false;
  std::shared_ptr<KRVGLTileProvider> trafficOverlay_;
  std::shared_ptr<const KRVx_KRVLSpotlightDescription> spotlightDescription_;
  std::shared_ptr<KRVGLTileProvider> searchLayerProvider_;
  bool tileServiceRegistryWasForNormal_ = false;
  std::optional<std::string> styleForTileServiceRegistry_;
  uint32_t preferredFrameRate_ = kKRVFrameRateMaximum;
  std::shared_ptr<KRVCoordinateBounds> cameraTargetBounds_;
  std::shared_ptr<KRVMapViewServices> services_;
  std::shared_ptr<KRVMapViewOverlay> overlayHandler_;
  std::shared_ptr<platform::LongPressGestureRecognizer> dragRecognizer_;
  platform::EdgeInsets padding_;
  platform::EdgeInsets uiInsets_;
};
