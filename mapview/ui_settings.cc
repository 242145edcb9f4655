#include "mapview/ui_settings.h"

#include "mapview/map_layer.h"
#include "mapview/map_view.h"
#include "mapview/zoom_limits.h"
#include "model/model_constants.h"
#include "platform/animation/transaction.h"
#include "platform/ui/scroll_view.h"
#include "services/services.h"

namespace {

using krvcore::model::kRadiansPerDegree;
// Below this zoom the my-location button also zooms in.
constexpr float kMyLocationButtonZoomThreshold = 10;

// Each event pairs a name with a number and is recorded through KRVRecordSDKEvent; the tests count
// them by name.
constexpr KRVSDKEvent kKRVSDKEventMapEnableCompass{"uc", 1404};
constexpr KRVSDKEvent kKRVSDKEventMapDisableCompass{"uch", 1401};
constexpr KRVSDKEvent kKRVSDKEventMapEnableMyLocationButton{"uL", 1405};
constexpr KRVSDKEvent kKRVSDKEventMapDisableMyLocationButton{"uLh", 1402};
constexpr KRVSDKEvent kKRVSDKEventCompassButtonClick{"uC", 1400};
constexpr KRVSDKEvent kKRVSDKEventMyLocationButtonClick{"ul", 1407};
constexpr KRVSDKEvent kKRVSDKEventOrvaneLogoClick{"uG", 1408};
// Counted by code only.
constexpr char kKRVSDKEventMapEnableIndoorLevelPicker[] = "iep";
constexpr char kKRVSDKEventMapDisableIndoorLevelPicker[] = "idp";

}  // namespace

std::shared_ptr<KRVUISettings> KRVUISettings::initWithMapView(
    const std::shared_ptr<KRVMapView>& mapView, std::shared_ptr<KRVVectorMapView> vectorMapView,
    std::shared_ptr<const KRVControlResources> resources) {
  // Built with make_shared because weak_from_this in updateGestureBlocking and the delegate passed
  // on the next lines both need shared ownership.
  auto settings = std::make_shared<KRVUISettings>();
  settings->mapView_ = mapView;
  settings->vectorMapView_ = std::move(vectorMapView);
  // The switches start as the inner view has them, so reading a switch before any set reports the
  // inner view's mask.
  settings->localGestures_ = settings->vectorMapView_->gestures();

  settings->settingsView_ = KRVUISettingsView::create(std::move(resources));
  settings->settingsView_->setDelegate(settings);
  settings->settingsView_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                                               platform::kViewAutoresizingFlexibleHeight);
  settings->paddingView_ = platform::View::make<KRVUISettingsPaddingView>(mapView->bounds());
  // The padding view takes the map's bounds and the settings view fills it, resizing with it
  // through the flexible mask.
  settings->settingsView_->setFrame(settings->paddingView_->bounds());
  settings->paddingView_->addSubview(settings->settingsView_);

  // Seeding mapType_ lets the first didUpdateMapType with the same type and no style return early.
  settings->mapType_ = mapView->mapType();
  settings->styled_ = false;
  // Runs last because it reads consumesGesturesInView_, the inner view's gestures and the map
  // pointer set above.
  settings->updateGestureBlocking();
  return settings;
}

// --- Gestures.

