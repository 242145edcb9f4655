#pragma once

#include <memory>
#include <set>
#include <vector>

#include "mapview/entity_tap_ordering.h"
#include "mapview/entity_tappable_ui_item.h"
#include "model/wrapped_frustum_2d.h"
#include "platform/graphics/geometry.h"
#include "vector/camera.h"

namespace krvcore::vector {

// Queue order: higher tap orderings first; equal orderings by descending address, which keeps
// the order stable for the life of the items.
struct TappableItemsCompare {
  bool operator()(const std::shared_ptr<KRVEntityTappableUIItem>& a,
                  const std::shared_ptr<KRVEntityTappableUIItem>& b) const;
};

// The ordering of an item; a missing item counts as the all-zero ordering.
KRVEntityTapOrdering TapOrderingOf(const KRVEntityTappableUIItem* item);

// The 20 x 20 point hit box around a tap, on the ground under the camera: the corners
// (p - 10, p - 10), (p + 10, p - 10), (p - 10, p + 10), (p + 10, p + 10). Points, not pixels,
// so the box is the same size whatever the screen scale. On a tilted map, corners above the
// horizon are brought down to it.
model::WrappedFrustum2D TapHitArea(const platform::Point& p, const Camera& camera);

// The tappable items of one map, in tap order, split into the items of active tap classes and
// those of switched-off ones. Main thread only.
class TappableMapItemQueue {
 public:
  using Item = std::shared_ptr<KRVEntityTappableUIItem>;

  // Into the active or the inactive items as the item's class stands; an item is added once.
  void insert(const Item& item);
  void erase(const Item& item);
  // The active items in queue order, then the inactive ones in theirs.
  std::vector<Item> to_nsarray() const;
  KRVEntityTapClassStatusSet ActiveTapClasses() const { return active_tap_classes_; }
  // Re-sorts every item under the new state; the same state changes nothing.
  void SetActiveTapClasses(const KRVEntityTapClassStatusSet& status);
  // The winner of a tap at `p`, or null. Repeated taps on one spot (each passing the last
  // winner as `selected`) walk through the overlapping items of the highest hit class.
  Item FindNextItemForTap(const Item& selected, const platform::Point& p,
                          const Camera& camera) const;

 private:
  using ItemSet = std::set<Item, TappableItemsCompare>;

  ItemSet items_;
  ItemSet inactive_items_;
  KRVEntityTapClassStatusSet active_tap_classes_;
};

}  // namespace krvcore::vector
