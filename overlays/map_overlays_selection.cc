// The selected marker and its info window, taps on overlays and the info window, and marker
// dragging.

#include <memory>

#include "base/internal_report.h"
#include "mapview/map_view_events.h"
#include "mapview/projection.h"
#include "mapview/ui_settings.h"
#include "mapview/vector_map_view.h"
#include "overlays/info_window_view.h"
#include "overlays/map_overlays.h"
#include "platform/animation/transaction.h"
#include "platform/location/location_coordinate.h"
#include "platform/ui/gesture_recognizer.h"

namespace {

// How far the camera target moves down, and the marker stands above the finger, while a marker
// is dragged.
constexpr double kDragLift = 50;

// Prefers the presentation layer's coordinate when it is a KRVMarkerLayer, so a marker that is
// mid-animation gives the point where it is drawn now; otherwise it falls back to the model
// layer's coordinate.
KRVCoordinate LayerCoordinate(const KRVMarker& marker) {
  if (auto presentation =
          std::dynamic_pointer_cast<KRVMarkerLayer>(marker.layer()->presentationLayer())) {
    return presentation->coord();
  }
  return marker.layer()->coord();
}

// Counts the event with or without a listener, and calls the listener with the marker.
template <class Selector>
void ReportToListener(KRVMapView& map, const Selector& selector, const KRVSDKEvent& with,
                      const KRVSDKEvent& without, const std::shared_ptr<KRVMarker>& marker) {
  const auto& forward = map.forward();
  // Which of the two events is recorded depends only on whether the delegate implements the
  // selector; the listener is called only in the "with" case.
  if (forward && forward->respondsToSelector(selector)) {
    KRVRecordSDKEvent(with);
    forward->send(selector, map, marker);
  } else {
    KRVRecordSDKEvent(without);
  }
}

}  // namespace

void KRVMapOverlays::setSelectedMarker(KRVMapView& map, const std::shared_ptr<KRVMarker>& m) {
  KRVMapView::RequireMainThread();
  // A marker on no map fails this check too, since its map pointer cannot equal this one.
  if (m && m->map().get() != &map) {
    KRVCLog("Marker set as selectedMarker while not belonging to this map. Ignoring.");
    return;
  }
  // Clearing when nothing is selected returns here, so no refresh runs and no close is reported.
  if (!m && !selectedMarker_) return;
  // The close is reported while `selectedMarker_` still names the old marker, because
  // notifyInfoWindowClosed reads the field. Selecting the same marker again rebuilds its window
  // without a close.
  if (selectedMarker_ && selectedMarker_ != m && currentInfoWindow_) notifyInfoWindowClosed(map);
  selectedMarker_ = m;
  currentInfoWindow_ = nullptr;
  currentInfoWindowMarkerData_ = nullptr;
  if (m) {
    currentInfoWindow_ = infoWindowForMarker(map, m);
    // This copy is the snapshot that refreshInfoWindow later compares title and snippet against.
    // Storing it right after building the window keeps the refresh below from rebuilding the
    // window at once.
    currentInfoWindowMarkerData_ = m->copy();
  }
  refreshInfoWindow(map);
}

std::shared_ptr<platform::View> KRVMapOverlays::infoWindowForMarker(
    KRVMapView& map, const std::shared_ptr<KRVMarker>& m) {
  // The flag is cleared first. Only the default-window path below sets it, even when that path
  // returns nothing, so only default windows follow later title or snippet changes.
  currentInfoWindowWasCreatedInternally_ = false;
  if (!m) return nullptr;
  if (const auto& forward = map.forward()) {
    if (forward->respondsToSelector(KRVMapViewDelegate::kMarkerInfoWindow)) {
      if (auto view = forward->send(KRVMapViewDelegate::kMarkerInfoWindow, map, m)) {
        const platform::Size size = view->bounds().size;
        // A delegate window with zero width or height means no window at all; it does not fall
        // through to the contents path.
        return size.width > 0 && size.height > 0 ? view : nullptr;
      }
    }
    if (forward->respondsToSelector(KRVMapViewDelegate::kMarkerInfoContents)) {
      if (auto contents = forward->send(KRVMapViewDelegate::kMarkerInfoContents, map, m)) {
        auto window = KRVInfoWindowView::create();
        window->updateContentView(contents);
        return window;
      }
    }
  }
  currentInfoWindowWasCreatedInternally_ = true;
  const bool hasTitle = m->title() && !m->title()->empty();
  const bool hasSnippet = m->snippet() && !m->snippet()->empty();
  // With no title and no snippet the marker stays selected but has no window.
  if (!hasTitle && !hasSnippet) return nullptr;
  auto window = KRVInfoWindowView::create();
  window->updateTitle(m->title(), m->snippet());
  return window;
}