bool KRVUISettings::scrollGestures() const {
  KRVMapView::RequireMainThread();
  // Scroll, tilt and rotate report on if any of their bits is set; zoom, below, needs every bit.
  return (localGestures_ & kKRVScrollGestureBits) != 0;
}
void KRVUISettings::setScrollGestures(bool enabled) {
  setGestureBits(kKRVScrollGestureBits, enabled);
}
bool KRVUISettings::zoomGestures() const {
  KRVMapView::RequireMainThread();
  // With bit 16 cleared, 0x132 becomes 0x122, which no longer equals the mask, so zoom reads as
  // off.
  return (localGestures_ & kKRVZoomGestureBits) == kKRVZoomGestureBits;
}
void KRVUISettings::setZoomGestures(bool enabled) { setGestureBits(kKRVZoomGestureBits, enabled); }
bool KRVUISettings::tiltGestures() const {
  KRVMapView::RequireMainThread();
  return (localGestures_ & kKRVTiltGestureBits) != 0;
}
void KRVUISettings::setTiltGestures(bool enabled) { setGestureBits(kKRVTiltGestureBits, enabled); }
bool KRVUISettings::rotateGestures() const {
  KRVMapView::RequireMainThread();
  return (localGestures_ & kKRVRotateGestureBits) != 0;
}
void KRVUISettings::setRotateGestures(bool enabled) {
  setGestureBits(kKRVRotateGestureBits, enabled);
}
void KRVUISettings::setAllGesturesEnabled(bool enabled) {
  setGestureBits(kKRVAllPublicGestureBits, enabled);
}

bool KRVUISettings::consumesGesturesInView() const {
  KRVMapView::RequireMainThread();
  return consumesGesturesInView_;
}
void KRVUISettings::setConsumesGesturesInView(bool consumes) {
  KRVMapView::RequireMainThread();
  consumesGesturesInView_ = consumes;
  updateGestureBlocking();
}

bool KRVUISettings::allowScrollGesturesDuringRotateOrZoom() const {
  // Passes straight through to the inner view; nothing is stored here.
  return vectorMapView_->allowPanDuringRotateOrZoom();
}
void KRVUISettings::setAllowScrollGesturesDuringRotateOrZoom(bool allow) {
  vectorMapView_->setAllowPanDuringRotateOrZoom(allow);
}

void KRVUISettings::setGestureBits(uint32_t mask, bool enabled) {
  KRVMapView::RequireMainThread();
  // Sets or clears just the mask's bits: scroll off on 511 gives 511 & ~1 = 510.
  localGestures_ = enabled ? (localGestures_ | mask) : (localGestures_ & ~mask);
  // While shadowed only localGestures_ changes; disableShadowGestureMask hands the result to the
  // inner view later.
  if (!useShadowGestureBits_) vectorMapView_->setGestures(localGestures_);
  updateGestureBlocking();
}

void KRVUISettings::enableShadowGestureMask() {
  KRVMapView::RequireMainThread();
  // A second call would clear bits again and is skipped, so repeated enables are harmless.
  if (useShadowGestureBits_) return;
  // Clears only the public bits and keeps the rest, so 511 becomes 192; localGestures_ is left
  // untouched to be restored later.
  vectorMapView_->setGestures(vectorMapView_->gestures() & ~kKRVAllPublicGestureBits);
  // The flag is set before updateGestureBlocking so the recogniser is kept even though no public
  // bit is now on.
  useShadowGestureBits_ = true;
  updateGestureBlocking();
}

void KRVUISettings::disableShadowGestureMask() {
  KRVMapView::RequireMainThread();
  if (!useShadowGestureBits_) return;
  // Restores the remembered switches whole, including changes made while shadowed.
  vectorMapView_->setGestures(localGestures_);
  useShadowGestureBits_ = false;
  updateGestureBlocking();
}

void KRVUISettings::updateGestureBlocking() {
  // The recogniser is needed only while touches are consumed and either a drag shadows the mask or
  // the inner view has some public gesture on; it reads the inner view's mask, not localGestures_.
  const bool needed =
      consumesGesturesInView_ &&
      (useShadowGestureBits_ || (vectorMapView_->gestures() & kKRVAllPublicGestureBits) != 0);
  auto map = mapView_.lock();
  if (needed && !blockingGestureRecognizer_) {
    blockingGestureRecognizer_ = std::make_shared<KRVBlockingGestureRecognizer>();
    // Neither delaying ended touches nor cancelling touches in the view, so the map's other
    // recognisers keep seeing the same touches.
    blockingGestureRecognizer_->setDelaysTouchesEnded(false);
    blockingGestureRecognizer_->setCancelsTouchesInView(false);
    // A weak delegate, so gestureRecognizerShouldReceiveTouch below filters its touches without
    // the recogniser keeping the settings alive.
    blockingGestureRecognizer_->setDelegate(weak_from_this());
    // If the map is gone the recogniser is still created and stored, just not attached.
    if (map) platform::AddGestureRecognizer(map, blockingGestureRecognizer_);
  } else if (!needed && blockingGestureRecognizer_) {
    if (map) platform::RemoveGestureRecognizer(map, blockingGestureRecognizer_);
    blockingGestureRecognizer_.reset();
  }
}

