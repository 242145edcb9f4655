/*
 * Answers the editing questions from a kit collection view's editing controller, and acts on the
 * notifications it sends, on behalf of KRVx_VNTCollectionViewModel. Each question checks the kit
 * view's switches, which switchesOf reads afresh on every call. It then checks the questions it
 * builds on: select and move need edit, and swipe needs select. Only then does it ask the model's
 * delegate, where an empty answer falls back to a default. Move and exchange notifications change
 * the model before passing the notification on. Swipe removals run in their own batch and tell the
 * delegate from that batch's completion, and the remaining notifications go to the delegate
 * unchanged.
 */
#include "uikit/vnt_collection_view_model.h"

// The kit list model's editing answers and the notifications of its collection view's editing
// controller.

KRVx_VNTCollectionViewModel::Switches KRVx_VNTCollectionViewModel::switchesOf(
    const CollectionView& view) {
  // Only a kit collection view carries the switches. Any other view gets a value-initialized
  // Switches, which the tests show answers no to editing and to section swiping.
  const auto* kit = dynamic_cast<const KRVx_VNTCollectionView*>(&view);
  if (!kit) return {};
  Switches switches;
  switches.allowsEditing = kit->allowsEditing();
  switches.allowsReordering = kit->allowsReordering();
  switches.allowsSwipeToDismissSection = kit->allowsSwipeToDismissSection();
  switches.allowsCellInteractionsWhileEditing = kit->allowsCellInteractionsWhileEditing();
  return switches;
}

// ---- Questions ----

std::optional<bool> KRVx_VNTCollectionViewModel::canEditItemAtIndexPath(CollectionView& view,
                                                                        const IndexPath& path) {
  // The switch decides before the delegate does: with editing off the answer is false even when
  // the delegate would say true. With editing on, a missing delegate or a delegate that answers
  // nothing yields true.
  if (!switchesOf(view).allowsEditing) return false;
  auto d = delegate();
  return d ? d->canEditItemAtIndexPath(view, path).value_or(true) : true;
}

std::optional<bool> KRVx_VNTCollectionViewModel::canSelectItemDuringEditingAtIndexPath(
    CollectionView& view, const IndexPath& path) {
  // Dereferencing is sound here because canEditItemAtIndexPath always returns a value. Refusing
  // editing for a path therefore also refuses selecting it while editing.
  if (!switchesOf(view).allowsEditing || !*canEditItemAtIndexPath(view, path)) return false;
  auto d = delegate();
  return d ? d->canSelectItemDuringEditingAtIndexPath(view, path).value_or(true) : true;
}

std::optional<bool> KRVx_VNTCollectionViewModel::canMoveItemAtIndexPath(CollectionView& view,
                                                                        const IndexPath& path) {
  const auto switches = switchesOf(view);
  // Moving needs both the editing and the reordering switches on and the path editable. Only then
  // is the delegate asked, and an empty answer counts as true.
  if (!switches.allowsEditing || !switches.allowsReordering ||
      !*canEditItemAtIndexPath(view, path)) {
    return false;
  }
  auto d = delegate();
  return d ? d->canMoveItemAtIndexPath(view, path).value_or(true) : true;
}

std::optional<bool> KRVx_VNTCollectionViewModel::canMoveItemAtIndexPathToIndexPath(
    CollectionView& view, const IndexPath& from, const IndexPath& to) {
  // Both ends go through the single-path move check. A delegate answering false to
  // canMoveItemAtIndexPath therefore refuses the move as well, before
  // canMoveItemAtIndexPathToIndexPath is ever asked.
  if (!*canMoveItemAtIndexPath(view, from) || !*canMoveItemAtIndexPath(view, to)) return false;
  auto d = delegate();
  return d ? d->canMoveItemAtIndexPathToIndexPath(view, from, to).value_or(true) : true;
}

