/*
 * Supplies a layout's shared behaviour: attributes built in the subclass's attributes class,
 * invalidation that also asks the collection view for layout, the default bounds-change test, and
 * default attributes for elements appearing and disappearing during a batch update. The four
 * appearing and disappearing methods query the subclass's own attributes for the element, then
 * return a copy that is transparent when updateItems_ names that element or its section. So
 * changed elements fade while the rest only move.
 */
#include "platform/ui/collection_view_layout.h"

#include <algorithm>

#include "platform/ui/collection_view.h"

namespace platform {
namespace {

// Whether the batch update in progress inserts (or, with `deleting`, deletes) or reloads the
// item or its whole section.
bool NamedByUpdate(const std::vector<CollectionViewUpdateItem>& items, const IndexPath& path,
                   bool deleting, bool itemsToo) {
  // Example, deleting: a kDelete whose before path is section 1 with item kNotFound matches item 3
  // of section 1 through namesSection; a kDelete of item 3 in section 1 matches it only when
  // itemsToo is set.
  return std::any_of(items.begin(), items.end(), [&](const CollectionViewUpdateItem& item) {
    // A reload counts in both directions, so a reloaded element fades out at its old place and in
    // at its new one.
    const bool fits = item.action == CollectionUpdateAction::kReload ||
                      item.action == (deleting ? CollectionUpdateAction::kDelete
                                               : CollectionUpdateAction::kInsert);
    if (!fits) return false;
    // Deletes are named before the update and inserts after, so disappearing elements are matched
    // against old paths and appearing ones against new.
    const IndexPath named = deleting ? item.indexPathBeforeUpdate : item.indexPathAfterUpdate;
    if (named.section != path.section) return false;
    // Supplementary elements pass itemsToo false, so only a whole-section change fades them.
    return named.namesSection() || (itemsToo && named.item == path.item);
  });
}

// Copies instead of changing the subclass's attributes in place; a null query result stays null.
CollectionViewLayoutAttributes::Ptr Faded(CollectionViewLayoutAttributes::Ptr attributes,
                                          bool fade) {
  if (!attributes) return nullptr;
  auto copy = attributes->copy();
  if (fade) copy->setAlpha(0);
  return copy;
}

}  // namespace

CollectionViewLayoutAttributes::Ptr CollectionViewLayout::makeCellAttributes(
    const IndexPath& indexPath) const {
  auto attributes = makeAttributes();
  auto made = CollectionViewLayoutAttributes::forCell(indexPath);
  *static_cast<CollectionViewLayoutAttributes*>(attributes.get()) = *made;
  return attributes;
}

CollectionViewLayoutAttributes::Ptr CollectionViewLayout::makeSupplementaryAttributes(
    const std::string& kind, const IndexPath& indexPath) const {
  auto attributes = makeAttributes();
  *static_cast<CollectionViewLayoutAttributes*>(attributes.get()) =
      *CollectionViewLayoutAttributes::forSupplementaryView(kind, indexPath);
  return attributes;
}

CollectionViewLayoutAttributes::Ptr CollectionViewLayout::makeDecorationAttributes(
    const std::string& kind, const IndexPath& indexPath) const {
  auto attributes = makeAttributes();
  *static_cast<CollectionViewLayoutAttributes*>(attributes.get()) =
      *CollectionViewLayoutAttributes::forDecorationView(kind, indexPath);
  return attributes;
}

void CollectionViewLayout::invalidateLayout() {
  // Set even without a collection view, which is held weakly and may be gone.
  invalid_ = true;
  if (auto view = collectionView()) view->setNeedsLayout();
}

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const {
  auto view = collectionView();
  // Without a view any change invalidates; a scroll keeps the size and does not, while 320x480
  // becoming 480x320 does.
  return !view || view->bounds().size != newBounds.size;
}

void CollectionViewLayout::prepareForCollectionViewUpdates(
    const std::vector<CollectionViewUpdateItem>& /*items*/) {}

CollectionViewLayoutAttributes::Ptr
CollectionViewLayout::initialLayoutAttributesForAppearingItemAtIndexPath(
    const IndexPath& indexPath) const {
  return Faded(layoutAttributesForItemAtIndexPath(indexPath),
               NamedByUpdate(updateItems_, indexPath, false, true));
}

CollectionViewLayoutAttributes::Ptr
CollectionViewLayout::initialLayoutAttributesForAppearingSupplementaryElementOfKind(
    const std::string& kind, const IndexPath& indexPath) const {
  return Faded(layoutAttributesForSupplementaryViewOfKind(kind, indexPath),
               NamedByUpdate(updateItems_, indexPath, false, false));
}

CollectionViewLayoutAttributes::Ptr
CollectionViewLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(
    const IndexPath& indexPath) const {
  return Faded(layoutAttributesForItemAtIndexPath(indexPath),
               NamedByUpdate(updateItems_, indexPath, true, true));
}

CollectionViewLayoutAttributes::Ptr
CollectionViewLayout::finalLayoutAttributesForDisappearingSupplementaryElementOfKind(
    const std::string& kind, const IndexPath& indexPath) const {
  return Faded(layoutAttributesForSupplementaryViewOfKind(kind, indexPath),
               NamedByUpdate(updateItems_, indexPath, true, false));
}

void CollectionViewLayout::registerDecorationView(const std::string& kind,
                                                  ReusableViewFactory factory) {
  // A second registration of a kind replaces the first.
  decorations_[kind] = std::move(factory);
}

}  // namespace platform
