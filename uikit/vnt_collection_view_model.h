#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/ui/collection_view.h"
#include "platform/ui/index_path.h"
#include "uikit/content_view.h"
#include "uikit/vnt_collection_view.h"
#include "uikit/vnt_collection_view_model_delegate.h"
#include "uikit/vnt_section_model_object.h"

// One element of a sectioned array. A list is written as one flat array in which section
// titles, content objects and whatever else the caller has follow each other, so an element
// holds one of three things:
//   - a string: a section title, or, when empty, the start of a section without a header;
//   - a content object: an item, header or footer by its element kind;
//   - any other object, which reading drops.
// Strings (and C strings) and shared pointers convert implicitly, so an array can be written as
// {"Title", item, item, "", footer}. A pointer whose static type is not a content object is
// checked at run time, as a list of mixed objects would be.
class KRVx_VNTSectionedArrayElement {
 public:
  KRVx_VNTSectionedArrayElement(std::string title) : value_(std::move(title)) {}
  // A null C string holds nothing and is dropped.
  KRVx_VNTSectionedArrayElement(const char* title) {
    if (title) {
      value_ = std::string(title);
    } else {
      value_ = std::shared_ptr<const void>();
    }
  }
  template <typename T>
  KRVx_VNTSectionedArrayElement(std::shared_ptr<T> object) {
    if constexpr (std::is_convertible_v<T*, ZOVContentViewObject*>) {
      value_ = std::shared_ptr<ZOVContentViewObject>(std::move(object));
    } else if constexpr (std::is_polymorphic_v<T>) {
      if (auto content = std::dynamic_pointer_cast<ZOVContentViewObject>(object)) {
        value_ = std::move(content);
      } else {
        value_ = std::shared_ptr<const void>(std::move(object));
      }
    } else {
      value_ = std::shared_ptr<const void>(std::move(object));
    }
  }

  // The title, or null for an object.
  const std::string* title() const { return std::get_if<std::string>(&value_); }
  // The content object, or null for a title or another object.
  std::shared_ptr<ZOVContentViewObject> contentObject() const {
    const auto* object = std::get_if<std::shared_ptr<ZOVContentViewObject>>(&value_);
    return object ? *object : nullptr;
  }
  // The same title, or the same object.
  bool isSameAs(const KRVx_VNTSectionedArrayElement& other) const;

 private:
  std::variant<std::string, std::shared_ptr<ZOVContentViewObject>, std::shared_ptr<const void>>
      value_;
};

using KRVx_VNTSectionedArray = std::vector<KRVx_VNTSectionedArrayElement>;