std::optional<bool> KRVx_VNTCollectionViewModel::shouldExchangeItemDuringMoveAtIndexPath(
    CollectionView& view, const IndexPath& from, const IndexPath& to) {
  auto d = delegate();
  // No switch is checked: exchanging is the delegate's choice alone. Without a delegate or an
  // answer the result is false, so a drag moves the item instead.
  return d ? d->shouldExchangeItemDuringMoveAtIndexPath(view, from, to).value_or(false) : false;
}

std::optional<bool> KRVx_VNTCollectionViewModel::canSwipeToDismissItemAtIndexPath(
    CollectionView& view, const IndexPath& path) {
  // Swiping an item builds on selectability, which in turn needs editing on and the item editable.
  // So a delegate that refuses selection also refuses the swipe.
  if (!*canSelectItemDuringEditingAtIndexPath(view, path)) return false;
  auto d = delegate();
  return d ? d->canSwipeToDismissItemAtIndexPath(view, path).value_or(true) : true;
}

std::optional<bool> KRVx_VNTCollectionViewModel::canSwipeToDismissSection(CollectionView& view,
                                                                          int64_t section) {
  const bool allows = switchesOf(view).allowsSwipeToDismissSection;
  auto d = delegate();
  // Unlike the item questions, the fallback here is the switch itself. Switch off gives false, and
  // switch on without a delegate gives true.
  if (!allows || !d) return allows;
  // Example: with the switch on, a delegate answering nothing gives true and one answering false
  // gives false.
  return d->canSwipeToDismissSection(view, section).value_or(allows);
}

bool KRVx_VNTCollectionViewModel::canSelectItemDuringEditingAtIndexPath(
    const IndexPath& path) const {
  // These const forms hold the view only weakly. Once it has gone they answer false without asking
  // the delegate.
  auto view = collectionView_.lock();
  // The question forms are not const, so they are reached through a non-const pointer to this
  // model.
  auto* self = const_cast<KRVx_VNTCollectionViewModel*>(this);
  return view && *self->canSelectItemDuringEditingAtIndexPath(*view, path);
}

bool KRVx_VNTCollectionViewModel::canMoveItemAtIndexPath(const IndexPath& path) const {
  auto view = collectionView_.lock();
  auto* self = const_cast<KRVx_VNTCollectionViewModel*>(this);
  return view && *self->canMoveItemAtIndexPath(*view, path);
}

// ---- Notifications that change the model ----

void KRVx_VNTCollectionViewModel::willMoveItemAtIndexPath(CollectionView& view,
                                                          const IndexPath& from,
                                                          const IndexPath& to) {
  // The model moves first, so the delegate's notification already sees the changed content. Inside
  // a batch the move is recorded as a delete at the old path and an insert at the new one.
  moveItemAtIndexPath(from, to);
  if (auto d = delegate()) d->willMoveItemAtIndexPath(view, from, to);
}

void KRVx_VNTCollectionViewModel::willExchangeItemAtIndexPath(CollectionView& view,
                                                              const IndexPath& from,
                                                              const IndexPath& to) {
  // Same order as a move: the exchange happens first and is recorded as two reloads inside a
  // batch, then the delegate hears.
  exchangeItemAtIndexPath(from, to);
  if (auto d = delegate()) d->willExchangeItemAtIndexPath(view, from, to);
}

void KRVx_VNTCollectionViewModel::didEndSwipeToDismissItemAtIndexPath(CollectionView& view,
                                                                      const IndexPath& path) {
  // The removal runs in its own batch on this view. The completion holds the model through
  // shared_from_this, so the model must be owned by a shared_ptr, and it holds the view only
  // weakly. The delegate hears only once the batch completes, and only if both the delegate and
  // the view still exist. When the path is the only item of a header-less section, the batch
  // deletes the whole section.
  performBatchUpdates([&] { removeItemAtIndexPath(path); }, view,
                      [self = shared_from_this(), weakView = weakOf(view), path](bool) {
                        auto d = self->delegate();
                        auto v = weakView.lock();
                        if (d && v) d->didEndSwipeToDismissItemAtIndexPath(*v, path);
                      });
}