// Shows, rebuilds or hides the bubble for the current selection, then marks the map as having
// pending overlay changes. Only a default window is rebuilt, and only when the title or snippet
// differs from the stored copy. When that rebuild yields no window, the close is reported but the
// marker stays selected. A selected marker that has left this map gets its bubble cleared.
void KRVMapOverlays::refreshInfoWindow(KRVMapView& map) {
  const bool onMap = selectedMarker_ && selectedMarker_->map().get() == &map;
  if (onMap && currentInfoWindowWasCreatedInternally_) {
    auto data = std::static_pointer_cast<KRVMarker>(currentInfoWindowMarkerData_);
    if (!data || data->title() != selectedMarker_->title() ||
        data->snippet() != selectedMarker_->snippet()) {
      currentInfoWindow_ = infoWindowForMarker(map, selectedMarker_);
      currentInfoWindowMarkerData_ = selectedMarker_->copy();
      if (!currentInfoWindow_) notifyInfoWindowClosed(map);
    }
  }
  if (onMap && currentInfoWindow_) {
    bubbleProvider_->setBubbleView(currentInfoWindow_, selectedMarker_->style(),
                                   LayerCoordinate(*selectedMarker_), selectedMarker_->title(),
                                   selectedMarker_->snippet());
  } else {
    bubbleProvider_->clearBubble();
  }
  map.markHasPendingOverlayChanges();
}

void KRVMapOverlays::notifyInfoWindowClosed(KRVMapView& map) {
  ReportToListener(map, KRVMapViewDelegate::kDidCloseInfoWindowOfMarker,
                   kKRVSDKEventMarkerInfoWindowCloseWithListener,
                   kKRVSDKEventMarkerInfoWindowCloseWithoutListener, selectedMarker_);
}

// The bubble callback carries no map, so the selected marker's own map is used. With no selection,
// or a selected marker on no map, nothing is reported.
void KRVMapOverlays::didTapBubble() {
  auto map = selectedMarker_ ? selectedMarker_->map() : nullptr;
  if (!map) return;
  ReportToListener(*map, KRVMapViewDelegate::kDidTapInfoWindowOfMarker,
                   kKRVSDKEventMarkerInfoWindowClickWithListener,
                   kKRVSDKEventMarkerInfoWindowClickWithoutListener, selectedMarker_);
}

// --- Taps.

void KRVMapOverlays::didTapMarker(KRVMapView& map, const std::shared_ptr<KRVMarker>& m) {
  // A delegate that answers true has handled the tap, so the selection stays as it was. Otherwise
  // tapping the selected marker deselects it, while any other marker is selected and the camera
  // animates to where it is drawn.
  const auto& forward = map.forward();
  if (forward && forward->respondsToSelector(KRVMapViewDelegate::kDidTapMarker) &&
      forward->send(KRVMapViewDelegate::kDidTapMarker, map, m)) {
    return;
  }
  setSelectedMarker(map, m == selectedMarker_ ? nullptr : m);
  if (selectedMarker_) map.animateToLocation(LayerCoordinate(*selectedMarker_));
}

void KRVMapOverlays::didTapOverlay(KRVMapView& map, const std::shared_ptr<KRVOverlay>& overlay) {
  if (const auto& forward = map.forward()) {
    forward->send(KRVMapViewDelegate::kDidTapOverlay, map, overlay);
  }
}

// Ids that match no drawn overlay are ignored. An overlay with a manager is reported only to that
// manager. Otherwise the delegate gets the application's overlay that the drawn one stands for;
// the tests show that a tap on a circle's polygon reports the circle.
void KRVMapOverlays::markupProviderItemTapped(KRVMarkupProvider& /*provider*/, uint64_t itemID) {
  auto found = markupOverlays_.find(itemID);
  if (found == markupOverlays_.end()) return;
  const auto overlay = found->second;
  if (auto manager = overlay->manager()) {
    manager->overlayTapped(overlay);
    return;
  }
  auto proxy = overlayProxies_.find(overlay);
  const auto tapped = proxy != overlayProxies_.end() ? proxy->second : overlay;
  auto map = overlay->map();
  if (map && map->forward()) map->forward()->send(KRVMapViewDelegate::kDidTapOverlay, *map, tapped);
}