// The data source of a kit collection view: its content as sections of content objects, read
// from a sectioned array and changed by index path. Changes made inside performBatchUpdates are
// recorded and handed to the collection view as one animated batch; changes made elsewhere are
// not recorded, and the owner reloads the collection view itself. It vends cells and
// supplementary views under "cell class name.content class name" reuse identifiers, hands the
// info bars to the controller, and answers the editing, reordering and swiping questions of the
// collection view and its editing controller, which its own (weak) delegate may override.
//
// A mutation that names a section or item that does not exist (other than creating section 0,
// or one new section at the end where the mutation allows it) changes nothing and records
// nothing, so the collection view is never told of a change it cannot apply. Null objects are
// ignored by every mutation. Objects are found by identity. Main thread only; made with create.
class KRVx_VNTCollectionViewModel
    : public platform::CollectionViewDataSource,
      public VNTCollectionViewModelDelegate,
      public KRVx_VNTCollectionViewModelQueries,
      public KRVx_VNTCollectionViewEditableModel,
      public std::enable_shared_from_this<KRVx_VNTCollectionViewModel> {
 public:
  using ObjectPtr = std::shared_ptr<ZOVContentViewObject>;
  using SectionPtr = std::shared_ptr<KRVx_VNTSectionModelObject>;
  using IndexPath = platform::IndexPath;
  using CollectionView = platform::CollectionView;

  // Change actions of observeModelUpdateAction; any other value is ignored.
  static constexpr int kUpdateActionInsert = 0;
  static constexpr int kUpdateActionDelete = 1;
  static constexpr int kUpdateActionReload = 2;

  static std::shared_ptr<KRVx_VNTCollectionViewModel> create(
      std::weak_ptr<VNTCollectionViewModelDelegate> delegate = {});
  static std::shared_ptr<KRVx_VNTCollectionViewModel> create(
      const KRVx_VNTSectionedArray& sectionedArray,
      std::weak_ptr<VNTCollectionViewModelDelegate> delegate = {});

  KRVx_VNTCollectionViewModel() = default;

  std::shared_ptr<VNTCollectionViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VNTCollectionViewModelDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The cell class used when the delegate names none: the kit's cell unless the owner gives
  // another.
  const KRVx_VNTCellClass& defaultCellClass() const { return defaultCellClass_; }
  void setDefaultCellClass(KRVx_VNTCellClass cellClass) {
    defaultCellClass_ = std::move(cellClass);
  }

  // Reading a sectioned array. Headers (titles among them) open sections, footers close them;
  // the sections read are appended after any the model already has.
  void compileDataWithSectionedArray(const KRVx_VNTSectionedArray& sectionedArray);
  // An element read as the kind asked for (1 footer, 2 header, 3 item): nullopt when it does not
  // read as that kind; a null object for the empty string, which opens a section; else the
  // object (a section header object made from a non-empty title, whatever the kind).
  static std::optional<ObjectPtr> parseElementOfKind(uint64_t kind,
                                                     const KRVx_VNTSectionedArrayElement& element);

  // Sections.
  SectionPtr addSectionModelObject();
  // Appends when the index is at or past the end; records the insertion where it happened.
  SectionPtr insertSectionModelObjectAtIndex(int64_t index);
  SectionPtr modelObjectAtSection(int64_t section) const;
  // The section, or one new section appended when the index is the current count; null for any
  // index further on, which would not name the section made.
  SectionPtr getOrAddModelObjectAtSection(int64_t section);
  void removeModelObjectAtSection(int64_t section);
  // False for a section that does not exist.
  bool isSectionEmptyAtSection(int64_t section) const;

  // Mutations.
  void addItem(ObjectPtr item, int64_t section) { addItem(std::move(item), section, true); }
  void addItem(ObjectPtr item, int64_t section, bool observeChanges);
  void addItems(const std::vector<ObjectPtr>& items, int64_t section);
  void insertItem(ObjectPtr item, const IndexPath& path) override;
  void insertItems(const std::vector<ObjectPtr>& items, const std::vector<IndexPath>& paths);
  void insertSection(int64_t section, const std::vector<ObjectPtr>& items, ObjectPtr header,
                     ObjectPtr footer);
  void setHeader(ObjectPtr header, int64_t section);
  void setFooter(ObjectPtr footer, int64_t section);
  // A section left empty is removed: a section deletion is recorded in place of the item's.
  void removeItemAtIndexPath(const IndexPath& path) override;
  // From the last index path to the first, so each names the content as it was before the call.
  void removeItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void removeAllItemsInSection(int64_t section);
  void removeHeaderInSection(int64_t section);
  void removeFooterInSection(int64_t section);
  void removeSection(int64_t section) { removeModelObjectAtSection(section); }
  void removeAllObjects();
  void replaceItemAtIndexPath(const IndexPath& path, ObjectPtr object);
  // The target names the place after the item has left its own (and its section, when that
  // empties).
  void moveItemAtIndexPath(const IndexPath& from, const IndexPath& to);
  void moveHeaderInSection(int64_t from, int64_t to);
  void moveFooterInSection(int64_t from, int64_t to);
  void exchangeItemAtIndexPath(const IndexPath& path, const IndexPath& otherPath);
  // Swaps the two sections' objects, a missing one included, and reloads both sections.
  void exchangeHeaderInSection(int64_t section, int64_t otherSection);
  void exchangeFooterInSection(int64_t section, int64_t otherSection);

  // Queries: past the end they answer null, 0, false or platform::kNotFound.
  ObjectPtr itemAtIndexPath(const IndexPath& path) const override;
  // In the given order, skipping index paths that hold no item.
  std::vector<ObjectPtr> itemsAtIndexPaths(const std::vector<IndexPath>& paths) const;
  std::vector<ObjectPtr> itemsInSection(int64_t section) const override;
  ObjectPtr firstItemInSection(int64_t section) const;
  ObjectPtr lastItemInSection(int64_t section) const;
  ObjectPtr headerInSection(int64_t section) const;
  ObjectPtr footerInSection(int64_t section) const;
  bool hasItemAtIndexPath(const IndexPath& path) const;
  bool hasItemInSection(int64_t section) const override;
  bool hasHeaderInSection(int64_t section) const override;
  bool hasFooterInSection(int64_t section) const override;
  // An item at the index path, or a header or footer in its section.
  bool isValidIndexPath(const IndexPath& path) const override;
  std::optional<IndexPath> indexPathForItem(const ZOVContentViewObject* item) const;
  int64_t sectionForHeader(const ZOVContentViewObject* header) const;
  int64_t sectionForFooter(const ZOVContentViewObject* footer) const;
  int64_t numberOfSections() const { return static_cast<int64_t>(sections_.size()); }
  int64_t numberOfItemsInSection(int64_t section) const;
  std::vector<IndexPath> allIndexPaths() const override;
  bool isEmpty() const { return sections_.empty(); }

  // Runs the updates inside the collection view's batch update, recording every change they
  // make, and reports them: reloaded, deleted and inserted sections, then reloaded, deleted and
  // inserted items. The record is dropped when the batch completes, before the completion runs.
  // A batch started inside another's updates replaces the record (what the outer updates had
  // recorded is not reported), joins that batch and completes with it.
  void performBatchUpdates(const std::function<void()>& updates, CollectionView& view,
                           std::function<void(bool finished)> completion = nullptr) override;
  // Records one change while a batch update runs; an item of platform::kNotFound names the
  // section.
  void observeModelUpdateAction(int action, const IndexPath& path);
  bool isObservingChanges() const { return record_.has_value(); }

  // Data source.
  int64_t numberOfSectionsInCollectionView(CollectionView& view) override;
  int64_t numberOfItemsInSection(CollectionView& view, int64_t section) override;
  std::shared_ptr<platform::CollectionViewCell> cellForItemAtIndexPath(
      CollectionView& view, const IndexPath& path) override;
  std::shared_ptr<platform::CollectionReusableView> viewForSupplementaryElementOfKind(
      CollectionView& view, const std::string& kind, const IndexPath& path) override;

  // Cells: the delegate's class for the object, else the default cell class. Always answers.
  std::optional<KRVx_VNTCellClass> cellClassForContentViewObject(
      CollectionView& view, const ZOVContentViewObject& object) override;
  void didConfigureCell(CollectionView& view, platform::CollectionViewCell& cell,
                        const IndexPath& path) override;
  void didConfigureSupplementaryView(CollectionView& view,
                                     platform::CollectionReusableView& supplementary,
                                     const std::string& kind, const IndexPath& path) override;

  // Editing answers, made of the collection view's switches and the delegate's answers; every
  // one answers.
  std::optional<bool> canEditItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  std::optional<bool> canSelectItemDuringEditingAtIndexPath(CollectionView& view,
                                                            const IndexPath& path) override;
  std::optional<bool> canMoveItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  std::optional<bool> canMoveItemAtIndexPathToIndexPath(CollectionView& view, const IndexPath& from,
                                                        const IndexPath& to) override;
  std::optional<bool> shouldExchangeItemDuringMoveAtIndexPath(CollectionView& view,
                                                              const IndexPath& from,
                                                              const IndexPath& to) override;
  std::optional<bool> canSwipeToDismissItemAtIndexPath(CollectionView& view,
                                                       const IndexPath& path) override;
  std::optional<bool> canSwipeToDismissSection(CollectionView& view, int64_t section) override;
  // The same questions for the layout, asked of the collection view the model last served.
  bool canSelectItemDuringEditingAtIndexPath(const IndexPath& path) const override;
  bool canMoveItemAtIndexPath(const IndexPath& path) const override;

  // Notifications. Moves and exchanges change the model before the delegate hears them; a swipe
  // removal runs as a batch update whose completion tells the delegate.
  void willMoveItemAtIndexPath(CollectionView& view, const IndexPath& from,
                               const IndexPath& to) override;
  void willExchangeItemAtIndexPath(CollectionView& view, const IndexPath& from,
                                   const IndexPath& to) override;
  void didEndSwipeToDismissItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  void didEndSwipeToDismissSection(CollectionView& view, int64_t section) override;
  // Forwarded to the delegate only.
  void collectionViewWillBeginEditing(CollectionView& view) override;
  void collectionViewDidBeginEditing(CollectionView& view) override;
  void collectionViewWillEndEditing(CollectionView& view) override;
  void collectionViewDidEndEditing(CollectionView& view) override;
  void didMoveItemAtIndexPath(CollectionView& view, const IndexPath& from,
                              const IndexPath& to) override;
  void willBeginDraggingItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  void didEndDraggingItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  void willDeleteItemsAtIndexPaths(CollectionView& view,
                                   const std::vector<IndexPath>& paths) override;
  void didDeleteItemsAtIndexPaths(CollectionView& view,
                                  const std::vector<IndexPath>& paths) override;
  void willBeginSwipeToDismissItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  void didCancelSwipeToDismissItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  void willBeginSwipeToDismissSection(CollectionView& view, int64_t section) override;
  void didCancelSwipeToDismissSection(CollectionView& view, int64_t section) override;

 private:
  // The changes of the batch update in progress.
  struct ChangeRecord {
    std::set<IndexPath> insertedItems, deletedItems, reloadedItems;
    platform::IndexSet insertedSections, deletedSections, reloadedSections;
  };

  bool hasSection(int64_t section) const { return section >= 0 && section < numberOfSections(); }
  // Whether the item at `from` may move to `to`, read after it has left (with its section when
  // that empties).
  bool canPlaceMovedItem(const IndexPath& from, const IndexPath& to) const;
  // The header or footer of a section, for the shared header and footer mutations.
  using SectionSlot = ObjectPtr KRVx_VNTSectionModelObject::*;
  void setSlot(SectionSlot slot, ObjectPtr object, int64_t section);
  void removeSlot(SectionSlot slot, int64_t section);
  void moveSlot(SectionSlot slot, int64_t from, int64_t to);
  void exchangeSlot(SectionSlot slot, int64_t section, int64_t otherSection);
  int64_t sectionForSlot(SectionSlot slot, const ZOVContentViewObject* object) const;
  void reportRecord(CollectionView& view);
  void remember(CollectionView& view);
  static std::weak_ptr<CollectionView> weakOf(CollectionView& view);

  // The collection view's switches the answers are made of; a platform collection view has
  // none of them on.
  struct Switches {
    bool allowsEditing = false;
    bool allowsReordering = false;
    bool allowsSwipeToDismissSection = false;
    bool allowsCellInteractionsWhileEditing = true;
  };
  static Switches switchesOf(const CollectionView& view);
  // Hands the object to a view that takes one.
  static void configure(platform::CollectionReusableView& view,
                        const CollectionView& collectionView, const ObjectPtr& object);

  std::vector<SectionPtr> sections_;
  std::weak_ptr<VNTCollectionViewModelDelegate> delegate_;
  KRVx_VNTCellClass defaultCellClass_;
  std::optional<ChangeRecord> record_;
  // The collection view whose batch's updates are running, and the completions of the batches
  // started inside them.
  CollectionView* updatingView_ = nullptr;
  std::vector<std::function<void(bool finished)>> nestedCompletions_;
  // The collection view last served, for the layout's questions that name none.
  std::weak_ptr<CollectionView> collectionView_;
};
