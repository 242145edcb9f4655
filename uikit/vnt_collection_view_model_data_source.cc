/*
 * Runs the model's batch updates and answers the collection view's data-source questions. While
 * `record_` exists, mutations report their changes through observeModelUpdateAction, and
 * reportRecord hands them to the view from inside its batch block. Each data-source call first
 * remembers the view, for the layout questions that name no view. Cells and headers or footers
 * then get a cell class (the delegate's, else the default) and a reuse identifier of "cell class
 * name.content class name". The class is registered under that identifier before dequeuing, the
 * view is given its object, and then the delegate hears of it.
 */
#include "uikit/vnt_collection_view_model.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "platform/foundation/class_registry.h"
#include "platform/ui/collection_view_layout_attributes.h"
#include "uikit/collection_view_info_bar.h"

// The kit list model's batch updates and what it hands its collection view: counts, cells and
// supplementary views.

namespace vnt_collection_view_model_data_source_detail {

// The name of an object's class: the one it is registered under, else its C++ name.
std::string ClassNameOf(const ZOVContentViewObject& object) {
  const std::type_info& type = typeid(object);
  // A registered name wins; otherwise the demangled C++ name, or the raw mangled name when
  // demangling fails (nonzero status).
  if (auto registered = platform::ClassRegistry::shared().nameOfType(type)) return *registered;
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  // __cxa_demangle allocates its buffer with malloc, so it is released with free; freeing null
  // does nothing.
  std::free(demangled);
  return name;
}

}  // namespace vnt_collection_view_model_data_source_detail

// ---- Batch updates ----

void KRVx_VNTCollectionViewModel::observeModelUpdateAction(int action, const IndexPath& path) {
  // Outside a batch nothing is recorded; the owner reloads the view itself.
  if (!record_) return;
  // An index path whose item is platform::kNotFound names a whole section. Recording the same path
  // twice keeps one entry, since the sets drop duplicates.
  const bool section = path.namesSection();
  switch (action) {
    case kUpdateActionInsert:
      // Both arms are cast to void so the conditional can choose between two insert calls with
      // different return types.
      section ? void(record_->insertedSections.insert(path.section))
              : void(record_->insertedItems.insert(path));
      break;
    case kUpdateActionDelete:
      section ? void(record_->deletedSections.insert(path.section))
              : void(record_->deletedItems.insert(path));
      break;
    case kUpdateActionReload:
      section ? void(record_->reloadedSections.insert(path.section))
              : void(record_->reloadedItems.insert(path));
      break;
    default:
      break;
  }
}

void KRVx_VNTCollectionViewModel::reportRecord(CollectionView& view) {
  if (!record_) return;
  // Taken out, so that a batch nested in this one does not hand the same changes on twice.
  const ChangeRecord changes = std::exchange(*record_, ChangeRecord{});
  const auto paths = [](const std::set<IndexPath>& set) {
    return std::vector<IndexPath>(set.begin(), set.end());
  };
  // Sections go before items, and within each the order is reload, delete, insert. Empty sets are
  // skipped, so the view is never called with nothing.
  if (!changes.reloadedSections.empty()) view.reloadSections(changes.reloadedSections);
  if (!changes.deletedSections.empty()) view.deleteSections(changes.deletedSections);
  if (!changes.insertedSections.empty()) view.insertSections(changes.insertedSections);
  if (!changes.reloadedItems.empty()) view.reloadItemsAtIndexPaths(paths(changes.reloadedItems));
  if (!changes.deletedItems.empty()) view.deleteItemsAtIndexPaths(paths(changes.deletedItems));
  if (!changes.insertedItems.empty()) view.insertItemsAtIndexPaths(paths(changes.insertedItems));
}

void KRVx_VNTCollectionViewModel::performBatchUpdates(
    const std::function<void()>& updates, CollectionView& view,
    std::function<void(bool finished)> completion) {
  remember(view);
  // Batches do not nest: one started inside another's updates replaces the record.
  record_.emplace();
  // A batch for the view whose batch is already running does not open another platform batch. Its
  // updates run within the outer block, are reported at once, and its completion waits for the
  // outer batch to finish.
  if (updatingView_ == &view) {
    // Its changes join the batch in progress, and its completion runs with that batch's.
    if (updates) updates();
    reportRecord(view);
    if (completion) nestedCompletions_.push_back(std::move(completion));
    return;
  }
  // The completion holds `self`, so the model outlives its owner's references until the batch
  // finishes.
  auto self = shared_from_this();
  // The previous updating view is saved and restored afterwards. A batch for a different view
  // started inside these updates therefore still gets its own platform batch.
  CollectionView* const outerView = std::exchange(updatingView_, &view);
  try {
    // The updates block captures `updates` and `view` by reference, so it must run before this
    // call returns.
    view.performBatchUpdates(
        [&] {
          if (updates) updates();
          reportRecord(view);
        },
        [self, completion = std::move(completion)](bool finished) {
          // The record is dropped before any completion runs, so a completion that mutates the
          // model records nothing.
          self->record_.reset();
          // The outer completion runs first, then the nested ones in the order they were queued,
          // all with the same `finished` flag. Taking the list out first means a batch started by
          // a completion begins with an empty list.
          auto nested = std::exchange(self->nestedCompletions_, {});
          if (completion) completion(finished);
          for (auto& done : nested) done(finished);
        });
  } catch (...) {
    // On an exception, the batch state is put back and the exception rethrown, so a later batch
    // does not see a stale updating view, record or completions.
    updatingView_ = outerView;
    record_.reset();
    nestedCompletions_.clear();
    throw;
  }
  updatingView_ = outerView;
}

