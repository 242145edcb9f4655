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

model::WrappedFrustum2D TapHitArea(const platform::Point& p, const Camera& camera) {
  constexpr double kHalfBox = 10;
  const auto ground = [&camera](double x, double y) {
    bool valid = false;
    return camera.GetGroundPlaneCoordinatesPt({x, y}, &valid);
  };
  return model::WrappedFrustum2D(
      ground(p.x - kHalfBox, p.y - kHalfBox), ground(p.x + kHalfBox, p.y - kHalfBox),
      ground(p.x - kHalfBox, p.y + kHalfBox), ground(p.x + kHalfBox, p.y + kHalfBox));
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
