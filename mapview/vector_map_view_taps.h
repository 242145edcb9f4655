#pragma once

#include <memory>
#include <vector>

#include "mapview/entity_tap_ordering.h"
#include "mapview/entity_tappable_ui_item.h"
#include "mapview/tappable_map_item_queue.h"
#include "model/coordinate.h"
#include "model/wrapped_frustum_2d.h"
#include "platform/graphics/geometry.h"
#include "vector/camera.h"

class KRVVectorMapView;

// What the map view reports of taps that no item took. The public map view implements it
// alongside KRVVectorMapViewDelegate; every method has an empty default.
class KRVVectorMapViewTapDelegate {
 public:
  virtual ~KRVVectorMapViewTapDelegate() = default;

  // Before the items are asked: the public map view refreshes the z-orders of its markers here.
  virtual void vectorMapViewWillTapAt(KRVVectorMapView& /*view*/,
                                      const platform::Point& /*point*/) {}
  virtual void vectorMapViewDidTapCoordinate(KRVVectorMapView& /*view*/,
                                             KRVCoordinate /*coordinate*/, double /*tapRadius*/) {}
  virtual void vectorMapViewDidLongPressCoordinate(KRVVectorMapView& /*view*/,
                                                   KRVCoordinate /*coordinate*/,
                                                   double /*longPressRadius*/) {}
};

// Metres on the ground covered by 10 points to the right of `point` under the camera, or -1
// when either point misses the ground.
double KRVTapRadiusForCenterCoordinates(const platform::Point& point,
                                        const krvcore::vector::Camera& camera);

// The tap side of the vector map view: the queue of tappable items, the stack of tap-class
// states and the item of the last tap, with the view's tap entry points. The view owns one and
// hands itself to the calls that need its camera or delegate. Main thread only.
class KRVVectorMapViewTaps {
 public:
  using Item = std::shared_ptr<KRVEntityTappableUIItem>;

  void addTappableUIItem(const Item& item) { tappableUIItems_.insert(item); }
  void removeTappableUIItem(const Item& item) { tappableUIItems_.erase(item); }
  // The new item takes over the selection of the old one.
  void replaceTappableUIItem(const Item& oldItem, const Item& newItem);
  void pushTappableClassState(const KRVEntityTapClassStatusSet& status);
  // The state now in force; with an empty stack nothing changes and the default is answered.
  KRVEntityTapClassStatusSet popTappableClassState();
  std::vector<Item> tappableUIItems() const { return tappableUIItems_.to_nsarray(); }

  const Item& selectedUIItem() const { return selectedUIItem_; }
  void setSelectedUIItem(Item item) { selectedUIItem_ = std::move(item); }

  Item calculateSelectedItemAt(const KRVVectorMapView& view, const platform::Point& point) const;
  krvcore::model::WrappedFrustum2D mapFrustrumForMapPointTap(const KRVVectorMapView& view,
                                                             const platform::Point& point) const;

  // Entry points of the gesture handler.
  void didTapAt(KRVVectorMapView& view, const platform::Point& point);
  void didStartLongPressAt(KRVVectorMapView& view, const platform::Point& point);
  // Whether an item acted on the firm press (when none did, a long press may follow).
  bool didStartForceTouchAt(KRVVectorMapView& view, const platform::Point& point);

 private:
  krvcore::vector::TappableMapItemQueue tappableUIItems_;
  std::vector<KRVEntityTapClassStatusSet> tappableUIStatusStack_;
  Item selectedUIItem_;
};
