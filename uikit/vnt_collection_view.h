#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/collection_view.h"

class KRVx_VNTCollectionViewStyleController;

// What the kit's layout and style controller ask of a collection view's data source beyond the
// platform's counts; the kit's collection view model answers them. A data source without them
// counts as having headers and footers nowhere.
class KRVx_VNTCollectionViewModelQueries {
 public:
  virtual ~KRVx_VNTCollectionViewModelQueries() = default;
  virtual bool hasHeaderInSection(int64_t section) const = 0;
  virtual bool hasFooterInSection(int64_t section) const = 0;
  virtual bool hasItemInSection(int64_t section) const = 0;
  virtual bool canSelectItemDuringEditingAtIndexPath(const platform::IndexPath& path) const = 0;
  virtual bool canMoveItemAtIndexPath(const platform::IndexPath& path) const = 0;
  virtual std::vector<platform::IndexPath> allIndexPaths() const = 0;
  // Whether the model still knows the element at the path: an item there, or a header or a
  // footer in its section. Cells leave their style alone for a path it no longer knows.
  virtual bool isValidIndexPath(const platform::IndexPath& path) const {
    if (hasHeaderInSection(path.section) || hasFooterInSection(path.section)) return true;
    for (const auto& known : allIndexPaths()) {
      if (known == path) return true;
    }
    return false;
  }
};

// What the kit's layout asks of the editing controller: the section or items being dragged or
// swiped (shown by a snapshot in their place), and editing switched on and off.
class KRVx_VNTCollectionViewEditingControlling {
 public:
  virtual ~KRVx_VNTCollectionViewEditingControlling() = default;
  // platform::kNotFound when no section is being swiped.
  virtual int64_t panningSection() const = 0;
  virtual std::optional<platform::IndexPath> panningCellIndexPath() const = 0;
  virtual std::optional<platform::IndexPath> reorderableCellIndexPath() const = 0;
  virtual void setEditing(bool editing, bool animated) = 0;
};

// The kit's collection view: the platform one with the kit's editing switches, its style
// controller and its editing controller. Made with create: it resizes with its superview and
// bounces vertically. Main thread only.
class KRVx_VNTCollectionView : public platform::CollectionView {
 public:
  static std::shared_ptr<KRVx_VNTCollectionView> create(
      const platform::Rect& frame, std::shared_ptr<platform::CollectionViewLayout> layout);

  // Whether editing may be entered at all.
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
  // Items may be dragged to new places while editing; the model reads it.
  bool allowsReordering() const { return allowsReordering_; }
  void setAllowsReordering(bool allows) { allowsReordering_ = allows; }
  // Content views keep taking touches while editing; the model hands it to each cell.
  bool allowsCellInteractionsWhileEditing() const { return allowsCellInteractionsWhileEditing_; }
  void setAllowsCellInteractionsWhileEditing(bool allows) {
    allowsCellInteractionsWhileEditing_ = allows;
  }
  // A horizontal swipe dismisses one item.
  bool allowsSwipeToDismissItem() const { return allowsSwipeToDismissItem_; }
  void setAllowsSwipeToDismissItem(bool allows) { allowsSwipeToDismissItem_ = allows; }
  // A horizontal swipe outside editing dismisses a whole section.
  bool allowsSwipeToDismissSection() const { return allowsSwipeToDismissSection_; }
  void setAllowsSwipeToDismissSection(bool allows) { allowsSwipeToDismissSection_ = allows; }

  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { setEditing(editing, false); }
  // Only while editing is allowed and the value changes; the editing controller hears it.
  void setEditing(bool editing, bool animated);

  const std::shared_ptr<KRVx_VNTCollectionViewStyleController>& styleController() const {
    return styleController_;
  }
  void setStyleController(std::shared_ptr<KRVx_VNTCollectionViewStyleController> controller) {
    styleController_ = std::move(controller);
  }
  const std::shared_ptr<KRVx_VNTCollectionViewEditingControlling>& editingController() const {
    return editingController_;
  }
  void setEditingController(std::shared_ptr<KRVx_VNTCollectionViewEditingControlling> controller) {
    editingController_ = std::move(controller);
  }
  // The data source's kit questions, when it answers them.
  std::shared_ptr<KRVx_VNTCollectionViewModelQueries> model() const {
    return std::dynamic_pointer_cast<KRVx_VNTCollectionViewModelQueries>(dataSource());
  }

 private:
  bool allowsEditing_ = false;
  bool allowsReordering_ = false;
  bool allowsCellInteractionsWhileEditing_ = true;
  bool allowsSwipeToDismissItem_ = false;
  bool allowsSwipeToDismissSection_ = false;
  bool editing_ = false;
  std::shared_ptr<KRVx_VNTCollectionViewStyleController> styleController_;
  std::shared_ptr<KRVx_VNTCollectionViewEditingControlling> editingController_;
};
