#pragma once

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/collection_reusable_view.h"
#include "platform/ui/collection_view_layout.h"
#include "platform/ui/index_path.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace platform {

class CollectionView;
class TapGestureRecognizer;

// Where a collection view's sections, items and their views come from.
class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int64_t numberOfSectionsInCollectionView(CollectionView& /*view*/) { return 1; }
  virtual int64_t numberOfItemsInSection(CollectionView& view, int64_t section) = 0;
  // A cell from the view's dequeueReusableCell, filled for the item.
  virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(
      CollectionView& view, const IndexPath& indexPath) = 0;
  // A view from dequeueReusableSupplementaryView for a supplementary element the layout shows;
  // none leaves the element out.
  virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(
      CollectionView& /*view*/, const std::string& /*kind*/, const IndexPath& /*indexPath*/) {
    return nullptr;
  }
};

// What a collection view tells and asks about selection, and the flow layout's questions. Every
// flow-layout question is optional: no answer (nullopt) means the layout's own value applies.
// It also hears the scrolling, as a scroll view's delegate.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool shouldSelectItemAtIndexPath(CollectionView& /*view*/, const IndexPath& /*path*/) {
    return true;
  }
  virtual void didSelectItemAtIndexPath(CollectionView& /*view*/, const IndexPath& /*path*/) {}
  virtual bool shouldDeselectItemAtIndexPath(CollectionView& /*view*/,
                                             const IndexPath& /*path*/) {
    return true;
  }
  virtual void didDeselectItemAtIndexPath(CollectionView& /*view*/, const IndexPath& /*path*/) {}

  virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView& /*view*/,
                                                     CollectionViewLayout& /*layout*/,
                                                     const IndexPath& /*path*/) {
    return std::nullopt;
  }
  virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView& /*view*/,
                                                           CollectionViewLayout& /*layout*/,
                                                           int64_t /*section*/) {
    return std::nullopt;
  }
  virtual std::optional<double> minimumLineSpacingForSectionAtIndex(
      CollectionView& /*view*/, CollectionViewLayout& /*layout*/, int64_t /*section*/) {
    return std::nullopt;
  }
  virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(
      CollectionView& /*view*/, CollectionViewLayout& /*layout*/, int64_t /*section*/) {
    return std::nullopt;
  }
  virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView& /*view*/,
                                                              CollectionViewLayout& /*layout*/,
                                                              int64_t /*section*/) {
    return std::nullopt;
  }
  virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView& /*view*/,
                                                              CollectionViewLayout& /*layout*/,
                                                              int64_t /*section*/) {
    return std::nullopt;
  }
};

// A scrolling view of sectioned items laid out by a layout object. It shows only the elements
// whose attributes meet its visible rectangle (its bounds; the bounds' origin is the content
// offset, scrolled as a scroll view's, with the layout's content size) and keeps the views of elements that leave it in reuse queues by reuse identifier.
// Taps select items (one, or several with allowsMultipleSelection) through the delegate's
// should and did calls. Batch updates animate elements from their initial to their final
// attributes as the layout gives them. Data source and delegate are held weakly. Main thread.
class CollectionView : public ScrollView {
 public:
  // How long batch updates and animated layout changes take.
  static constexpr double kUpdateAnimationDuration = 0.3;

  static std::shared_ptr<CollectionView> create(const Rect& frame,
                                                std::shared_ptr<CollectionViewLayout> layout);
  CollectionView() = default;
  ~CollectionView() override;

