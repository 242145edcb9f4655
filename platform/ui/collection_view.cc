/*
 * Asks a layout for the attributes of the elements in its bounds and shows a reusable view for
 * each. Views come from the data source for cells and supplementary views, or from the layout's
 * decoration registrations. Views of elements that leave go to queues keyed by kind and reuse
 * identifier. Item counts are read from the data source lazily and kept until reloadData,
 * setDataSource or a batch update. A tap recognizer selects items with the delegate's consent.
 * Batch updates gather inserts, deletes and reloads, check the new counts against the old, carry
 * visible views and the selection to their new index paths, and animate the change.
 */
#include "platform/ui/collection_view.h"

#include <algorithm>

#include "platform/foundation/exception.h"
#include "platform/ui/tap_gesture_recognizer.h"

namespace platform {
namespace {

// The index an element at `old` takes after the indices of `deleted` (old numbering) went and
// those of `inserted` (new numbering) came; none for a deleted one.
std::optional<int64_t> IndexAfterUpdate(int64_t old, const IndexSet& deleted,
                                        const IndexSet& inserted) {
  if (deleted.contains(old)) return std::nullopt;
  // Each deleted index below old moves it down by one; lower_bound counts them in the ordered set.
  int64_t index = old - static_cast<int64_t>(std::distance(deleted.begin(), deleted.lower_bound(old)));
  // Each inserted index, in ascending order, that is at or below the running index moves it up by
  // one. For old 5, deleted {1, 3} and inserted {2, 4}: 5 - 2 = 3, then 2 gives 4, and 4 gives 5.
  for (int64_t taken : inserted) {
    if (taken > index) break;
    ++index;
  }
  return index;
}

IndexSet ItemsOfSection(const std::vector<IndexPath>& paths, int64_t section) {
  // A set, so a path listed twice counts once.
  IndexSet items;
  for (const auto& path : paths) {
    if (path.section == section) items.insert(path.item);
  }
  return items;
}

std::string QueueKind(const CollectionReusableView& /*view*/, CollectionElementCategory category,
                      const std::string& kind) {
  // Cells are queued under the empty kind, where dequeueReusableCell looks for them. Other views
  // keep their element kind, and for decoration views this matches makeView's (kind, kind) queue.
  return category == CollectionElementCategory::kCell ? std::string() : kind;
}

}  // namespace

std::shared_ptr<CollectionView> CollectionView::create(
    const Rect& frame, std::shared_ptr<CollectionViewLayout> layout) {
  // Set up after make: shared_from_this needs the view already owned by a shared_ptr.
  auto view = View::make<CollectionView>(frame);
  view->setUpCollectionView(std::move(layout));
  return view;
}

CollectionView::~CollectionView() = default;

void CollectionView::setUpCollectionView(std::shared_ptr<CollectionViewLayout> layout) {
  setClipsToBounds(true);
  attachLayout(layout);
  tap_ = std::make_shared<TapGestureRecognizer>();
  // A weak capture, because a strong one would form a cycle through tap_, which holds this
  // closure.
  std::weak_ptr<CollectionView> weak = std::static_pointer_cast<CollectionView>(shared_from_this());
  tap_->addAction([weak](GestureRecognizer& recognizer) {
    if (auto self = weak.lock()) self->handleTap(recognizer.locationInView(self.get()));
  });
  // Recognizing a tap does not cancel the touches that the cells' own views receive.
  tap_->setCancelsTouchesInView(false);
  AddGestureRecognizer(shared_from_this(), tap_);
}

void CollectionView::attachLayout(const std::shared_ptr<CollectionViewLayout>& layout) {
  // The old layout's back pointer is cleared before the new one takes over.
  if (layout_) layout_->collectionView_.reset();
  layout_ = layout;
  if (layout_) {
    layout_->collectionView_ = std::static_pointer_cast<CollectionView>(shared_from_this());
    // Invalidated so that prepareLayout runs on the next layout pass.
    layout_->invalidateLayout();
  }
  setNeedsLayout();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  // Counts are read again from the new source on the next layout pass.
  countsRead_ = false;
  if (layout_) layout_->invalidateLayout();
  setNeedsLayout();
}

void CollectionView::registerCellClass(const std::string& reuseIdentifier,
                                       ReusableViewFactory factory) {
  cellClasses_[reuseIdentifier] = std::move(factory);
}

void CollectionView::registerSupplementaryViewClass(const std::string& kind,
                                                    const std::string& reuseIdentifier,
                                                    ReusableViewFactory factory) {
  supplementaryClasses_[{kind, reuseIdentifier}] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(
    const std::string& reuseIdentifier, const IndexPath& indexPath) {
  // Cells use the empty kind, which sends the lookup to cellClasses_.
  auto view = dequeueReusableSupplementaryView("", reuseIdentifier, indexPath);
  auto cell = std::dynamic_pointer_cast<CollectionViewCell>(view);
  // The registered factory made some other reusable view.
  if (!cell) {
    throw Exception(kInternalInconsistencyException,
                    "the view registered for cell identifier " + reuseIdentifier +
                        " is not a cell");
  }
  return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(
    const std::string& kind, const std::string& reuseIdentifier, const IndexPath& /*indexPath*/) {
  // operator[] makes an empty queue the first time a key is used.
  auto& queue = reuseQueues_[{kind, reuseIdentifier}];
  if (!queue.empty()) {
    // The most recently queued view is reused first.
    auto view = std::move(queue.back());
    queue.pop_back();
    view->prepareForReuse();
    return view;
  }
  const ReusableViewFactory* factory = nullptr;
  if (kind.empty()) {
    auto found = cellClasses_.find(reuseIdentifier);
    if (found != cellClasses_.end()) factory = &found->second;
  } else {
    auto found = supplementaryClasses_.find({kind, reuseIdentifier});
    if (found != supplementaryClasses_.end()) factory = &found->second;
  }
  // Throws both when nothing is registered and when the registered factory is empty.
  if (!factory || !*factory) {
    throw Exception(kInternalInconsistencyException,
                    "no view registered for kind '" + kind + "' and identifier '" +
                        reuseIdentifier + "'");
  }
  auto view = (*factory)();
  if (!view) throw Exception(kInternalInconsistencyException, "a view factory made no view");
  // Stored so that enqueue files the view back under the same queue key.
  view->reuseIdentifier_ = reuseIdentifier;
  // Counts only views newly made, not ones taken from a queue.
  ++createdViews_;
  return view;
}

int64_t CollectionView::numberOfItemsInSection(int64_t section) const {
  // Negative and out-of-range sections report zero items.
  if (section < 0 || section >= numberOfSections()) return 0;
  return counts_[static_cast<size_t>(section)];
}

void CollectionView::readCounts() {
  counts_.clear();
  countsRead_ = true;
  auto source = dataSource();
  // With no data source the counts stay empty.
  if (!source) return;
  // Negative counts from the data source are clamped to zero.
  const int64_t sections = std::max<int64_t>(0, source->numberOfSectionsInCollectionView(*this));
  for (int64_t s = 0; s < sections; ++s) {
    counts_.push_back(std::max<int64_t>(0, source->numberOfItemsInSection(*this, s)));
  }
}

void CollectionView::prepareLayoutIfNeeded() {
  if (!countsRead_) readCounts();
  if (!layout_) return;
  // A bounds change invalidates the layout only when the layout asks for it.
  if (bounds() != lastLayoutBounds_ && layout_->shouldInvalidateLayoutForBoundsChange(bounds())) {
    layout_->invalidateLayout();
  }
  // Recorded on every pass, whether or not the layout was invalidated.
  lastLayoutBounds_ = bounds();
  if (layout_->isInvalid()) {
    // Cleared before prepareLayout runs, so an invalidation made inside it stays for the next
    // pass.
    layout_->invalid_ = false;
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
  }
}

// An element's identity is its category, kind and index path, so a cell and a supplementary view
// at the same path are separate entries.
CollectionView::ElementKey CollectionView::KeyOf(const CollectionViewLayoutAttributes& attributes) {
  return {attributes.representedElementCategory(), attributes.representedElementKind(),
          attributes.indexPath()};
}

std::shared_ptr<CollectionReusableView> CollectionView::makeView(
    const CollectionViewLayoutAttributes& attributes) {
  auto source = dataSource();
  switch (attributes.representedElementCategory()) {
    case CollectionElementCategory::kCell: {
      if (!source) return nullptr;
      auto cell = source->cellForItemAtIndexPath(*this, attributes.indexPath());
      // A new or reused cell gets its selection from selected_.
      if (cell) cell->setSelected(selected_.contains(attributes.indexPath()));
      return cell;
    }
    case CollectionElementCategory::kSupplementaryView:
      if (!source) return nullptr;
      return source->viewForSupplementaryElementOfKind(*this, attributes.representedElementKind(),
                                                       attributes.indexPath());
    case CollectionElementCategory::kDecorationView: {
      const std::string& kind = attributes.representedElementKind();
      // Decoration views queue under their kind used as both kind and identifier, matching what
      // enqueue files them under.
      auto& queue = reuseQueues_[{kind, kind}];
      if (!queue.empty()) {
        auto view = std::move(queue.back());
        queue.pop_back();
        view->prepareForReuse();
        return view;
      }
      const auto& registrations = layout_->decorationRegistrations();
      auto found = registrations.find(kind);
      // A kind without a registration, or with an empty factory, makes no view, and layout skips
      // the element.
      if (found == registrations.end() || !found->second) return nullptr;
      auto view = found->second();
      if (view) {
        view->reuseIdentifier_ = kind;
        ++createdViews_;
      }
      return view;
    }
  }
  return nullptr;
}

void CollectionView::enqueue(const ElementKey& key, std::shared_ptr<CollectionReusableView> view) {
  // Taken off screen before it is queued.
  view->removeFromSuperview();
  const std::string kind = QueueKind(*view, key.category, key.kind);
  reuseQueues_[{kind, view->reuseIdentifier()}].push_back(std::move(view));
}

void CollectionView::orderByZIndex() {
  std::vector<std::shared_ptr<CollectionReusableView>> views;
  for (const auto& [key, view] : visible_) views.push_back(view);
  for (const auto& [key, view] : leaving_) views.push_back(view);
  // A stable sort keeps views with equal z-indices in their current order, and leaving views are
  // sorted with the rest.
  std::stable_sort(views.begin(), views.end(), [](const auto& a, const auto& b) {
    return a->zIndex() < b->zIndex();
  });
  for (const auto& view : views) addSubview(view);  // moves each to the front in turn
}

void CollectionView::layoutSubviews() {
  prepareLayoutIfNeeded();
  if (!layout_) return;
  const auto wanted = layout_->layoutAttributesForElementsInRect(bounds());
  // Views of elements that left go to the reuse queues first, so that those that came in
  // take them.
  std::set<ElementKey> keys;
  // Null attributes are skipped here and in the loop below.
  for (const auto& attributes : wanted) {
    if (attributes) keys.insert(KeyOf(*attributes));
  }
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (keys.contains(it->first)) {
      ++it;
    } else {
      enqueue(it->first, it->second);
      it = visible_.erase(it);
    }
  }
  std::map<ElementKey, std::shared_ptr<CollectionReusableView>> shown;
  for (const auto& attributes : wanted) {
    if (!attributes) continue;
    const ElementKey key = KeyOf(*attributes);
    // If the layout reports one element twice, the first attributes win.
    if (shown.contains(key)) continue;
    std::shared_ptr<CollectionReusableView> view;
    // A view already on screen is moved rather than made again.
    if (auto found = visible_.find(key); found != visible_.end()) {
      view = found->second;
      visible_.erase(found);
    } else {
      view = makeView(*attributes);
      // An element whose view comes back null is left out for this pass.
      if (!view) continue;
    }
    view->applyLayoutAttributes(*attributes);
    shown[key] = view;
  }
  visible_ = std::move(shown);
  orderByZIndex();
}

void CollectionView::reloadData() {
  // Every visible view goes to the queues; the selection is dropped and counts are read again on
  // the next layout.
  for (auto& [key, view] : visible_) enqueue(key, view);
  visible_.clear();
  selected_.clear();
  countsRead_ = false;
  if (layout_) layout_->invalidateLayout();
  setNeedsLayout();
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
  std::vector<std::shared_ptr<CollectionViewCell>> cells;
  for (const auto& [key, view] : visible_) {
    if (key.category == CollectionElementCategory::kCell) {
      cells.push_back(std::static_pointer_cast<CollectionViewCell>(view));
    }
  }
  return cells;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(
    const IndexPath& indexPath) const {
  auto found = visible_.find({CollectionElementCategory::kCell, "", indexPath});
  // Only views on screen are found; an item out of view gives null.
  if (found == visible_.end()) return nullptr;
  return std::static_pointer_cast<CollectionViewCell>(found->second);
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(
    const std::string& kind, const IndexPath& indexPath) const {
  auto found = visible_.find({CollectionElementCategory::kSupplementaryView, kind, indexPath});
  return found == visible_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<CollectionReusableView>> CollectionView::visibleDecorationViews()
    const {
  std::vector<std::shared_ptr<CollectionReusableView>> views;
  for (const auto& [key, view] : visible_) {
    if (key.category == CollectionElementCategory::kDecorationView) views.push_back(view);
  }
  return views;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(const Point& point) const {
  if (!layout_) return std::nullopt;
  // The const_cast lets a query bring the counts and layout up to date first.
  const_cast<CollectionView*>(this)->prepareLayoutIfNeeded();
  std::optional<IndexPath> best;
  int64_t bestZ = 0;
  for (const auto& attributes :
       layout_->layoutAttributesForElementsInRect(Rect(point.x, point.y, 1, 1))) {
    if (!attributes || attributes->representedElementCategory() != CollectionElementCategory::kCell ||
        attributes->isHidden()) {
      continue;
    }
    const Rect f = attributes->frame();
    // Frames are half-open: for frame (0, 0, 10, 10), x = 10 misses.
    if (point.x < f.minX() || point.x >= f.maxX() || point.y < f.minY() || point.y >= f.maxY()) {
      continue;
    }
    // The highest z-index wins, and among equal ones the first reported stays.
    if (!best || attributes->zIndex() > bestZ) {
      best = attributes->indexPath();
      bestZ = attributes->zIndex();
    }
  }
  return best;
}

CollectionViewLayoutAttributes::Ptr CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const {
  if (!layout_) return nullptr;
  const_cast<CollectionView*>(this)->prepareLayoutIfNeeded();
  return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

void CollectionView::setAllowsMultipleSelection(bool allows) {
  allowsMultipleSelection_ = allows;
  if (!allows && selected_.size() > 1) {
    // The lowest index path in the ordered set is kept.
    const IndexPath keep = *selected_.begin();
    // Iterates a copy, because setSelected erases from selected_.
    for (const auto& path : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
      if (path != keep) setSelected(path, false);
    }
  }
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
  return {selected_.begin(), selected_.end()};
}

void CollectionView::setSelected(const IndexPath& indexPath, bool selected) {
  if (selected) {
    selected_.insert(indexPath);
  } else {
    selected_.erase(indexPath);
  }
  // A cell on screen is updated at once; others pick up the state in makeView.
  if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(selected);
}

void CollectionView::selectItemAtIndexPath(const IndexPath& indexPath) {
  // Direct selection does not ask or tell the delegate.
  if (!allowsSelection_) return;
  if (!allowsMultipleSelection_) {
    for (const auto& path : indexPathsForSelectedItems()) {
      if (path != indexPath) setSelected(path, false);
    }
  }
  setSelected(indexPath, true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath) {
  setSelected(indexPath, false);
}

void CollectionView::handleTap(const Point& point) {
  if (!allowsSelection_) return;
  const auto path = indexPathForItemAtPoint(point);
  if (!path) return;
  auto delegate = this->delegate();
  if (selected_.contains(*path)) {
    // In single selection, tapping the selected item does nothing.
    if (!allowsMultipleSelection_) return;
    if (delegate && !delegate->shouldDeselectItemAtIndexPath(*this, *path)) return;
    setSelected(*path, false);
    if (delegate) delegate->didDeselectItemAtIndexPath(*this, *path);
    return;
  }
  if (delegate && !delegate->shouldSelectItemAtIndexPath(*this, *path)) return;
  if (!allowsMultipleSelection_) {
    for (const auto& previous : indexPathsForSelectedItems()) {
      // An item the delegate refuses to deselect stays selected.
      if (delegate && !delegate->shouldDeselectItemAtIndexPath(*this, previous)) continue;
      setSelected(previous, false);
      if (delegate) delegate->didDeselectItemAtIndexPath(*this, previous);
    }
  }
  setSelected(*path, true);
  if (delegate) delegate->didSelectItemAtIndexPath(*this, *path);
}

void CollectionView::insertSections(const IndexSet& sections) {
  // Outside a batch it wraps itself in performBatchUpdates; that batch sets pending_, so the inner
  // call records the change.
  if (pending_) {
    pending_->insertedSections.insert(sections.begin(), sections.end());
  } else {
    performBatchUpdates([&] { insertSections(sections); });
  }
}

void CollectionView::deleteSections(const IndexSet& sections) {
  if (pending_) {
    pending_->deletedSections.insert(sections.begin(), sections.end());
  } else {
    performBatchUpdates([&] { deleteSections(sections); });
  }
}

void CollectionView::reloadSections(const IndexSet& sections) {
  if (pending_) {
    pending_->reloadedSections.insert(sections.begin(), sections.end());
  } else {
    performBatchUpdates([&] { reloadSections(sections); });
  }
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  if (pending_) {
    // Item paths are appended to vectors, so duplicates are kept; sections go into sets.
    pending_->insertedItems.insert(pending_->insertedItems.end(), paths.begin(), paths.end());
  } else {
    performBatchUpdates([&] { insertItemsAtIndexPaths(paths); });
  }
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  if (pending_) {
    pending_->deletedItems.insert(pending_->deletedItems.end(), paths.begin(), paths.end());
  } else {
    performBatchUpdates([&] { deleteItemsAtIndexPaths(paths); });
  }
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  if (pending_) {
    pending_->reloadedItems.insert(pending_->reloadedItems.end(), paths.begin(), paths.end());
  } else {
    performBatchUpdates([&] { reloadItemsAtIndexPaths(paths); });
  }
}

std::vector<CollectionViewUpdateItem> CollectionView::updateItemsOf(
    const PendingUpdates& updates) const {
  std::vector<CollectionViewUpdateItem> items;
  const auto add = [&](CollectionUpdateAction action, std::optional<IndexPath> before,
                       std::optional<IndexPath> after) {
    CollectionViewUpdateItem item;
    item.action = action;
    if (before) item.indexPathBeforeUpdate = *before;
    if (after) item.indexPathAfterUpdate = *after;
    items.push_back(item);
  };
  // Deletes come first, then inserts, then reloads; within each, sections come before items.
  for (int64_t s : updates.deletedSections) {
    add(CollectionUpdateAction::kDelete, IndexPath::forSection(s), std::nullopt);
  }
  for (const auto& p : updates.deletedItems) add(CollectionUpdateAction::kDelete, p, std::nullopt);
  for (int64_t s : updates.insertedSections) {
    add(CollectionUpdateAction::kInsert, std::nullopt, IndexPath::forSection(s));
  }
  for (const auto& p : updates.insertedItems) add(CollectionUpdateAction::kInsert, std::nullopt, p);
  for (int64_t s : updates.reloadedSections) {
    add(CollectionUpdateAction::kReload, IndexPath::forSection(s), IndexPath::forSection(s));
  }
  for (const auto& p : updates.reloadedItems) add(CollectionUpdateAction::kReload, p, p);
  return items;
}

std::optional<CollectionView::ElementKey> CollectionView::keyAfterUpdate(
    const ElementKey& key, const PendingUpdates& updates,
    const std::vector<int64_t>& oldCounts) const {
  const int64_t section = key.indexPath.section;
  // Elements of reloaded or deleted sections get no key afterwards.
  if (updates.reloadedSections.contains(section)) return std::nullopt;
  const auto newSection =
      IndexAfterUpdate(section, updates.deletedSections, updates.insertedSections);
  if (!newSection) return std::nullopt;
  ElementKey after = key;
  after.indexPath.section = *newSection;
  // Supplementary and decoration views follow only their section's move.
  if (key.category != CollectionElementCategory::kCell) return after;
  const IndexPath old = key.indexPath;
  if (std::find(updates.reloadedItems.begin(), updates.reloadedItems.end(), old) !=
      updates.reloadedItems.end()) {
    return std::nullopt;
  }
  // A section past the old counts cannot be mapped.
  if (section >= static_cast<int64_t>(oldCounts.size())) return std::nullopt;
  // Deleted items are taken by the old section number and inserted ones by the new number. Item 4,
  // with item 1 deleted and item 0 inserted, goes to 4 - 1 = 3 and then back to 4.
  const auto newItem = IndexAfterUpdate(old.item, ItemsOfSection(updates.deletedItems, section),
                                        ItemsOfSection(updates.insertedItems, *newSection));
  if (!newItem) return std::nullopt;
  after.indexPath.item = *newItem;
  return after;
}

void CollectionView::checkCounts(const PendingUpdates& updates,
                                 const std::vector<int64_t>& oldCounts) const {
  const auto fail = [](const std::string& reason) {
    throw Exception(kInternalInconsistencyException, "invalid batch update: " + reason);
  };
  const int64_t oldSections = static_cast<int64_t>(oldCounts.size());
  // With 3 old sections, one deleted and two inserted, the data source must report 4.
  if (numberOfSections() != oldSections - static_cast<int64_t>(updates.deletedSections.size()) +
                                static_cast<int64_t>(updates.insertedSections.size())) {
    fail("the number of sections does not follow the inserted and deleted ones");
  }
  // Only old sections that survive and are not reloaded are checked; inserted sections are not.
  for (int64_t s = 0; s < oldSections; ++s) {
    if (updates.reloadedSections.contains(s)) continue;
    const auto after = IndexAfterUpdate(s, updates.deletedSections, updates.insertedSections);
    if (!after) continue;
    const int64_t expected = oldCounts[static_cast<size_t>(s)] -
                             static_cast<int64_t>(ItemsOfSection(updates.deletedItems, s).size()) +
                             static_cast<int64_t>(ItemsOfSection(updates.insertedItems, *after).size());
    if (numberOfItemsInSection(*after) != expected) {
      fail("the number of items in section " + std::to_string(*after) +
           " does not follow the inserted and deleted ones");
    }
  }
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         std::function<void(bool finished)> completion) {
  // Nested calls run their changes in the outer batch; their completion is never called.
  if (pending_) {  // nested: the changes join the batch in progress
    if (updates) updates();
    return;
  }
  // Visible views and counts are brought up to date first, so the old counts reflect the data
  // before the change.
  layoutIfNeeded();
  prepareLayoutIfNeeded();
  const std::vector<int64_t> oldCounts = counts_;
  // While pending_ is set, the insert, delete and reload calls record changes instead of opening a
  // batch.
  pending_.emplace();
  try {
    if (updates) updates();
  } catch (...) {
    // Cleared so that later calls do not record into an abandoned batch.
    pending_.reset();
    throw;
  }
  const PendingUpdates changes = std::move(*pending_);
  pending_.reset();
  // The data source must already report the new data when the updates block returns.
  readCounts();
  // Throws on a mismatch before any visible view or the selection has changed.
  checkCounts(changes, oldCounts);

  if (!layout_) {
    if (completion) completion(true);
    return;
  }
  // The update items stay readable from the layout until finalizeCollectionViewUpdates has run.
  layout_->updateItems_ = updateItemsOf(changes);
  layout_->prepareForCollectionViewUpdates(layout_->updateItems_);
  // The disappearing elements' final attributes may read the layout as it stood, so they are
  // taken before the layout is prepared for the new data.
  std::vector<std::pair<ElementKey, std::shared_ptr<CollectionReusableView>>> staying;
  std::vector<std::pair<std::shared_ptr<CollectionReusableView>, CollectionViewLayoutAttributes::Ptr>>
      going;
  for (auto& [key, view] : visible_) {
    auto after = keyAfterUpdate(key, changes, oldCounts);
    if (after) {
      staying.emplace_back(*after, view);
      continue;
    }
    // Decoration views get no final attributes, so they do not animate; they leave at the end.
    CollectionViewLayoutAttributes::Ptr final;
    if (key.category == CollectionElementCategory::kCell) {
      final = layout_->finalLayoutAttributesForDisappearingItemAtIndexPath(key.indexPath);
    } else if (key.category == CollectionElementCategory::kSupplementaryView) {
      final = layout_->finalLayoutAttributesForDisappearingSupplementaryElementOfKind(
          key.kind, key.indexPath);
    }
    going.emplace_back(view, final);
    // Kept in leaving_ until the animation ends, so orderByZIndex still orders them.
    leaving_.emplace_back(key, view);
  }
  visible_.clear();
  for (auto& [key, view] : staying) visible_[key] = view;

  // The selection follows its items.
  std::set<IndexPath> selection;
  for (const auto& path : selected_) {
    // Selections of deleted or reloaded items are dropped; the others move to their new paths.
    if (auto after = keyAfterUpdate({CollectionElementCategory::kCell, "", path}, changes,
                                    oldCounts)) {
      selection.insert(after->indexPath);
    }
  }
  selected_ = std::move(selection);

  // The layout is prepared again against the new counts.
  layout_->invalidateLayout();
  prepareLayoutIfNeeded();

  std::vector<std::pair<std::shared_ptr<CollectionReusableView>, CollectionViewLayoutAttributes::Ptr>>
      moving;
  std::map<ElementKey, std::shared_ptr<CollectionReusableView>> shown;
  for (const auto& attributes : layout_->layoutAttributesForElementsInRect(bounds())) {
    if (!attributes) continue;
    const ElementKey key = KeyOf(*attributes);
    if (shown.contains(key)) continue;
    // A staying view at its new key animates from where it stands to its new attributes.
    if (auto found = visible_.find(key); found != visible_.end()) {
      moving.emplace_back(found->second, attributes);
      shown[key] = found->second;
      visible_.erase(found);
      continue;
    }
    auto view = makeView(*attributes);
    if (!view) continue;
    CollectionViewLayoutAttributes::Ptr initial;
    if (key.category == CollectionElementCategory::kCell) {
      initial = layout_->initialLayoutAttributesForAppearingItemAtIndexPath(key.indexPath);
    } else if (key.category == CollectionElementCategory::kSupplementaryView) {
      initial = layout_->initialLayoutAttributesForAppearingSupplementaryElementOfKind(
          key.kind, key.indexPath);
    }
    // An appearing view is placed at its initial attributes without animation; the animation below
    // then moves it to its real ones.
    View::performWithoutAnimation([&] { view->applyLayoutAttributes(initial ? *initial : *attributes); });
    moving.emplace_back(view, attributes);
    shown[key] = view;
  }
  // Staying elements now outside the visible area move to their places and then leave.
  for (auto& [key, view] : visible_) {
    // These views are in staying sections but outside the new visible rect; decoration views get
    // no target and stay put until queued.
    CollectionViewLayoutAttributes::Ptr target;
    if (key.category == CollectionElementCategory::kCell) {
      target = layout_->layoutAttributesForItemAtIndexPath(key.indexPath);
    } else if (key.category == CollectionElementCategory::kSupplementaryView) {
      target = layout_->layoutAttributesForSupplementaryViewOfKind(key.kind, key.indexPath);
    }
    going.emplace_back(view, target);
    leaving_.emplace_back(key, view);
  }
  visible_ = std::move(shown);
  layout_->finalizeCollectionViewUpdates();
  layout_->updateItems_.clear();
  orderByZIndex();

  // Shared, so the completion block still has the list after this call returns.
  auto leaving = std::make_shared<std::vector<std::shared_ptr<CollectionReusableView>>>();
  for (auto& [view, attributes] : going) leaving->push_back(view);
  // A weak capture, so that a pending completion does not keep the view alive.
  std::weak_ptr<CollectionView> weak = std::static_pointer_cast<CollectionView>(shared_from_this());
  View::animate(
      kUpdateAnimationDuration, 0,
      [&] {
        for (auto& [view, attributes] : moving) view->applyLayoutAttributes(*attributes);
        for (auto& [view, attributes] : going) {
          if (attributes) view->applyLayoutAttributes(*attributes);
        }
      },
      [weak, leaving, completion = std::move(completion)](bool finished) {
        if (auto self = weak.lock()) {
          for (const auto& view : *leaving) {
            auto found = std::find_if(self->leaving_.begin(), self->leaving_.end(),
                                      [&](const auto& entry) { return entry.second == view; });
            // A view that is no longer in leaving_ is skipped.
            if (found == self->leaving_.end()) continue;
            const ElementKey key = found->first;
            self->leaving_.erase(found);
            // Queued only if it is still a subview here; otherwise it is only dropped from
            // leaving_.
            if (view->superview().get() == self.get()) self->enqueue(key, view);
          }
        }
        // Runs even if the collection view is gone.
        if (completion) completion(finished);
      });
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout,
                                             bool animated,
                                             std::function<void(bool finished)> completion) {
  // attachLayout invalidates the new layout, so the next pass prepares it.
  attachLayout(layout);
  if (!animated || !layout_) {
    layoutIfNeeded();
    if (completion) completion(true);
    return;
  }
  prepareLayoutIfNeeded();
  // Running layoutSubviews inside the animation animates the frame changes, but views whose
  // elements leave are queued at once.
  View::animate(kUpdateAnimationDuration, 0, [&] { layoutSubviews(); },
                [completion = std::move(completion)](bool finished) {
                  if (completion) completion(finished);
                });
}

}  // namespace platform