// Before a tap is resolved, every tappable marker gets its z order updated for the current camera.
// The marker is taken out of the view's tappable items and put back around that update, so the
// view holds it with its new order. The loop runs over a copy of the set.
void KRVMapOverlays::willTapAt(KRVMapView& map, platform::Point /*point*/) {
  auto camera = map.mapView()->viewCameraCopy();
  if (!camera) return;
  const auto tappable = tappableOverlays_;
  for (const auto& overlay : tappable) {
    if (overlay->type() != kKRVOverlayTypeMarker) continue;
    auto marker = std::static_pointer_cast<KRVMarker>(overlay);
    std::shared_ptr<KRVEntityTappableUIItem> item = marker;
    map.mapView()->removeTappableUIItem(item);
    marker->updateZOrderForCamera(*camera);
    map.mapView()->addTappableUIItem(item);
  }
}

bool KRVMapOverlays::didLongPressInfoWindowAt(KRVMapView& map, KRVCoordinate coordinate) {
  auto camera = map.mapView()->viewCameraCopy();
  if (!camera) return false;
  bool inFront = false;
  const platform::Point point = camera->GetScreenCoordinatesPt(
      krvcore::model::Point2D::MakeWithCoordinate(coordinate), &inFront);
  // Returns false when the point is behind the camera or misses the bubble, which leaves the long
  // press to the caller. Returning true consumes it.
  if (!inFront || !bubbleProvider_->isHitByTapAt(point, *camera)) return false;
  ReportToListener(map, KRVMapViewDelegate::kDidLongPressInfoWindowOfMarker,
                   kKRVSDKEventMarkerInfoWindowLongClickWithListener,
                   kKRVSDKEventMarkerInfoWindowLongClickWithoutListener, selectedMarker_);
  return true;
}

// --- Dragging.

std::shared_ptr<KRVMarker> KRVMapOverlays::markerForStartDragAt(
    platform::Point point, const krvcore::vector::Camera& camera) const {
  // The first hit in the order the markers became draggable wins.
  for (const auto& marker : draggableMarkers_) {
    if (marker->isHitByTapAt(point, camera)) return marker;
  }
  return nullptr;
}

void KRVMapOverlays::handleDragGesture(KRVMapView& map, platform::GestureRecognizer& recognizer) {
  const platform::Point location = recognizer.locationInView(&map);
  auto camera = map.mapView()->viewCameraCopy();
  if (!camera) return;
  const auto state = recognizer.state();
  const auto& forward = map.forward();
  auto target = [&](double dy) {
    const platform::Point p = KRVPointForCoordinate(map.camera()->target(), *camera);
    return KRVCoordinateForPoint({p.x, p.y + dy}, *camera);
  };
  // Began: the camera target moves down by kDragLift on screen, and the marker keeps an offset
  // that puts it kDragLift above where the finger would hold it. With the marker at (100,200) and
  // the finger at (110,230), the offset is (-10,-80). Moving the finger to (110,300) then places
  // the marker at (100,220).
  if (state == platform::GestureRecognizerState::kBegan) {
    if (draggedMarker_) return;
    auto marker = markerForStartDragAt(location, *camera);
    if (!marker) return;
    setSelectedMarker(map, nullptr);
    map.settings()->enableShadowGestureMask();
    const KRVCoordinate newTarget = target(kDragLift);
    draggedMarker_ = marker;
    const platform::Point markerPoint = KRVPointForCoordinate(marker->position(), *camera);
    dragOffset_ = {markerPoint.x - location.x, markerPoint.y - location.y - kDragLift};
    map.animateToLocation(newTarget);
    if (forward) forward->send(KRVMapViewDelegate::kDidBeginDraggingMarker, map, marker);
    KRVRecordSDKEvent(kKRVSDKEventMarkerWasDragged);
    return;
  }
  if (!draggedMarker_) return;
  if (state == platform::GestureRecognizerState::kChanged) {
    const KRVCoordinate c =
        KRVCoordinateForPoint({location.x + dragOffset_.x, location.y + dragOffset_.y}, *camera);
    // An invalid coordinate leaves the marker where it is, but the delegate is still told of the
    // drag. With actions disabled, the marker moves without an implicit animation.
    if (platform::LocationCoordinate2DIsValid(c)) {
      platform::TransactionScope transaction;
      platform::Transaction::setDisableActions(true);
      draggedMarker_->setPosition(c);
    }
    if (forward) forward->send(KRVMapViewDelegate::kDidDragMarker, map, draggedMarker_);
    return;
  }
  // Any state after Began other than Changed ends the drag. The mask is restored, the camera
  // target moves back up, and `draggedMarker_` is cleared before the delegate hears of the end.
  map.settings()->disableShadowGestureMask();
  map.animateToLocation(target(-kDragLift));
  auto marker = std::exchange(draggedMarker_, nullptr);
  if (forward) forward->send(KRVMapViewDelegate::kDidEndDraggingMarker, map, marker);
}