  const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    setCollectionViewLayout(std::move(layout), false, nullptr);
  }
  // Puts another layout in place; animated, the visible elements move to their new attributes.
  // The completion runs once the change is done.
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated,
                               std::function<void(bool finished)> completion);

  std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
  // Also the scroll view's delegate.
  std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
    ScrollView::setDelegate(delegate);
    delegate_ = std::move(delegate);
  }

  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool bounces) { alwaysBounceVertical_ = bounces; }

  // Registration by reuse identifier (and kind, for supplementary views). Dequeuing an
  // identifier never registered raises NSInternalInconsistencyException.
  void registerCellClass(const std::string& reuseIdentifier, ReusableViewFactory factory);
  void registerSupplementaryViewClass(const std::string& kind, const std::string& reuseIdentifier,
                                      ReusableViewFactory factory);
  std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier,
                                                          const IndexPath& indexPath);
  std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(
      const std::string& kind, const std::string& reuseIdentifier, const IndexPath& indexPath);
  // How many views made so far (by the registrations and for decoration views).
  size_t createdViewCount() const { return createdViews_; }

  // Counts as of the last reload or batch update.
  int64_t numberOfSections() const { return static_cast<int64_t>(counts_.size()); }
  int64_t numberOfItemsInSection(int64_t section) const;

  void reloadData();
  // Runs the block, in which the data source changes and the changes are named with the calls
  // below, then animates to the new layout. The completion runs when the animation ends.
  void performBatchUpdates(const std::function<void()>& updates,
                           std::function<void(bool finished)> completion = nullptr);
  void insertSections(const IndexSet& sections);
  void deleteSections(const IndexSet& sections);
  void reloadSections(const IndexSet& sections);
  void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);

  // The visible views.
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath) const;
  std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(
      const std::string& kind, const IndexPath& indexPath) const;
  std::vector<std::shared_ptr<CollectionReusableView>> visibleDecorationViews() const;
  // The item whose cell holds the point (content coordinates); none elsewhere.
  std::optional<IndexPath> indexPathForItemAtPoint(const Point& point) const;
  CollectionViewLayoutAttributes::Ptr layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const;

  // Selection.
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows);
  // Sorted.
  std::vector<IndexPath> indexPathsForSelectedItems() const;
  // Without the delegate's calls, as a program selects.
  void selectItemAtIndexPath(const IndexPath& indexPath);
  void deselectItemAtIndexPath(const IndexPath& indexPath);

  void layoutSubviews() override;

 protected:
  // The set-up of create, for subclasses made with View::make.
  void setUpCollectionView(std::shared_ptr<CollectionViewLayout> layout);

 private:
  struct ElementKey {
    CollectionElementCategory category;
    std::string kind;
    IndexPath indexPath;
    auto operator<=>(const ElementKey&) const = default;
  };
  struct PendingUpdates {
    IndexSet insertedSections, deletedSections, reloadedSections;
    std::vector<IndexPath> insertedItems, deletedItems, reloadedItems;
  };

  static ElementKey KeyOf(const CollectionViewLayoutAttributes& attributes);
  void attachLayout(const std::shared_ptr<CollectionViewLayout>& layout);
  void readCounts();
  void prepareLayoutIfNeeded();
  std::shared_ptr<CollectionReusableView> makeView(const CollectionViewLayoutAttributes& attributes);
  void enqueue(const ElementKey& key, std::shared_ptr<CollectionReusableView> view);
  void orderByZIndex();
  void handleTap(const Point& point);
  void setSelected(const IndexPath& indexPath, bool selected);
  std::vector<CollectionViewUpdateItem> updateItemsOf(const PendingUpdates& updates) const;
  // Where an element of the old data is after the update, if it stays.
  std::optional<ElementKey> keyAfterUpdate(const ElementKey& key, const PendingUpdates& updates,
                                           const std::vector<int64_t>& oldCounts) const;
  void checkCounts(const PendingUpdates& updates, const std::vector<int64_t>& oldCounts) const;

  std::shared_ptr<CollectionViewLayout> layout_;
  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> delegate_;
  bool alwaysBounceVertical_ = false;
  Rect lastLayoutBounds_;
  bool countsRead_ = false;
  std::vector<int64_t> counts_;
  std::map<std::string, ReusableViewFactory> cellClasses_;
  std::map<std::pair<std::string, std::string>, ReusableViewFactory> supplementaryClasses_;
  // Reuse queues by (kind, reuse identifier); cells have the empty kind.
  std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<CollectionReusableView>>>
      reuseQueues_;
  std::map<ElementKey, std::shared_ptr<CollectionReusableView>> visible_;
  std::set<IndexPath> selected_;
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  size_t createdViews_ = 0;
  std::optional<PendingUpdates> pending_;
  // Views of a batch update or layout change on their way out, removed when it ends.
  std::vector<std::pair<ElementKey, std::shared_ptr<CollectionReusableView>>> leaving_;
  std::shared_ptr<TapGestureRecognizer> tap_;
};

}  // namespace platform
