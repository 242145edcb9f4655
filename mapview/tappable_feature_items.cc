/*
 * Keeps the two feature item sets and keeps the entity UI handler's registrations in step with
 * them. Each update builds a fresh set, compares it with the kept one by object identity,
 * unregisters the items that left and registers those that came, all inside one accessibility
 * transaction. Whether an item counts as tappable depends on the POI flag, so changing the flag
 * unregisters everything under the old value and registers it again under the new one. Taps that
 * items report come back through the delegate methods and reach the receiver only if it still
 * exists.
 */
#include "mapview/tappable_feature_items.h"

#include <algorithm>
#include <functional>

namespace {

// Commits the handler's accessibility transaction however the update ends.
class AccessibleItemTransaction {
 public:
  // Starting in the constructor and committing in the destructor pairs the two calls on every exit
  // path; a null handler makes both no-ops.
  explicit AccessibleItemTransaction(KRVEntityUIHandler* handler) : handler_(handler) {
    if (handler_ != nullptr) handler_->startAccessibleUIItemTransaction();
  }
  ~AccessibleItemTransaction() {
    if (handler_ != nullptr) handler_->commitAccessibleUIItemTransaction();
  }
  AccessibleItemTransaction(const AccessibleItemTransaction&) = delete;
  AccessibleItemTransaction& operator=(const AccessibleItemTransaction&) = delete;

 private:
  KRVEntityUIHandler* handler_;
};

bool AddressLess(const KRVFeatureItemSet::Item& a, const KRVFeatureEntityUIItem* b) {
  // std::less gives a total order even for pointers to unrelated objects, which the built-in <
  // does not promise.
  return std::less<const KRVFeatureEntityUIItem*>()(a.get(), b);
}

}  // namespace

// ---- item set

bool KRVFeatureItemSet::insert(const Item& item) {
  if (!item) return false;
  for (const Item& existing : items_) {
    // Duplicates are found by isEqual, not by address, so a second item for the same feature is
    // rejected even though it is a different object. Each insert scans the whole set.
    if (existing->isEqual(*item)) return false;
  }
  // Inserting at the lower bound keeps the vector sorted by address, which containsIdentical
  // relies on for its binary search.
  items_.insert(std::lower_bound(items_.begin(), items_.end(), item.get(), AddressLess), item);
  return true;
}

bool KRVFeatureItemSet::containsIdentical(const KRVFeatureEntityUIItem* item) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), item, AddressLess);
  // Only the same object is found; an equal item at another address is not.
  return it != items_.end() && it->get() == item;
}

// ---- tappable features

KRVTappableFeatureItems::KRVTappableFeatureItems(bool makePOIsTappable,
                                                 std::weak_ptr<KRVFeatureTapReceiver> receiver)
    : makePOIsTappable_(makePOIsTappable), receiver_(std::move(receiver)) {}

void KRVTappableFeatureItems::setMakePOIsTappable(bool tappable) {
  if (tappable == makePOIsTappable_) return;
  // Removal has to run while the old flag is still set, because removeItemsInTappableItems asks
  // isTappableItem. Changing the flag first would skip the POIs that were registered as tappable.
  removeItemsInTappableItems(labelTapItems_);
  removeItemsInTappableItems(tileTapItems_);
  makePOIsTappable_ = tappable;
  addItemsInTappableItems(tileTapItems_);
  addItemsInTappableItems(labelTapItems_);
}

bool KRVTappableFeatureItems::isTappableItem(const KRVFeatureEntityUIItem& item) const {
  // Only points of interest depend on the flag; lines, areas and callouts stay tappable if they
  // are clickable.
  if (!makePOIsTappable_ && item.feature() &&
      item.feature()->type() == KRVFeatureTypePointOfInterest) {
    return false;
  }
  return item.isClickable();
}

void KRVTappableFeatureItems::addItemsInTappableItems(const KRVFeatureItemSet& items) {
  for (const auto& item : items.items()) {
    // The delegate is set even without a handler. weak_from_this gives an empty pointer when this
    // object is not owned by a shared_ptr.
    item->setDelegate(weak_from_this());
    if (handler_ == nullptr) continue;
    if (isTappableItem(*item)) handler_->addTappableUIItem(item);
    if (item->isAccessibilityElement()) handler_->addAccessibleUIItem(item);
  }
}

void KRVTappableFeatureItems::removeItemsInTappableItems(const KRVFeatureItemSet& items) {
  // Without a handler nothing was registered, so there is nothing to unregister.
  if (handler_ == nullptr) return;
  for (const auto& item : items.items()) {
    if (isTappableItem(*item)) handler_->removeTappableUIItem(item);
    if (item->isAccessibilityElement()) handler_->removeAccessibleUIItem(item);
  }
}

