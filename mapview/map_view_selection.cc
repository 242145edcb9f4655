// The map view's side of selection, taps and marker dragging: what needs no overlay type goes to
// the delegate here; the rest goes to the overlay slot.

#include <memory>
#include <string>

#include "base/internal_report.h"
#include "mapview/map_view.h"
#include "model/point_2d.h"
#include "platform/ui/gesture_recognizer.h"
#include "proto/messages/place_id.pb.h"
#include "proto/proto_files.h"
#include "tiles/point_of_interest.h"

namespace {

// How long a finger rests on a draggable marker before the drag begins.
constexpr double kDragMinimumPressDuration = 0.4;

}  // namespace

std::shared_ptr<KRVMarker> KRVMapView::selectedMarker() const {
  return overlayHandler_ ? overlayHandler_->selectedMarker() : nullptr;
}

void KRVMapView::setSelectedMarker(const std::shared_ptr<KRVMarker>& marker) {
  RequireMainThread();
  if (overlayHandler_) {
    overlayHandler_->setSelectedMarker(*this, marker);
  } else if (marker) {
    // Without a slot no overlay ever reached this map, so the marker is not on it.
    KRVCLog("Marker set as selectedMarker while not belonging to this map. Ignoring.");
  }
}

void KRVMapView::addOverlayInfo(const std::shared_ptr<void>& info) {
  if (overlayHandler_) overlayHandler_->addOverlayInfo(info);
}

void KRVMapView::removeOverlayInfo(const std::shared_ptr<void>& info) {
  if (overlayHandler_) overlayHandler_->removeOverlayInfo(info);
}

void KRVMapView::installDragRecognizer() {
  dragRecognizer_ = std::make_shared<platform::LongPressGestureRecognizer>();
  std::weak_ptr<KRVMapView> weakSelf = self();
  dragRecognizer_->addTarget(weakSelf, [weakSelf](platform::GestureRecognizer& recognizer) {
    auto map = weakSelf.lock();
    if (map && map->overlayHandler_) map->overlayHandler_->handleDragGesture(*map, recognizer);
  });
  dragRecognizer_->setDelegate(
      std::weak_ptr<platform::GestureRecognizerDelegate>(
          std::static_pointer_cast<platform::GestureRecognizerDelegate>(mapView_)));
  dragRecognizer_->setMinimumPressDuration(kDragMinimumPressDuration);
  platform::AddGestureRecognizer(mapView_, dragRecognizer_);
}

void KRVMapView::vectorMapViewWillTapAt(KRVVectorMapView& /*view*/, const platform::Point& point) {
  if (overlayHandler_) overlayHandler_->willTapAt(*this, point);
}

void KRVMapView::vectorMapViewDidTapCoordinate(KRVVectorMapView& /*view*/,
                                               KRVCoordinate coordinate, double /*tapRadius*/) {
  // The info window closes before the delegate hears of the tap.
  setSelectedMarker(nullptr);
  if (forward_) forward_->send(KRVMapViewDelegate::kDidTapAtCoordinate, *this, coordinate);
}

void KRVMapView::vectorMapViewDidLongPressCoordinate(KRVVectorMapView& /*view*/,
                                                     KRVCoordinate coordinate,
                                                     double /*longPressRadius*/) {
  if (overlayHandler_ && overlayHandler_->didLongPressInfoWindowAt(*this, coordinate)) return;
  if (forward_) forward_->send(KRVMapViewDelegate::kDidLongPressAtCoordinate, *this, coordinate);
}

void KRVMapView::vectorMapViewDidTapFeature(KRVVectorMapView& /*view*/,
                                            const std::shared_ptr<const KRVFeature>& feature) {
  auto poi = std::dynamic_pointer_cast<const KRVPointOfInterest>(feature);
  if (!poi || poi->type() != KRVFeatureTypePointOfInterest || !forward_) return;
  const krvcore::model::FeatureID id = poi->serverID();
  const KRVCoordinate location = poi->location().coordinate();
  forward_->send(KRVMapViewOrvaneDelegate::kDidTapPOIWithID, *this, id.StringValue(), poi->name(),
                 location);
  auto place = KRVx_PlaceId::message();
  place->featureId()->setCellId(id.cell_id());
  place->featureId()->setFprint(id.fingerprint());
  forward_->send(KRVMapViewDelegate::kDidTapPOIWithPlaceID, *this,
                 KRVWebsafeEncodeProto(place.get()).value_or(std::string()), poi->name(),
                 location);
}

void KRVMapView::vectorMapViewDidTapCallout(KRVVectorMapView& /*view*/,
                                            const std::shared_ptr<const KRVFeature>& /*callout*/) {}