// ---- Data source ----

void KRVx_VNTCollectionViewModel::configure(platform::CollectionReusableView& view,
                                            const CollectionView& collectionView,
                                            const ObjectPtr& object) {
  auto* cell = dynamic_cast<KRVx_VNTContentObjectCell*>(&view);
  // Views that do not take an object are returned untouched.
  if (!cell) return;
  cell->setAllowsCellInteractionsWhileEditing(
      switchesOf(collectionView).allowsCellInteractionsWhileEditing);
  cell->updateCellWithObject(object);
}

std::weak_ptr<platform::CollectionView> KRVx_VNTCollectionViewModel::weakOf(CollectionView& view) {
  // The view must be owned by a shared_ptr for shared_from_this to work.
  return std::static_pointer_cast<CollectionView>(view.shared_from_this());
}

void KRVx_VNTCollectionViewModel::remember(CollectionView& view) { collectionView_ = weakOf(view); }

int64_t KRVx_VNTCollectionViewModel::numberOfSectionsInCollectionView(CollectionView& view) {
  remember(view);
  return numberOfSections();
}

int64_t KRVx_VNTCollectionViewModel::numberOfItemsInSection(CollectionView& view, int64_t section) {
  remember(view);
  return numberOfItemsInSection(section);
}

std::shared_ptr<platform::CollectionViewCell> KRVx_VNTCollectionViewModel::cellForItemAtIndexPath(
    CollectionView& view, const IndexPath& path) {
  remember(view);
  ObjectPtr item = itemAtIndexPath(path);
  // The collection view asks only for items it counted; an empty cell of the default class
  // stands in should it ask for another.
  const KRVx_VNTCellClass cellClass =
      item ? *cellClassForContentViewObject(view, *item) : defaultCellClass_;
  // For example, cell class "Cell" with content class "Text" gives "Cell.Text"; with no item the
  // identifier is "Cell.".
  const std::string identifier =
      cellClass.name + "." + (item ? item->contentViewClass().className() : std::string());
  view.registerCellClass(identifier, cellClass.factory);
  auto cell = view.dequeueReusableCell(identifier, path);
  // A null cell is returned as it is, with no configuring and no delegate call.
  if (!cell) return cell;
  if (item) configure(*cell, view, item);
  didConfigureCell(view, *cell, path);
  return cell;
}

std::shared_ptr<platform::CollectionReusableView>
KRVx_VNTCollectionViewModel::viewForSupplementaryElementOfKind(CollectionView& view,
                                                               const std::string& kind,
                                                               const IndexPath& path) {
  remember(view);
  const bool isHeader = kind == platform::kCollectionElementKindSectionHeader;
  const bool isFooter = kind == platform::kCollectionElementKindSectionFooter;
  std::shared_ptr<platform::CollectionReusableView> supplementary;
  if (isHeader || isFooter) {
    // A header or footer the model does not hold has no view: none was registered for it.
    ObjectPtr object = isHeader ? headerInSection(path.section) : footerInSection(path.section);
    if (!object) return nullptr;
    const KRVx_VNTCellClass cellClass = *cellClassForContentViewObject(view, *object);
    const std::string identifier =
        cellClass.name + "." + vnt_collection_view_model_data_source_detail::ClassNameOf(*object);
    view.registerSupplementaryViewClass(kind, identifier, cellClass.factory);
    supplementary = view.dequeueReusableSupplementaryView(kind, identifier, path);
    if (supplementary) configure(*supplementary, view, object);
  } else {
    // Any other kind is an info bar, dequeued under the kind itself as its identifier.
    supplementary = view.dequeueReusableSupplementaryView(kind, kind, path);
    auto bar = std::dynamic_pointer_cast<KRVx_VNTCollectionViewInfoBar>(supplementary);
    auto owner = std::dynamic_pointer_cast<VNTCollectionViewInfoBarDelegate>(view.delegate());
    // A bar is wired up only when the view's delegate is an info bar delegate; that delegate
    // becomes the bar's delegate and updates its controller with it.
    if (bar && owner) {
      bar->setKind(kind);
      bar->setDelegate(owner);
      owner->updateControllerWithInfoBar(*bar);
    }
  }
  if (supplementary) didConfigureSupplementaryView(view, *supplementary, kind, path);
  return supplementary;
}

std::optional<KRVx_VNTCellClass> KRVx_VNTCollectionViewModel::cellClassForContentViewObject(
    CollectionView& view, const ZOVContentViewObject& object) {
  if (auto d = delegate()) {
    if (auto answer = d->cellClassForContentViewObject(view, object)) return answer;
  }
  // A delegate answer of nullopt falls back to the default class, so callers may dereference the
  // result.
  return defaultCellClass_;
}

void KRVx_VNTCollectionViewModel::didConfigureCell(CollectionView& view,
                                                   platform::CollectionViewCell& cell,
                                                   const IndexPath& path) {
  if (auto d = delegate()) d->didConfigureCell(view, cell, path);
}

void KRVx_VNTCollectionViewModel::didConfigureSupplementaryView(
    CollectionView& view, platform::CollectionReusableView& supplementary, const std::string& kind,
    const IndexPath& path) {
  if (auto d = delegate()) d->didConfigureSupplementaryView(view, supplementary, kind, path);
}
