#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/collection_view.h"
#include "platform/ui/collection_view_layout.h"
#include "platform/ui/index_path.h"

class ZOVContentViewObject;

// A cell class a list may show an object in: the name its reuse identifiers are made from and
// how to make one.
struct KRVx_VNTCellClass {
  std::string name;
  platform::ReusableViewFactory factory;
};

// What a cell or supplementary view of a kit list does with the object the model hands it. The
// kit's cell implements it; views that do not are dequeued and returned as they are.
class KRVx_VNTContentObjectCell {
 public:
  virtual ~KRVx_VNTContentObjectCell() = default;
  virtual void updateCellWithObject(const std::shared_ptr<ZOVContentViewObject>& object) = 0;
  // A copy of the collection view's switch, given before the object.
  virtual void setAllowsCellInteractionsWhileEditing(bool allows) = 0;
};

// What the editing controller changes in the list's model itself, beyond the notifications the
// model acts on: moving the only item of a bare section into another section takes it out and
// puts it in again. The kit's collection view model answers it.
class KRVx_VNTCollectionViewEditableModel {
 public:
  virtual ~KRVx_VNTCollectionViewEditableModel() = default;
  virtual std::shared_ptr<ZOVContentViewObject> itemAtIndexPath(
      const platform::IndexPath& path) const = 0;
  virtual std::vector<std::shared_ptr<ZOVContentViewObject>> itemsInSection(
      int64_t section) const = 0;
  virtual void insertItem(std::shared_ptr<ZOVContentViewObject> item,
                          const platform::IndexPath& path) = 0;
  virtual void removeItemAtIndexPath(const platform::IndexPath& path) = 0;
  // Runs the updates as one batch of the collection view, recording the model's changes.
  virtual void performBatchUpdates(const std::function<void()>& updates,
                                   platform::CollectionView& view,
                                   std::function<void(bool finished)> completion) = 0;
};

// What the kit's collection view, its editing controller and its controller ask and tell the
// list's model beyond the platform's data source. The model answers every question itself and
// also forwards each one to its own delegate, which implements only what it cares about: every
// question's default (nullopt) means "not implemented", and every notification's default does
// nothing. The editing controller reaches this through the collection view's data source.
class VNTCollectionViewModelDelegate {
 public:
  using CollectionView = platform::CollectionView;
  using IndexPath = platform::IndexPath;

  virtual ~VNTCollectionViewModelDelegate() = default;

  // Cells and supplementary views.
  virtual std::optional<KRVx_VNTCellClass> cellClassForContentViewObject(
      CollectionView& /*view*/, const ZOVContentViewObject& /*object*/) {
    return std::nullopt;
  }
  virtual void didConfigureCell(CollectionView& /*view*/, platform::CollectionViewCell& /*cell*/,
                                const IndexPath& /*path*/) {}
  virtual void didConfigureSupplementaryView(CollectionView& /*view*/,
                                             platform::CollectionReusableView& /*supplementary*/,
                                             const std::string& /*kind*/,
                                             const IndexPath& /*path*/) {}

  // Editing as a whole.
  virtual void collectionViewWillBeginEditing(CollectionView& /*view*/) {}
  virtual void collectionViewDidBeginEditing(CollectionView& /*view*/) {}
  virtual void collectionViewWillEndEditing(CollectionView& /*view*/) {}
  virtual void collectionViewDidEndEditing(CollectionView& /*view*/) {}

  // Questions.
  virtual std::optional<bool> canEditItemAtIndexPath(CollectionView& /*view*/,
                                                     const IndexPath& /*path*/) {
    return std::nullopt;
  }
  virtual std::optional<bool> canSelectItemDuringEditingAtIndexPath(CollectionView& /*view*/,
                                                                    const IndexPath& /*path*/) {
    return std::nullopt;
  }
  virtual std::optional<bool> canMoveItemAtIndexPath(CollectionView& /*view*/,
                                                     const IndexPath& /*path*/) {
    return std::nullopt;
  }
  virtual std::optional<bool> canMoveItemAtIndexPathToIndexPath(CollectionView& /*view*/,
                                                                const IndexPath& /*from*/,
                                                                const IndexPath& /*to*/) {
    return std::nullopt;
  }
  virtual std::optional<bool> shouldExchangeItemDuringMoveAtIndexPath(CollectionView& /*view*/,
                                                                      const IndexPath& /*from*/,
                                                                      const IndexPath& /*to*/) {
    return std::nullopt;
  }
  virtual std::optional<bool> canSwipeToDismissItemAtIndexPath(CollectionView& /*view*/,
                                                               const IndexPath& /*path*/) {
    return std::nullopt;
  }
  virtual std::optional<bool> canSwipeToDismissSection(CollectionView& /*view*/,
                                                       int64_t /*section*/) {
    return std::nullopt;
  }

  // Moving and exchanging; the model moves or exchanges its own items on the "will" calls.
  virtual void willMoveItemAtIndexPath(CollectionView& /*view*/, const IndexPath& /*from*/,
                                       const IndexPath& /*to*/) {}
  virtual void didMoveItemAtIndexPath(CollectionView& /*view*/, const IndexPath& /*from*/,
                                      const IndexPath& /*to*/) {}
  virtual void willExchangeItemAtIndexPath(CollectionView& /*view*/, const IndexPath& /*from*/,
                                           const IndexPath& /*to*/) {}
  virtual void willBeginDraggingItemAtIndexPath(CollectionView& /*view*/,
                                                const IndexPath& /*path*/) {}
  virtual void didEndDraggingItemAtIndexPath(CollectionView& /*view*/,
                                             const IndexPath& /*path*/) {}

  // Deleting.
  virtual void willDeleteItemsAtIndexPaths(CollectionView& /*view*/,
                                           const std::vector<IndexPath>& /*paths*/) {}
  virtual void didDeleteItemsAtIndexPaths(CollectionView& /*view*/,
                                          const std::vector<IndexPath>& /*paths*/) {}

  // Swiping items and sections away; the model removes them on the "did end" calls.
  virtual void willBeginSwipeToDismissItemAtIndexPath(CollectionView& /*view*/,
                                                      const IndexPath& /*path*/) {}
  virtual void didEndSwipeToDismissItemAtIndexPath(CollectionView& /*view*/,
                                                   const IndexPath& /*path*/) {}
  virtual void didCancelSwipeToDismissItemAtIndexPath(CollectionView& /*view*/,
                                                      const IndexPath& /*path*/) {}
  virtual void willBeginSwipeToDismissSection(CollectionView& /*view*/, int64_t /*section*/) {}
  virtual void didEndSwipeToDismissSection(CollectionView& /*view*/, int64_t /*section*/) {}
  virtual void didCancelSwipeToDismissSection(CollectionView& /*view*/, int64_t /*section*/) {}
};
