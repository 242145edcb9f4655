/*
 * Routes taps, long presses and firm presses on the vector map view either to a tappable item or
 * to the delegate as a ground coordinate with a radius. Each entry point copies the view's camera
 * and asks the item queue for the item under the point. The queue is filtered by the top of the
 * tap-class stack. When no item wins, the point is projected onto the ground plane instead. The
 * selected item persists between taps and is handed back to the queue's search, and replacing an
 * item carries the selection over to the new one.
 */
#include "mapview/vector_map_view_taps.h"

#include <optional>

#include "mapview/vector_map_view.h"
#include "model/coordinate_functions.h"

using krvcore::model::Point2D;
using krvcore::vector::Camera;

namespace {

// Null when the view has no delegate or its delegate does not also implement the tap interface;
// every caller checks before reporting.
std::shared_ptr<KRVVectorMapViewTapDelegate> TapDelegate(const KRVVectorMapView& view) {
  return std::dynamic_pointer_cast<KRVVectorMapViewTapDelegate>(view.delegate());
}

struct GroundTap {
  KRVCoordinate coordinate;
  double radius;
};

// The coordinate under a touch and its radius, when the touch lands on the ground.
std::optional<GroundTap> GroundTapAt(const KRVVectorMapView& view, const platform::Point& point) {
  // A missing camera, a point off the ground plane or a failed radius each yields no tap, so the
  // delegate hears only taps that have both a coordinate and a radius.
  const auto camera = view.viewCameraCopy();
  if (!camera) return std::nullopt;
  bool valid = false;
  const Point2D ground = camera->GetGroundPlaneCoordinatesPt(point, &valid);
  if (!valid) return std::nullopt;
  const double radius = KRVTapRadiusForCenterCoordinates(point, *camera);
  if (radius < 0) return std::nullopt;
  return GroundTap{ground.coordinate(), radius};
}

}  // namespace

double KRVTapRadiusForCenterCoordinates(const platform::Point& point, const Camera& camera) {
  bool centerValid = false;
  bool edgeValid = false;
  const Point2D center = camera.GetGroundPlaneCoordinatesPt(point, &centerValid);
  // The radius is the ground distance spanned by 10 screen points to the right of the touch; near
  // the horizon the touch can hit ground while its neighbour does not, which also gives -1.
  const Point2D edge = camera.GetGroundPlaneCoordinatesPt({point.x + 10, point.y}, &edgeValid);
  if (!centerValid || !edgeValid) return -1;
  return KRVCoordinatesDistance(center.coordinate(), edge.coordinate());
}

void KRVVectorMapViewTaps::replaceTappableUIItem(const Item& oldItem, const Item& newItem) {
  // The selection is moved before the erase so it never refers to an item that has left the queue.
  if (oldItem == selectedUIItem_) selectedUIItem_ = newItem;
  tappableUIItems_.erase(oldItem);
  tappableUIItems_.insert(newItem);
}

void KRVVectorMapViewTaps::pushTappableClassState(const KRVEntityTapClassStatusSet& status) {
  tappableUIStatusStack_.push_back(status);
  tappableUIItems_.SetActiveTapClasses(status);
}

KRVEntityTapClassStatusSet KRVVectorMapViewTaps::popTappableClassState() {
  // With an empty stack the active classes are left as they are and the default set is returned.
  if (tappableUIStatusStack_.empty()) return {};
  tappableUIStatusStack_.pop_back();
  // The new top, or the default set when none is left, is applied and returned. Example: push A,
  // push B, then pop applies and returns A; a second pop applies and returns the default.
  const KRVEntityTapClassStatusSet status =
      tappableUIStatusStack_.empty() ? KRVEntityTapClassStatusSet() : tappableUIStatusStack_.back();
  tappableUIItems_.SetActiveTapClasses(status);
  return status;
}

KRVVectorMapViewTaps::Item KRVVectorMapViewTaps::calculateSelectedItemAt(
    const KRVVectorMapView& view, const platform::Point& point) const {
  const auto camera = view.viewCameraCopy();
  if (!camera) return nullptr;
  // The current selection is passed in so the queue chooses relative to the item tapped last.
  return tappableUIItems_.FindNextItemForTap(selectedUIItem_, point, *camera);
}

krvcore::model::WrappedFrustum2D KRVVectorMapViewTaps::mapFrustrumForMapPointTap(
    const KRVVectorMapView& view, const platform::Point& point) const {
  const auto camera = view.viewCameraCopy();
  if (!camera) return krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D();
  return krvcore::vector::TapHitArea(point, *camera);
}

void KRVVectorMapViewTaps::didTapAt(KRVVectorMapView& view, const platform::Point& point) {
  // The delegate hears of the tap before any item is searched, so it hears it even when an item
  // wins or the point is in the sky.
  if (auto delegate = TapDelegate(view)) delegate->vectorMapViewWillTapAt(view, point);
  // Overwritten on every tap, so a tap that finds no item clears the selection.
  selectedUIItem_ = calculateSelectedItemAt(view, point);
  if (selectedUIItem_) {
    // Held across the call: the item may unregister itself when tapped.
    const Item winner = selectedUIItem_;
    winner->wasTapped();
    return;
  }
  const auto tap = GroundTapAt(view, point);
  if (!tap) return;
  if (auto delegate = TapDelegate(view)) {
    delegate->vectorMapViewDidTapCoordinate(view, tap->coordinate, tap->radius);
  }
}

// Unlike a tap, the delegate gets no advance notice and the selection is kept.
void KRVVectorMapViewTaps::didStartLongPressAt(KRVVectorMapView& view,
                                               const platform::Point& point) {
  // Items are not consulted: a long press always speaks of the ground.
  const auto press = GroundTapAt(view, point);
  if (!press) return;
  if (auto delegate = TapDelegate(view)) {
    delegate->vectorMapViewDidLongPressCoordinate(view, press->coordinate, press->radius);
  }
}

bool KRVVectorMapViewTaps::didStartForceTouchAt(KRVVectorMapView& view,
                                                const platform::Point& point) {
  // As with a tap, a firm press with no item under it clears the selection; it then returns false.
  selectedUIItem_ = calculateSelectedItemAt(view, point);
  if (!selectedUIItem_) return false;
  const Item winner = selectedUIItem_;
  return winner->handleForceTouch();
}