bool KRVUISettings::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& /*recognizer*/,
                                                        const platform::Touch& touch) {
  // A touch with no view is accepted.
  auto view = touch.view();
  if (!view) return true;
  auto map = mapView_.lock();
  bool inScrollView = false;
  // Walks from the touched view up through its superviews, remembering whether any enabled
  // scrolling view lies on the way; the map itself is tested too, since the test comes before the
  // comparison.
  for (; view; view = view->superview()) {
    // The platform's own scroll views (the floor picker's list) as well as the host's.
    if (auto* scrolling = dynamic_cast<KRVScrollingView*>(view.get())) {
      if (scrolling->isScrollEnabled()) inScrollView = true;
    } else if (auto* scrollView = dynamic_cast<platform::ScrollView*>(view.get())) {
      if (scrollView->isScrollEnabled()) inScrollView = true;
    }
    // Reaching the map, the touch is refused if a scrolling view on the way can scroll, leaving it
    // to that view.
    if (view == map) return !inScrollView;
  }
  // A chain that never meets the map is accepted.
  return true;
}

// --- Controls.

void KRVUISettings::setCompassButton(bool on) {
  // Comparing with the view first means that setting the current value records no event.
  if (settingsView_->compassButton() == on) return;
  settingsView_->setCompassButton(on);
  KRVRecordSDKEvent(on ? kKRVSDKEventMapEnableCompass : kKRVSDKEventMapDisableCompass);
}

void KRVUISettings::setMyLocationButton(bool on) {
  if (settingsView_->myLocationButton() == on) return;
  settingsView_->setMyLocationButton(on);
  KRVRecordSDKEvent(on ? kKRVSDKEventMapEnableMyLocationButton
                       : kKRVSDKEventMapDisableMyLocationButton);
}

// Switched back on over a known building, the picker shows again at that building's level.
void KRVUISettings::setIndoorPicker(bool on) {
  KRVMapView::RequireMainThread();
  if (settingsView_->indoorPicker() == on) return;
  settingsView_->setIndoorPicker(on);
  // The event is dropped when the map is already gone.
  if (auto map = mapView_.lock()) {
    map->services()->addAPIEvent(on ? kKRVSDKEventMapEnableIndoorLevelPicker
                                    : kKRVSDKEventMapDisableIndoorLevelPicker);
  }
  // lastBuilding_ is kept while the picker is off, so switching it back on can restore the picker,
  // but only when the inner view has indoor data and an active level for that building.
  if (on && lastBuilding_) {
    const auto& indoor = vectorMapView_->indoor();
    if (auto level = indoor ? indoor->activeLevelForBuilding(lastBuilding_) : nullptr) {
      settingsView_->updateFocusedBuilding(lastBuilding_, level, indoor);
    }
  }
}

void KRVUISettings::didUpdateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                                             const std::shared_ptr<KRVIndoorLevel>& level) {
  // A null building clears the picker; either way the building is remembered for setIndoorPicker.
  if (building) {
    settingsView_->updateFocusedBuilding(building, level, vectorMapView_->indoor());
  } else {
    settingsView_->clearIndoorPicker();
  }
  lastBuilding_ = building;
}

void KRVUISettings::setOrvaneLogoButton(bool on) {
  orvaneLogoButton_ = on;
  // The logo shows only while both flags are on; with the public flag on and the internal one off
  // it stays hidden.
  settingsView_->setOrvaneLogoButton(orvaneLogoButton_ && orvaneLogoButtonInternal_);
}

