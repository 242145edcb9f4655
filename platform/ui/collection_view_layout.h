#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/collection_view_layout_attributes.h"

namespace platform {

class CollectionReusableView;
class CollectionView;

// One change of a batch update as the layout hears of it. A delete names its index path before
// the update, an insert or reload its index path after; an index path whose item is kNotFound
// names a whole section.
enum class CollectionUpdateAction { kInsert, kDelete, kReload, kMove, kNone };
struct CollectionViewUpdateItem {
  CollectionUpdateAction action = CollectionUpdateAction::kNone;
  IndexPath indexPathBeforeUpdate = IndexPath::forSection(kNotFound);
  IndexPath indexPathAfterUpdate = IndexPath::forSection(kNotFound);
};

using ReusableViewFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

// Decides where a collection view's elements go. A layout belongs to one collection view at a
// time; the collection view asks it for the attributes of what lies in its visible rectangle,
// for single elements, and, around batch updates and layout changes, for the attributes
// elements appear from and disappear to. Main thread only.
class CollectionViewLayout : public std::enable_shared_from_this<CollectionViewLayout> {
 public:
  virtual ~CollectionViewLayout() = default;

  std::shared_ptr<CollectionView> collectionView() const { return collectionView_.lock(); }

  // New attributes of the layout's attributes class; subclasses with their own class answer it.
  virtual CollectionViewLayoutAttributes::Ptr makeAttributes() const {
    return std::make_shared<CollectionViewLayoutAttributes>();
  }
  CollectionViewLayoutAttributes::Ptr makeCellAttributes(const IndexPath& indexPath) const;
  CollectionViewLayoutAttributes::Ptr makeSupplementaryAttributes(const std::string& kind,
                                                                  const IndexPath& indexPath) const;
  CollectionViewLayoutAttributes::Ptr makeDecorationAttributes(const std::string& kind,
                                                               const IndexPath& indexPath) const;

  // Computes what the queries below need; called before the first query after invalidation.
  virtual void prepareLayout() {}
  virtual Size collectionViewContentSize() const { return {}; }
  virtual std::vector<CollectionViewLayoutAttributes::Ptr> layoutAttributesForElementsInRect(
      const Rect& rect) const = 0;
  virtual CollectionViewLayoutAttributes::Ptr layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const = 0;
  virtual CollectionViewLayoutAttributes::Ptr layoutAttributesForSupplementaryViewOfKind(
      const std::string& kind, const IndexPath& indexPath) const = 0;
  virtual CollectionViewLayoutAttributes::Ptr layoutAttributesForDecorationViewOfKind(
      const std::string& /*kind*/, const IndexPath& /*indexPath*/) const {
    return nullptr;
  }

  // Marks the layout for a new prepareLayout and the collection view for layout.
  virtual void invalidateLayout();
  bool isInvalid() const { return invalid_; }
  // Whether a change of the collection view's bounds (a scroll or a resize) needs a new layout:
  // by default only a change of size.
  virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const;
  // Where a scroll should come to rest after a layout change; the proposal by default.
  virtual Point targetContentOffsetForProposedContentOffset(const Point& proposed) const {
    return proposed;
  }

  // Batch updates: the changes, before the layout is prepared for the new data; the attributes
  // elements appear from and disappear to; the end of the update.
  virtual void prepareForCollectionViewUpdates(const std::vector<CollectionViewUpdateItem>& items);
  virtual void finalizeCollectionViewUpdates() {}
  virtual CollectionViewLayoutAttributes::Ptr initialLayoutAttributesForAppearingItemAtIndexPath(
      const IndexPath& indexPath) const;
  virtual CollectionViewLayoutAttributes::Ptr
  initialLayoutAttributesForAppearingSupplementaryElementOfKind(const std::string& kind,
                                                                const IndexPath& indexPath) const;
  virtual CollectionViewLayoutAttributes::Ptr
  finalLayoutAttributesForDisappearingItemAtIndexPath(const IndexPath& indexPath) const;
  virtual CollectionViewLayoutAttributes::Ptr
  finalLayoutAttributesForDisappearingSupplementaryElementOfKind(const std::string& kind,
                                                                 const IndexPath& indexPath) const;
  // The update items of the batch update in progress (empty outside one).
  const std::vector<CollectionViewUpdateItem>& updateItems() const { return updateItems_; }

  // Decoration views are made by the layout's registrations, by kind.
  void registerDecorationView(const std::string& kind, ReusableViewFactory factory);
  const std::map<std::string, ReusableViewFactory>& decorationRegistrations() const {
    return decorations_;
  }

 protected:
  // Copies this base's registrations into another layout (a layout copy carries them).
  void copyRegistrationsTo(CollectionViewLayout& other) const { other.decorations_ = decorations_; }

 private:
  friend class CollectionView;
  std::weak_ptr<CollectionView> collectionView_;
  std::map<std::string, ReusableViewFactory> decorations_;
  std::vector<CollectionViewUpdateItem> updateItems_;
  bool invalid_ = true;
};

}  // namespace platform
