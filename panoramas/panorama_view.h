#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "mapview/copyright_overlay.h"
#include "model/coordinate.h"
#include "overlays/panorama_marker_view.h"
#include "panoramas/kerbline_service.h"
#include "panoramas/kerbline_service_listener.h"
#include "panoramas/kerbline_view.h"
#include "panoramas/panorama.h"
#include "panoramas/panorama_camera.h"
#include "panoramas/panorama_layer.h"
#include "panoramas/panorama_service.h"
#include "panoramas/panorama_view_delegate.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/button.h"
#include "renderer/abstract_renderer.h"

class KRVServices;

// The public view that shows street-level panoramas. It holds the panorama GL view over its
// bounds, a logo, a copyright line with a report-a-problem link and a loading indicator; it finds
// panoramas through the panorama service, fetches their records and tiles through the data
// service and feeds them to the GL view, and tells the application what happens through its
// delegate. Its layer forwards the camera keys (degrees) to the GL view's layer. Main thread.
class KRVPanoramaView : public platform::View,
                        public KRVKerblineViewDelegate,
                        public KRVRendererDelegate,
                        public KRVPanoramaMarkerView {
 public:
  static constexpr uint64_t kDefaultRadius = 50;
  static constexpr float kLogoZoom = 16.75f;
  static constexpr double kLogoMargin = 5;
  static constexpr double kBackgroundWhite = 0.35;
  static constexpr double kIndicatorFadeDuration = 0.5;
  static constexpr char kLogoImageName[] = "orvanelogo_light_56x20_with_2_stroke_color_60x22pt";
  static constexpr int32_t kLogoAccessibilityStringID = 7;

  // Main thread ("KRVThreadException" elsewhere).
  static std::shared_ptr<KRVPanoramaView> create(const platform::Rect& frame);
  // A view that looks near the coordinate on the next turn of the main queue, unless a move was
  // asked of it by then.
  static std::shared_ptr<KRVPanoramaView> panoramaWithFrame(const platform::Rect& frame,
                                                            KRVCoordinate coordinate,
                                                            uint64_t radius = kDefaultRadius);
  ~KRVPanoramaView() override;

  std::shared_ptr<platform::Layer> makeLayer() const override;

  template <class D>
  void setDelegate(const std::shared_ptr<D>& delegate) {
    requireMainThread();
    forward_ = KRVPanoramaViewDelegateForward::initWithProtocol(delegate);
  }
  void setDelegate(std::nullptr_t) {
    requireMainThread();
    forward_ = nullptr;
  }
  std::shared_ptr<KRVPanoramaViewDelegate> delegate() const {
    return forward_ ? forward_->krv_internalDelegate() : nullptr;
  }
  const std::shared_ptr<KRVPanoramaViewDelegateForward>& forward() const { return forward_; }

  // Moving.
  void moveNearCoordinate(KRVCoordinate coordinate, uint64_t radius = kDefaultRadius);
  void moveToPanoramaID(const std::string& panoramaID);
  const std::shared_ptr<KRVPanorama>& panorama() const { return panorama_; }
  void setPanorama(std::shared_ptr<KRVPanorama> panorama);

  // Camera (degrees).
  std::shared_ptr<KRVPanoramaCamera> camera() const;
  void setCamera(const std::shared_ptr<KRVPanoramaCamera>& camera);
  void animateToCamera(const std::shared_ptr<KRVPanoramaCamera>& camera, double duration);
  void updateCamera(const std::shared_ptr<const KRVPanoramaCameraUpdate>& update, double duration);
  // (NaN, NaN) when the direction is not on screen.
  platform::Point pointForOrientation(KRVOrientation orientation) const;
  // NaN when the point shows no direction.
  KRVOrientation orientationForPoint(platform::Point point) const;

  // Switches.
  bool orientationGestures() const;
  void setOrientationGestures(bool enabled);
  bool zoomGestures() const;
  void setZoomGestures(bool enabled);
  bool navigationGestures() const;
  void setNavigationGestures(bool enabled);
  bool navigationLinksHidden() const;
  void setNavigationLinksHidden(bool hidden);
  bool streetNamesHidden() const;
  void setStreetNamesHidden(bool hidden);
  void setAllGesturesEnabled(bool enabled);
  void setBackgroundColor(std::optional<platform::Color> color) override;

  // KRVPanoramaMarkerView.
  void updateMarker(const std::shared_ptr<KRVMarker>& marker) override;

  const std::shared_ptr<KRVKerblineView>& panoramaView() const { return glView_; }
  const std::shared_ptr<KRVCopyrightOverlay>& copyright() const { return copyright_; }
  const std::shared_ptr<platform::Button>& logo() const { return logo_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& loadingIndicator() const {
    return loadingIndicator_;
  }
  bool isLoadingTiles() const { return isLoadingTiles_; }
  size_t markerCount() const { return markers_.size(); }

  // The copyright overlay's link: the server's report page for what the view shows, opened in
  // the browser. Only http and https pages are opened. Answers whether one was.
  bool reportKerblineProblem();
  // The report page's address; none when the server named none or one of another scheme.
  std::optional<std::string> reportProblemURL() const;
  // The page at the base address for a panorama (none: no panorama) seen from a camera, its
  // values escaped; none unless the result is an http or https URL.
  static std::optional<std::string> reportProblemURLFor(const std::string& baseURL,
                                                        const std::string& panoramaID,
                                                        const krvcore::kerbline::CameraPosition& camera);
  void didTapLogoButton();
  void handleMemoryWarning();

  // KRVKerblineViewDelegate.
  void kerblineViewDidMoveToPanorama(KRVKerblineView& view, const std::string& panoramaID,
                                     int interactionType,
                                     std::shared_ptr<KRVAnalyticsTimer> completionTimer,
                                     std::shared_ptr<KRVAnalyticsCounter> failureCounter) override;
  void didRequestReloadOfPanoramaForKerblineView(KRVKerblineView& view) override;
  void kerblineViewCameraDidMove(KRVKerblineView& view,
                                 krvcore::kerbline::CameraPosition position) override;
  void kerblineViewDidRequestPrefetchForPanoramaIDs(KRVKerblineView&,
                                                    const std::set<std::string>&) override {}
  void kerblineViewDidTap(KRVKerblineView& view, platform::Point point) override;
  void kerblineViewDidTapMarker(KRVKerblineView& view, long long entityID) override;
  void kerblineViewDidAddTile(KRVKerblineView& view, const KRVKerblineTileIndex& index) override;
  void kerblineViewDidCreateRenderer(KRVKerblineView& view, KRVPyrelleRenderer& renderer) override;
  void kerblineViewDidIgnoreTile(KRVKerblineView& view, const KRVKerblineTileIndex& index) override;

  // KRVRendererDelegate.
  void rendererDidEndFrame(KRVAbstractRenderer& renderer) override;

 private:
  void setUpPanoramaView();
  std::shared_ptr<KRVPanoramaView> self();
  static void requireMainThread();
  void privateSetPanorama(std::shared_ptr<KRVPanorama> panorama);
  // On the next turn of the main queue.
  void loadTilesForCurrentCamera();
  void loadTilesNow();
  void releaseTile(const KRVKerblineTileIndex& index);
  void stopLoadingIndicator();
  void setGestureBit(uint32_t bit, bool enabled);
  std::shared_ptr<KRVKerblineServiceListener> makeListener();

  std::shared_ptr<KRVKerblineView> glView_;
  std::shared_ptr<KRVServices> services_;
  std::shared_ptr<KRVPanoramaService> panoramaService_;
  std::shared_ptr<KRVKerblineService> kerblineService_;
  std::shared_ptr<KRVKerblineServiceListener> listener_;
  std::shared_ptr<KRVPanorama> panorama_;
  std::map<std::shared_ptr<KRVMarker>, long long> markers_;
  std::map<long long, std::shared_ptr<KRVMarker>> markerLookup_;
  mutable std::mutex requestedLock_;
  std::unordered_set<KRVKerblineTileIndex> requestedTileIndices_;
  bool isLoadingTiles_ = false;
  // A camera change was reported and no frame has ended since.
  bool cameraMovedSinceFrame_ = false;
  // Each move gets a number; an answer to an older move is stale and dropped.
  uint64_t moveSequence_ = 0;
  KRVCoordinate mostRecentCoordinate_;
  std::optional<std::string> mostRecentPanoID_;
  std::shared_ptr<platform::Button> logo_;
  std::shared_ptr<KRVCopyrightOverlay> copyright_;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
  std::shared_ptr<KRVPanoramaViewDelegateForward> forward_;
  std::optional<platform::NotificationObserverToken> memoryWarningObserver_;
};