void KRVUISettings::setOrvaneLogoButtonInternal(bool on) {
  orvaneLogoButtonInternal_ = on;
  settingsView_->setOrvaneLogoButton(orvaneLogoButton_ && orvaneLogoButtonInternal_);
}

void KRVUISettings::setCopyrightTextHidden(bool hidden) {
  // Compared with the stored flag, not the view, because a map of type none keeps the view's text
  // hidden whatever the flag says.
  if (copyrightTextHidden_ == hidden) return;
  copyrightTextHidden_ = hidden;
  settingsView_->setCopyrightTextHidden(hidden || mapType_ == kKRVTypeNone);
}

void KRVUISettings::didMoveToCameraPosition(const KRVCameraPosition& camera) {
  // The camera's bearing is scaled by kRadiansPerDegree before it reaches the view.
  settingsView_->updateBearing(camera.bearing() * kRadiansPerDegree);
}

void KRVUISettings::didUpdateMapType(uint64_t mapType, bool styled) {
  // Repeated updates with the same type and style change nothing.
  if (mapType == mapType_ && styled == styled_) return;
  mapType_ = mapType;
  styled_ = styled;
  // Light text is chosen for satellite, hybrid, or a styled normal map; an unstyled normal map
  // keeps dark text.
  settingsView_->setLightTextOnDarkBackground(mapType == kKRVTypeSatellite ||
                                              mapType == kKRVTypeHybrid ||
                                              (mapType == kKRVTypeNormal && styled));
  if (mapType == kKRVTypeNone) {
    settingsView_->updateVisibleCopyrights({}, {}, -1);
    settingsView_->setCopyrightTextHidden(true);
  } else {
    settingsView_->setCopyrightTextHidden(copyrightTextHidden_);
  }
}

void KRVUISettings::didUpdateVisibleCopyrights(const std::vector<std::string>& copyrights,
                                               const std::vector<std::string>& imageryCopyrights,
                                               int32_t copyrightYear) {
  // Ignored while the type is none, so the list cleared in didUpdateMapType stays empty.
  if (mapType_ == kKRVTypeNone) return;
  settingsView_->updateVisibleCopyrights(copyrights, imageryCopyrights, copyrightYear);
}

// --- Taps.

void KRVUISettings::didTapLogoButton() {
  // The tap is counted even when the map or its camera is gone and nothing opens.
  KRVRecordSDKEvent(kKRVSDKEventOrvaneLogoClick);
  auto map = mapView_.lock();
  if (!map || !map->camera()) return;
  const auto camera = map->camera();
  KRVServices::openMapsAt(camera->target().latitude, camera->target().longitude, camera->zoom());
}

void KRVUISettings::didTapCompassButton() {
  KRVRecordSDKEvent(kKRVSDKEventCompassButtonClick);
  if (auto map = mapView_.lock()) map->didTapCompassButton();
}

void KRVUISettings::didTapMyLocationButton() {
  KRVRecordSDKEvent(kKRVSDKEventMyLocationButtonClick);
  auto map = mapView_.lock();
  if (!map) return;
  // The map's delegate gets the first chance; when it reports the tap handled, the camera is left
  // where it is.
  if (map->forward() && map->forward()->send(KRVMapViewDelegate::kDidTapMyLocationButton, *map)) {
    return;
  }
  const auto location = map->myLocation();
  if (!location) return;
  // Groups the layer changes below into one transaction.
  platform::TransactionScope scope;
  KRVMapLayer& layer = map->mapLayer();
  layer.setCameraLatitude(location->coordinate().latitude);
  layer.setCameraLongitude(location->coordinate().longitude);
  // The view is brought back to looking straight down.
  layer.setCameraViewingAngle(0);
  // Zoom rises to kMyLocationInitialZoom only below kMyLocationButtonZoomThreshold: from 8 it
  // becomes 15 in the tests, while 12 stays 12; with no camera the zoom is left alone.
  if (map->camera() && map->camera()->zoom() < kMyLocationButtonZoomThreshold) {
    layer.setCameraZoomLevel(kMyLocationInitialZoom);
  }
}