void KRVx_VNTCollectionViewModel::didEndSwipeToDismissSection(CollectionView& view,
                                                              int64_t section) {
  // Same pattern for a whole section: it is removed inside a batch, and after completion the
  // delegate is told the section number as it was before the removal.
  performBatchUpdates([&] { removeSection(section); }, view,
                      [self = shared_from_this(), weakView = weakOf(view), section](bool) {
                        auto d = self->delegate();
                        auto v = weakView.lock();
                        if (d && v) d->didEndSwipeToDismissSection(*v, section);
                      });
}

// ---- Notifications forwarded as they are ----

void KRVx_VNTCollectionViewModel::collectionViewWillBeginEditing(CollectionView& view) {
  // These forwarders leave the model untouched and do nothing when no delegate is set.
  if (auto d = delegate()) d->collectionViewWillBeginEditing(view);
}
void KRVx_VNTCollectionViewModel::collectionViewDidBeginEditing(CollectionView& view) {
  if (auto d = delegate()) d->collectionViewDidBeginEditing(view);
}
void KRVx_VNTCollectionViewModel::collectionViewWillEndEditing(CollectionView& view) {
  if (auto d = delegate()) d->collectionViewWillEndEditing(view);
}
void KRVx_VNTCollectionViewModel::collectionViewDidEndEditing(CollectionView& view) {
  if (auto d = delegate()) d->collectionViewDidEndEditing(view);
}
void KRVx_VNTCollectionViewModel::didMoveItemAtIndexPath(CollectionView& view,
                                                         const IndexPath& from,
                                                         const IndexPath& to) {
  if (auto d = delegate()) d->didMoveItemAtIndexPath(view, from, to);
}
void KRVx_VNTCollectionViewModel::willBeginDraggingItemAtIndexPath(CollectionView& view,
                                                                   const IndexPath& path) {
  if (auto d = delegate()) d->willBeginDraggingItemAtIndexPath(view, path);
}
void KRVx_VNTCollectionViewModel::didEndDraggingItemAtIndexPath(CollectionView& view,
                                                                const IndexPath& path) {
  if (auto d = delegate()) d->didEndDraggingItemAtIndexPath(view, path);
}
void KRVx_VNTCollectionViewModel::willDeleteItemsAtIndexPaths(CollectionView& view,
                                                              const std::vector<IndexPath>& paths) {
  if (auto d = delegate()) d->willDeleteItemsAtIndexPaths(view, paths);
}
void KRVx_VNTCollectionViewModel::didDeleteItemsAtIndexPaths(CollectionView& view,
                                                             const std::vector<IndexPath>& paths) {
  if (auto d = delegate()) d->didDeleteItemsAtIndexPaths(view, paths);
}
void KRVx_VNTCollectionViewModel::willBeginSwipeToDismissItemAtIndexPath(CollectionView& view,
                                                                         const IndexPath& path) {
  if (auto d = delegate()) d->willBeginSwipeToDismissItemAtIndexPath(view, path);
}
void KRVx_VNTCollectionViewModel::didCancelSwipeToDismissItemAtIndexPath(CollectionView& view,
                                                                         const IndexPath& path) {
  if (auto d = delegate()) d->didCancelSwipeToDismissItemAtIndexPath(view, path);
}
void KRVx_VNTCollectionViewModel::willBeginSwipeToDismissSection(CollectionView& view,
                                                                 int64_t section) {
  if (auto d = delegate()) d->willBeginSwipeToDismissSection(view, section);
}
void KRVx_VNTCollectionViewModel::didCancelSwipeToDismissSection(CollectionView& view,
                                                                 int64_t section) {
  if (auto d = delegate()) d->didCancelSwipeToDismissSection(view, section);
}