void KRVTappableFeatureItems::updateTappableItemsWithNewItems(KRVFeatureItemSet& newItems,
                                                              KRVFeatureItemSet& existing) {
  AccessibleItemTransaction transaction(handler_);
  // Items are compared by identity: every update makes new item objects, so in practice every
  // old item leaves and every new one comes.
  KRVFeatureItemSet removed;
  KRVFeatureItemSet added;
  for (const auto& item : existing.items()) {
    if (!newItems.containsIdentical(item.get())) removed.insert(item);
  }
  for (const auto& item : newItems.items()) {
    if (!existing.containsIdentical(item.get())) added.insert(item);
  }
  // Old registrations are withdrawn before the new ones are added, within the same transaction.
  removeItemsInTappableItems(removed);
  addItemsInTappableItems(added);
  existing = std::move(newItems);
  // A moved-from vector is valid but unspecified; clearing it gives the caller a defined empty
  // set.
  newItems.clear();
}

void KRVTappableFeatureItems::updateTileItems(const std::vector<FeaturePtr>& clickableFeatures) {
  KRVFeatureItemSet items;
  for (const FeaturePtr& feature : clickableFeatures) {
    // A feature that is not clickable gives no item; the set drops it.
    items.insert(KRVFeatureEntityUIItem::itemWithFeature(feature, nullptr));
  }
  updateTappableItemsWithNewItems(items, tileTapItems_);
}

void KRVTappableFeatureItems::updateLabelItems(
    const krvcore::base::reffed_ptr<krvcore::vector::MutableState>& token,
    const std::function<std::vector<RenderedLabel>()>& renderedLabels) {
  bool changed = false;
  // The first non-null token creates a tracker, whose first CheckAndUpdate records the token's
  // current state, and counts as a change. With no tracker and a null token, nothing is read.
  if (!labelStateTracker_ && token) {
    labelStateTracker_.emplace(token);
    labelStateTracker_->CheckAndUpdate();
    changed = true;
  } else if (labelStateTracker_) {
    changed = labelStateTracker_->CheckAndUpdate();
  }
  if (!changed) return;
  KRVFeatureItemSet items;
  for (const RenderedLabel& label : renderedLabels()) {
    // Labels without a feature give no item.
    if (!label.first) continue;
    items.insert(KRVFeatureEntityUIItem::itemWithFeature(label.first, label.second));
  }
  updateTappableItemsWithNewItems(items, labelTapItems_);
}

void KRVTappableFeatureItems::removeTappableItems() {
  {
    AccessibleItemTransaction transaction(handler_);
    removeItemsInTappableItems(tileTapItems_);
    removeItemsInTappableItems(labelTapItems_);
  }
  tileTapItems_.clear();
  labelTapItems_.clear();
  labelStateTracker_.reset();
}

void KRVTappableFeatureItems::pointOfInterestWasTapped(KRVFeatureEntityUIItem& /*item*/,
                                                       const FeaturePtr& poi) {
  // A POI tap is dropped while the flag is off, even when it comes from an item that still has
  // this object as its delegate.
  if (!makePOIsTappable_) return;
  if (auto receiver = receiver_.lock()) receiver->didTapFeature(poi);
}

std::optional<bool> KRVTappableFeatureItems::handleForceTouchOnPointOfInterest(
    KRVFeatureEntityUIItem& /*item*/, const FeaturePtr& poi) {
  // A force touch maps to false, never to nothing, when the flag is off, the receiver is gone, or
  // the receiver gives no answer.
  if (!makePOIsTappable_) return false;
  auto receiver = receiver_.lock();
  if (!receiver) return false;
  return receiver->handleForceTouchOnFeature(poi).value_or(false);
}

void KRVTappableFeatureItems::calloutWasTapped(KRVFeatureEntityUIItem& /*item*/,
                                               const FeaturePtr& callout) {
  if (auto receiver = receiver_.lock()) receiver->didTapCallout(callout);
}

void KRVTappableFeatureItems::lineWasTapped(KRVFeatureEntityUIItem& /*item*/,
                                            const FeaturePtr& line) {
  if (auto receiver = receiver_.lock()) receiver->didTapFeature(line);
}

void KRVTappableFeatureItems::areaWasTapped(KRVFeatureEntityUIItem& /*item*/,
                                            const FeaturePtr& area) {
  if (auto receiver = receiver_.lock()) receiver->didTapFeature(area);
}
