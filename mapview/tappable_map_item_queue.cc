#include "mapview/tappable_map_item_queue.h"

namespace krvcore::vector {

KRVEntityTapOrdering TapOrderingOf(const KRVEntityTappableUIItem* item) {
  return item ? item->tapOrdering() : KRVEntityTapOrdering{};
}

bool TappableItemsCompare::operator()(const std::shared_ptr<KRVEntityTappableUIItem>& a,
                                      const std::shared_ptr<KRVEntityTappableUIItem>& b) const {
  const KRVEntityTapOrdering oa = TapOrderingOf(a.get());
  const KRVEntityTapOrdering ob = TapOrderingOf(b.get());
  if (ob < oa) return true;
  if (oa < ob) return false;
  return std::greater<const KRVEntityTappableUIItem*>()(a.get(), b.get());
}

namespace {

// The ground under a corner of the hit box. A corner above the horizon has no ground under it;
// taking the camera's fallback (the world origin) would stretch the box across the globe to the
// origin, so the corner is brought down its column to the highest point that still reaches the
// ground, below which the box's bottom corner lies. With the bottom in the sky too the whole box
// is sky and the fallback stands: four equal corners enclose nothing.
model::Point2D GroundCorner(const Camera& camera, double x, double y, double bottomY) {
  bool valid = false;
  const model::Point2D ground = camera.GetGroundPlaneCoordinatesPt({x, y}, &valid);
  if (valid) return ground;
  bool bottomValid = false;
  model::Point2D below = camera.GetGroundPlaneCoordinatesPt({x, bottomY}, &bottomValid);
  if (!bottomValid) return ground;
  double sky = y;
  double land = bottomY;
  // A few dozen halvings bring a box of 20 points well below a thousandth of a point.
  for (int i = 0; i < 32; ++i) {
    const double mid = (sky + land) / 2;
    bool midValid = false;
    const model::Point2D g = camera.GetGroundPlaneCoordinatesPt({x, mid}, &midValid);
    if (midValid) {
      land = mid;
      below = g;
    } else {
      sky = mid;
    }
  }
  return below;
}

}  // namespace

model::WrappedFrustum2D TapHitArea(const platform::Point& p, const Camera& camera) {
  constexpr double kHalfBox = 10;
  const double top = p.y - kHalfBox;
  const double bottom = p.y + kHalfBox;
  return model::WrappedFrustum2D(GroundCorner(camera, p.x - kHalfBox, top, bottom),
                                 GroundCorner(camera, p.x + kHalfBox, top, bottom),
                                 GroundCorner(camera, p.x - kHalfBox, bottom, bottom),
                                 GroundCorner(camera, p.x + kHalfBox, bottom, bottom));
}

void TappableMapItemQueue::insert(const Item& item) {
  if (!item) return;
  const bool active = active_tap_classes_.IsActive(item->tapOrdering().tapPriority.tapClass);
  (active ? items_ : inactive_items_).insert(item);
}

void TappableMapItemQueue::erase(const Item& item) {
  if (!item) return;
  const bool active = active_tap_classes_.IsActive(item->tapOrdering().tapPriority.tapClass);
  (active ? items_ : inactive_items_).erase(item);
}

std::vector<TappableMapItemQueue::Item> TappableMapItemQueue::to_nsarray() const {
  std::vector<Item> all(items_.begin(), items_.end());
  all.insert(all.end(), inactive_items_.begin(), inactive_items_.end());
  return all;
}

void TappableMapItemQueue::SetActiveTapClasses(const KRVEntityTapClassStatusSet& status) {
  if (status == active_tap_classes_) return;
  active_tap_classes_ = status;
  const std::vector<Item> all = to_nsarray();
  items_.clear();
  inactive_items_.clear();
  for (const Item& item : all) insert(item);
}

TappableMapItemQueue::Item TappableMapItemQueue::FindNextItemForTap(const Item& selected,
                                                                    const platform::Point& p,
                                                                    const Camera& camera) const {
  const model::WrappedFrustum2D area = TapHitArea(p, camera);
  const auto hit = [&](const Item& item) { return item->isHitByTap(area, p, camera); };

  Item first;
  for (const Item& item : items_) {
    if (selected && selected->matchesTappableUIItem(*item)) continue;
    if (hit(item)) {
      first = item;
      break;
    }
  }
  const auto at = selected ? items_.find(selected) : items_.end();
  const Item current = (at != items_.end() && hit(selected)) ? selected : nullptr;

  if (!first) return current;
  if (!current) return first;
  const uint16_t firstClass = first->tapOrdering().tapPriority.tapClass;
  const uint16_t currentClass = current->tapOrdering().tapPriority.tapClass;
  if (currentClass > firstClass) return current;
  if (currentClass < firstClass) return first;
  if (!TappableItemsCompare()(first, current)) return first;

  // The next overlapping item of the same class after the current one; past the last, the
  // cycle starts again at the first.
  for (auto it = std::next(at); it != items_.end(); ++it) {
    if ((*it)->tapOrdering().tapPriority.tapClass != currentClass) break;
    if (!current->matchesTappableUIItem(**it) && hit(*it)) return *it;
  }
  return first;
}

}  // namespace krvcore::vector
