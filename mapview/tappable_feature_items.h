#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "mapview/entity_provider.h"
#include "mapview/feature_entity_ui_item.h"
#include "vector/mutable_state.h"

// A set of feature items as the tiles provider keeps it: items that stand for the same feature
// and label count as one (the first inserted stays), all others are ordered by address.
class KRVFeatureItemSet {
 public:
  using Item = std::shared_ptr<KRVFeatureEntityUIItem>;

  // False when the item is null or an equal item is already in the set.
  bool insert(const Item& item);
  bool containsIdentical(const KRVFeatureEntityUIItem* item) const;
  const std::vector<Item>& items() const { return items_; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }

 private:
  std::vector<Item> items_;  // ascending addresses
};

// Where feature taps go: the map view's delegate, read at the time of the tap.
class KRVFeatureTapReceiver {
 public:
  virtual ~KRVFeatureTapReceiver() = default;
  virtual void didTapFeature(const std::shared_ptr<const KRVFeature>& feature) = 0;
  virtual void didTapCallout(const std::shared_ptr<const KRVFeature>& callout) = 0;
  // Nothing when nobody handles force touches.
  virtual std::optional<bool> handleForceTouchOnFeature(
      const std::shared_ptr<const KRVFeature>& feature) = 0;
};

// The tiles provider's tappable features: one item set for the clickable features of the
// visible tiles and one for the features behind the rendered labels, registered with the map
// view's item handler as they change, and the taps on them passed to the map view. Main thread
// only.
class KRVTappableFeatureItems : public KRVFeatureEntityUIItemDelegate,
                                public std::enable_shared_from_this<KRVTappableFeatureItems> {
 public:
  using FeaturePtr = std::shared_ptr<const KRVFeature>;
  using LabelPtr = KRVFeatureEntityUIItem::LabelPtr;
  // A rendered label with the feature it was made from.
  using RenderedLabel = std::pair<FeaturePtr, LabelPtr>;

  KRVTappableFeatureItems(bool makePOIsTappable, std::weak_ptr<KRVFeatureTapReceiver> receiver);

  void wasBoundToEntityUIHandler(KRVEntityUIHandler& handler) { handler_ = &handler; }
  void wasReleasedFromEntityUIHandler(KRVEntityUIHandler& handler) {
    if (handler_ == &handler) handler_ = nullptr;
  }

  bool shouldMakePOIsTappable() const { return makePOIsTappable_; }
  // Re-registers every item, since whether an item is tappable follows the flag.
  void setMakePOIsTappable(bool tappable);
  bool isTappableItem(const KRVFeatureEntityUIItem& item) const;

  // The clickable features of the visible tiles, in tile order, after a frame that changed them.
  void updateTileItems(const std::vector<FeaturePtr>& clickableFeatures);
  // After every frame: the labels provider's change token (null before it has one) and how to
  // read its rendered labels, asked only when the token moved.
  void updateLabelItems(const krvcore::base::reffed_ptr<krvcore::vector::MutableState>& token,
                        const std::function<std::vector<RenderedLabel>()>& renderedLabels);
  // Unregisters every item and forgets them, together with the label tracker.
  void removeTappableItems();

  const KRVFeatureItemSet& tileTapItems() const { return tileTapItems_; }
  const KRVFeatureItemSet& labelTapItems() const { return labelTapItems_; }

  // KRVFeatureEntityUIItemDelegate.
  void pointOfInterestWasTapped(KRVFeatureEntityUIItem& item, const FeaturePtr& poi) override;
  std::optional<bool> handleForceTouchOnPointOfInterest(KRVFeatureEntityUIItem& item,
                                                        const FeaturePtr& poi) override;
  void calloutWasTapped(KRVFeatureEntityUIItem& item, const FeaturePtr& callout) override;
  void lineWasTapped(KRVFeatureEntityUIItem& item, const FeaturePtr& line) override;
  void areaWasTapped(KRVFeatureEntityUIItem& item, const FeaturePtr& area) override;

 private:
  void addItemsInTappableItems(const KRVFeatureItemSet& items);
  void removeItemsInTappableItems(const KRVFeatureItemSet& items);
  void updateTappableItemsWithNewItems(KRVFeatureItemSet& newItems, KRVFeatureItemSet& existing);

  bool makePOIsTappable_;
  std::weak_ptr<KRVFeatureTapReceiver> receiver_;
  KRVEntityUIHandler* handler_ = nullptr;
  KRVFeatureItemSet tileTapItems_;
  KRVFeatureItemSet labelTapItems_;
  std::optional<krvcore::vector::MutableStateTracker> labelStateTracker_;
};
