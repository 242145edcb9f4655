/*
 * Extends the platform flow layout for the kit's styled collection views. Every attribute set from
 * the base class is copied, then filled with data from the collection view's style controller and
 * model: editing state, section ordinal position bits for list or grid styling, a cell state mask,
 * accessory type and insets, inlay gaps and hiding during panning. When editing, the element list
 * also gets info bar header and footer attributes; for grid layouts it gets per-section background
 * decorations; and it carries staggered delays for the appearance animation.
 * prepareForCollectionViewUpdates records the inserted, deleted and reloaded paths and sections of
 * one batch; the initial and final attribute methods read them to slide or fade elements, and
 * finalizeCollectionViewUpdates clears them.
 */
#include "uikit/collection_view_flow_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/dispatch_queue.h"

using platform::CollectionElementCategory;
using platform::CollectionViewLayoutAttributes;
using platform::IndexPath;
using platform::Rect;

namespace {

// Returns null for attributes that are not of the kit's subclass; callers skip those.
KRVx_VNTCollectionViewLayoutAttributes* Kit(const CollectionViewLayoutAttributes::Ptr& a) {
  return dynamic_cast<KRVx_VNTCollectionViewLayoutAttributes*>(a.get());
}

bool IsInfoBarKind(const std::string& kind) {
  return kind == KRVx_kVNTCollectionInfoBarKindHeader ||
         kind == KRVx_kVNTCollectionInfoBarKindFooter;
}

}  // namespace

// Layout attributes.

uint64_t KRVx_VNTCollectionViewLayoutAttributes::elementKind() const {
  // Any supplementary view that is not a section header, including the info bars, counts as a
  // footer.
  switch (representedElementCategory()) {
    case CollectionElementCategory::kCell:
      return KRVx_VNTElementKindItem;
    case CollectionElementCategory::kSupplementaryView:
      return representedElementKind() == platform::kCollectionElementKindSectionHeader
                 ? KRVx_VNTElementKindHeader
                 : KRVx_VNTElementKindFooter;
    case CollectionElementCategory::kDecorationView:
      return KRVx_VNTElementKindDecoration;
  }
  // Reached only for a category value outside the switch.
  return KRVx_VNTElementKindDecoration;
}

bool KRVx_VNTCollectionViewLayoutAttributes::isEqual(
    const platform::CollectionViewLayoutAttributes& other) const {
  if (this == &other) return true;
  auto* kit = dynamic_cast<const KRVx_VNTCollectionViewLayoutAttributes*>(&other);
  // Both sides must have the same dynamic type, so a subclass instance never equals a plain kit
  // instance.
  if (!kit || typeid(*this) != typeid(other)) return false;
  // Two null style controllers count as equal; one null and one set do not.
  const bool stylesEqual = styleController_
                               ? styleController_->isEqual(kit->styleController_.get())
                               : !kit->styleController_;
  return editing_ == kit->editing_ && cellStateMask_ == kit->cellStateMask_ &&
         sectionOrdinalPosition_ == kit->sectionOrdinalPosition_ && stylesEqual &&
         frame() == kit->frame() && accessoryType_ == kit->accessoryType_ &&
         elementKind() == kit->elementKind() && accessoryInsets_ == kit->accessoryInsets_ &&
         baseFieldsEqual(other);
}

// Grid background.

std::shared_ptr<KRVx_VNTCollectionViewGridBackground> KRVx_VNTCollectionViewGridBackground::create(
    const Rect& frame) {
  auto view = platform::View::make<KRVx_VNTCollectionViewGridBackground>(frame);
  // The image view fills the background and resizes with it, so changing the decoration frame
  // needs no further work here.
  view->imageView_ = platform::ImageView::create(Rect(0, 0, frame.size.width, frame.size.height));
  view->imageView_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                                        platform::kViewAutoresizingFlexibleHeight);
  view->addSubview(view->imageView_);
  return view;
}

void KRVx_VNTCollectionViewGridBackground::applyLayoutAttributes(
    const platform::CollectionViewLayoutAttributes& attributes) {
  CollectionReusableView::applyLayoutAttributes(attributes);
  auto* kit = dynamic_cast<const KRVx_VNTCollectionViewLayoutAttributes*>(&attributes);
  if (!kit) return;
  const auto& s = kit->styleController();
  // The image is cleared when the section shows no grid background, so a reused view keeps nothing
  // from an earlier section.
  if (s && s->shouldShowGridBackgroundAtSection(kit->indexPath().section)) {
    imageView_->setImage(KRVx_VNTCollectionViewStyleController::cellBackgroundImage(
        *s, kit->sectionOrdinalPosition(), kit->indexPath(), KRVx_VNTElementKindDecoration));
  } else {
    imageView_->setImage(nullptr);
  }
}

// Flow layout.

std::shared_ptr<KRVx_VNTCollectionViewFlowLayout> KRVx_VNTCollectionViewFlowLayout::create() {
  auto layout = std::make_shared<KRVx_VNTCollectionViewFlowLayout>();
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  layout->setScrollDirection(platform::CollectionViewScrollDirection::kVertical);
  layout->setSectionInset({});
  // Registering the factory lets the decoration attributes added for grid sections be backed by a
  // background view.
  layout->registerDecorationView(KRVx_kVNTCollectionDecorationViewKind, [] {
    return KRVx_VNTCollectionViewGridBackground::create(Rect());
  });
  return layout;
}

std::shared_ptr<KRVx_VNTCollectionViewFlowLayout> KRVx_VNTCollectionViewFlowLayout::clone() const {
  auto copy = std::make_shared<KRVx_VNTCollectionViewFlowLayout>();
  copyFlowSettingsTo(*copy);
  return copy;
}

void KRVx_VNTCollectionViewFlowLayout::updateLayout(
    const std::shared_ptr<platform::CollectionViewLayout>& layout, bool animated,
    const std::function<void(KRVx_VNTCollectionViewFlowLayout&)>& updateBlock,
    std::function<void(bool finished)> completion) {
  auto* kit = dynamic_cast<KRVx_VNTCollectionViewFlowLayout*>(layout.get());
  if (!kit) return;
  // The block edits a copy, never the live layout, and the copy is then installed on the same
  // collection view.
  auto copy = kit->clone();
  if (updateBlock) updateBlock(*copy);
  auto view = kit->collectionView();
  // A layout that is not the kit's own or not attached returns without calling completion.
  if (!view) return;
  view->setCollectionViewLayout(copy, animated,
                                [completion = std::move(completion)](bool) {
                                  // The completion always gets true, whatever the collection view
                                  // reports.
                                  if (completion) completion(true);
                                });
}

std::shared_ptr<KRVx_VNTCollectionViewStyleController> KRVx_VNTCollectionViewFlowLayout::style()
    const {
  auto view = kitCollectionView();
  return view ? view->styleController() : nullptr;
}

int64_t KRVx_VNTCollectionViewFlowLayout::numberOfItemsInSection(int64_t section) const {
  auto view = collectionView();
  if (!view) return 0;
  auto source = view->dataSource();
  return source ? source->numberOfItemsInSection(*view, section) : 0;
}

Rect KRVx_VNTCollectionViewFlowLayout::boundsForAppearanceAnimationWithInitialBounds(
    const Rect& rect) const {
  auto s = style();
  if (s && s->shouldAnimateCellsOnAppearance() && s->willAnimateCellsOnAppearance()) {
    // For example an 800-point-high rect becomes 1000 high, so elements just below the visible
    // area also get attributes and can take part in the appearance animation.
    return Rect(rect.minX(), rect.minY(), rect.size.width, rect.size.height * 1.25);
  }
  return rect;
}

std::vector<CollectionViewLayoutAttributes::Ptr>
KRVx_VNTCollectionViewFlowLayout::layoutAttributesForElementsInRect(const Rect& rect) const {
  std::vector<CollectionViewLayoutAttributes::Ptr> elements;
  for (const auto& attributes : CollectionViewFlowLayout::layoutAttributesForElementsInRect(
           boundsForAppearanceAnimationWithInitialBounds(rect))) {
    // Copies are made so that the updates below never change the objects the base class returned.
    if (attributes) elements.push_back(attributes->copy());
  }
  for (const auto& attributes : elements) {
    if (auto* kit = Kit(attributes)) updateAttribute(*kit);
  }
  // Info bars go in before the animation step, which skips them and lowers its count; decorations
  // come after it, so they get no delay or offset.
  addInfoBarAttributesIfNecessary(elements);
  beginCellAppearanceAnimationIfNecessary(elements);
  addDecorationViewIfNecessary(elements);
  return elements;
}

CollectionViewLayoutAttributes::Ptr KRVx_VNTCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const {
  auto attributes = flowItemAttributes(indexPath);
  if (!attributes) return nullptr;
  attributes = attributes->copy();
  if (auto* kit = Kit(attributes)) updateAttribute(*kit);
  return attributes;
}

CollectionViewLayoutAttributes::Ptr
KRVx_VNTCollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const IndexPath& indexPath) const {
  if (kind == platform::kCollectionElementKindSectionHeader ||
      kind == platform::kCollectionElementKindSectionFooter) {
    // When the base class has no attributes for this header or footer, fresh ones are made so the
    // kit fields can still be filled.
    auto attributes = flowSupplementaryAttributes(kind, indexPath);
    attributes = attributes ? attributes->copy() : makeSupplementaryAttributes(kind, indexPath);
    if (auto* kit = Kit(attributes)) updateAttribute(*kit);
    return attributes;
  }
  // Any other kind is treated as an info bar and is placed from the collection view's bounds, not
  // from the flow.
  auto attributes = CollectionViewLayoutAttributes::forSupplementaryView(kind, indexPath);
  attributes->setZIndex(kInfoBarZIndex);
  auto view = kitCollectionView();
  const Rect b = view ? view->bounds() : Rect();
  const double t = view ? view->contentInset().top : 0;
  double centerY = 0;
  // With inset t = 64, the header sits at content y H / 2 (H being kInfoBarHeight) whenever minY
  // is -64 or more; pulled to minY = -100 it goes to H / 2 - 36.
  if (kind == KRVx_kVNTCollectionInfoBarKindHeader) {
    attributes->setSize({b.size.width, kInfoBarHeight});
    // At rest at the top of the content; pulled down, it follows the visible area's top edge.
    centerY = kInfoBarHeight / 2 + b.minY() + t - std::max(0.0, t + b.minY());
  } else if (kind == KRVx_kVNTCollectionInfoBarKindFooter) {
    attributes->setSize({b.size.width, kInfoBarHeight});
    // The footer is pinned to the bottom edge of the visible bounds.
    centerY = b.minY() + b.size.height - kInfoBarHeight / 2;
  }
  attributes->setCenter({b.minX() + b.size.width / 2, centerY});
  return attributes;
}

CollectionViewLayoutAttributes::Ptr
KRVx_VNTCollectionViewFlowLayout::layoutAttributesForDecorationViewOfKind(
    const std::string& kind, const IndexPath& indexPath) const {
  // The decoration frame is the union of the section's item frames after the kit adjustments, so
  // an inlaid item counts with its reduced frame; an empty section gets a zero rect.
  auto attributes = makeDecorationAttributes(kind, indexPath);
  std::optional<Rect> frame;
  for (int64_t i = 0; i < numberOfItemsInSection(indexPath.section); ++i) {
    auto item = layoutAttributesForItemAtIndexPath(IndexPath::forItem(i, indexPath.section));
    if (!item) continue;
    frame = frame ? platform::RectUnion(*frame, item->frame()) : item->frame();
  }
  attributes->setFrame(frame.value_or(Rect()));
  // The background view reads the style controller in applyLayoutAttributes to pick its image, so
  // it is set here.
  if (auto* kit = Kit(attributes)) kit->setStyleController(style());
  attributes->setZIndex(kGridBackgroundZIndex);
  return attributes;
}

// The order matters: editing is set first because the ordinal position and state mask read it, and
// the ordinal position is set before the inlay step, which reads it and overrides it.
void KRVx_VNTCollectionViewFlowLayout::updateAttribute(KRVx_VNTCollectionViewLayoutAttributes& a) const {
  auto view = kitCollectionView();
  auto s = style();
  const uint64_t kind = a.elementKind();
  // Only items carry the editing flag; headers and footers keep what they had.
  if (kind == KRVx_VNTElementKindItem) a.setEditing(view && view->isEditing());
  a.setStyleController(s);
  // Layout type 0 uses list positions and 1 uses grid positions; any other type leaves the
  // position as it was.
  if (s && s->cellLayoutType() == 0) {
    a.setSectionOrdinalPosition(ordinalPositionForListElementWithAttribute(a));
  } else if (s && s->cellLayoutType() == 1) {
    a.setSectionOrdinalPosition(ordinalPositionForGridElementWithAttribute(a));
  }
  a.setScrollDirection(static_cast<int64_t>(scrollDirection()));
  // For example an editing item that the model lets be selected and moved gets mask 3.
  a.setCellStateMask(cellStateMaskForElementWithAttribute(a));
  const int64_t section = a.indexPath().section;
  switch (kind) {
    case KRVx_VNTElementKindFooter:
      a.setAccessoryType(s ? s->footerAccessoryTypeAtSection(section) : 0);
      a.setAccessoryInsets(s ? s->footerAccessoryInsetsAtSection(section) : platform::EdgeInsets());
      break;
    case KRVx_VNTElementKindHeader:
      a.setAccessoryType(s ? s->headerAccessoryTypeAtSection(section) : 0);
      a.setAccessoryInsets(s ? s->headerAccessoryInsetsAtSection(section) : platform::EdgeInsets());
      break;
    case KRVx_VNTElementKindItem:
      a.setAccessoryType(s ? s->accessoryTypeAtIndexPath(a.indexPath()) : 0);
      a.setAccessoryInsets(s ? s->accessoryInsetsAtIndexPath(a.indexPath()) : platform::EdgeInsets());
      break;
    default:
      a.setAccessoryType(0);
      break;
  }
  if (kind == KRVx_VNTElementKindHeader || kind == KRVx_VNTElementKindFooter) {
    updateSupplementaryViewAttribute(a);
  }
  inlayAttributeIfNecessary(a);
  hideAttributeIfNecessary(a);
}

// For example, in a section with a header of style other than 1, no footer and three items, item 0
// is not top, item 2 is bottom (4) and item 1 is middle; the header is top (1), and bottom too
// only when the section has no footer and no items.
uint64_t KRVx_VNTCollectionViewFlowLayout::ordinalPositionForListElementWithAttribute(
    const KRVx_VNTCollectionViewLayoutAttributes& a) const {
  auto view = kitCollectionView();
  auto model = view ? view->model() : nullptr;
  auto s = style();
  const int64_t section = a.indexPath().section;
  const int64_t n = numberOfItemsInSection(section);
  const bool hasHeader = model && model->hasHeaderInSection(section);
  const bool hasFooter = model && model->hasFooterInSection(section);
  const bool hasItem = model ? model->hasItemInSection(section) : n > 0;
  const uint64_t hs = s ? s->sectionHeaderStyleAtSection(section) : 0;
  const uint64_t fs = s ? s->sectionFooterStyleAtSection(section) : 0;
  const uint64_t kind = a.elementKind();
  bool top = false, bottom = false;
  if (kind == KRVx_VNTElementKindItem) {
    top = a.indexPath().item == 0 && (!hasHeader || hs == 1);
    bottom = a.indexPath().item == n - 1 && (!hasFooter || fs == 1);
  } else if (kind == KRVx_VNTElementKindHeader || kind == KRVx_VNTElementKindFooter) {
    const bool isHeader = kind == KRVx_VNTElementKindHeader;
    const bool isFooter = !isHeader;
    top = isHeader || (isFooter && !hasHeader && !hasItem);
    bottom = isFooter || (isHeader && !hasFooter && !hasItem);
  }
  // An item inlaid while editing, or one named by the style as inlaid, is placed alone regardless
  // of its neighbours.
  if (kind == KRVx_VNTElementKindItem && a.isEditing() && s && s->inlaysItemWhenEditing()) {
    return KRVx_VNTSectionOrdinalPositionAlone;
  }
  if (s && s->isItemInlaidAtIndexPath(a.indexPath())) return KRVx_VNTSectionOrdinalPositionAlone;
  if (!top && !bottom) return KRVx_VNTSectionOrdinalPositionMiddle;
  // Top adds 1 and bottom adds 4, so a lone element at both ends gives 5.
  return (top ? 1 : 0) + (bottom ? 4 : 0);
}

// For example with 3 columns and 9 items, item 0 gives 1 | 0x400, item 4 gives 2 | 0x800 and item
// 8 gives 4 | 0x1000; with a single row, row 0 is both first and last and gets 1 | 4.
uint64_t KRVx_VNTCollectionViewFlowLayout::ordinalPositionForGridElementWithAttribute(
    const KRVx_VNTCollectionViewLayoutAttributes& a) const {
  auto s = style();
  const int64_t n = numberOfItemsInSection(a.indexPath().section);
  const int64_t c = s ? s->gridColumnCount() : 1;  // never below 1
  const int64_t rows = n / c;
  const int64_t row = a.indexPath().item / c;
  const int64_t col = a.indexPath().item % c;
  uint64_t position = 0;
  if (row >= 1 && row < rows - 1) {
    position |= 2;
  } else {
    if (row == rows - 1) position |= 4;
    if (row == 0) position |= 1;
  }
  if (col > 0 && col < c - 1) {
    position |= 0x800;
  } else {
    if (col == 0) position |= 0x400;
    if (col == c - 1) position |= 0x1000;
  }
  return position;
}

uint64_t KRVx_VNTCollectionViewFlowLayout::cellStateMaskForElementWithAttribute(
    const KRVx_VNTCollectionViewLayoutAttributes& a) const {
  // Outside editing, or without a model, the mask is 0; otherwise 1 marks selectable and 2
  // movable.
  if (!a.isEditing()) return 0;
  auto view = kitCollectionView();
  auto model = view ? view->model() : nullptr;
  if (!model) return 0;
  return (model->canSelectItemDuringEditingAtIndexPath(a.indexPath()) ? 1 : 0) +
         (model->canMoveItemAtIndexPath(a.indexPath()) ? 2 : 0);
}

std::pair<double, double> KRVx_VNTCollectionViewFlowLayout::inlayGapsForItemAtIndexPath(
    const KRVx_VNTCollectionViewStyleController& style,
    const KRVx_VNTCollectionViewModelQueries* model, const IndexPath& path, int64_t count) {
  const int64_t section = path.section;
  double above = 0, below = 0;
  // A gap is kept above only when something sits above: a header or an earlier item. It is 4 when
  // that neighbour is itself inlaid, otherwise 8; for example item 2 of 5 with item 1 inlaid and
  // item 3 not gets 4 above and 8 below.
  if ((model && model->hasHeaderInSection(section)) || path.item > 0) {
    above = style.isItemInlaidAtIndexPath(IndexPath::forItem(path.item - 1, section)) ? 4 : 8;
  }
  if ((model && model->hasFooterInSection(section)) || path.item < count - 1) {
    below = style.isItemInlaidAtIndexPath(IndexPath::forItem(path.item + 1, section)) ? 4 : 8;
  }
  return {above, below};
}

void KRVx_VNTCollectionViewFlowLayout::inlayAttributeIfNecessary(
    KRVx_VNTCollectionViewLayoutAttributes& a) const {
  auto s = style();
  if (!s) return;
  auto view = kitCollectionView();
  auto model = view ? view->model() : nullptr;
  const int64_t section = a.indexPath().section;
  const uint64_t kind = a.elementKind();
  // Every inlaid path in the same section is applied in turn, so an item between two inlaid items
  // is adjusted by both.
  for (const IndexPath& p : s->indexPathsForInlaidItems()) {
    if (p.section != section) continue;
    const int64_t n = numberOfItemsInSection(section);
    const uint64_t position = a.sectionOrdinalPosition();
    if (kind == KRVx_VNTElementKindItem && a.indexPath() == p) {
      const auto [g1, g2] = inlayGapsForItemAtIndexPath(*s, model.get(), p, n);
      const Rect f = a.frame();
      // For example a 60-point item with gaps of 8 and 8 moves down 8 and becomes 44 high; gaps
      // larger than the height leave the frame as it is.
      if (f.size.height - g1 - g2 >= 0) {
        a.setFrame(Rect(f.minX(), f.minY() + g1, f.size.width, f.size.height - g1 - g2));
      }
      a.setSectionOrdinalPosition(KRVx_VNTSectionOrdinalPositionAlone);
    } else if (kind == KRVx_VNTElementKindItem && a.indexPath().item == p.item - 1) {
      // The item just above an inlaid one ends its run: a top item becomes 5 and a middle item
      // becomes 4.
      if (position & 1) {
        a.setSectionOrdinalPosition(5);
      } else if (position & 2) {
        a.setSectionOrdinalPosition(4);
      }
    } else if (kind == KRVx_VNTElementKindItem && a.indexPath().item == p.item + 1) {
      // The item just below an inlaid one starts a run: a middle item becomes 1 and a bottom item
      // becomes 5.
      if (position & 2) {
        a.setSectionOrdinalPosition(1);
      } else if (position & 4) {
        a.setSectionOrdinalPosition(5);
      }
    } else if ((kind == KRVx_VNTElementKindHeader && p.item == 0) ||
               (kind == KRVx_VNTElementKindFooter && p.item == n - 1)) {
      a.setSectionOrdinalPosition(5);
    }
  }
}

void KRVx_VNTCollectionViewFlowLayout::updateSupplementaryViewAttribute(
    KRVx_VNTCollectionViewLayoutAttributes& a) const {
  // Only vertical scrolling is adjusted; for example a 320-wide header with left and right insets
  // of 16 moves right by 16, becomes 288 wide and moves down by the top inset.
  if (scrollDirection() != platform::CollectionViewScrollDirection::kVertical) return;
  auto s = style();
  const platform::EdgeInsets i = s ? s->insetsAtSectionIndex(a.indexPath().section)
                                   : platform::EdgeInsets();
  const Rect f = a.frame();
  const double width = f.size.width - i.left - i.right;
  // Insets wider than the frame leave it unchanged.
  if (width < 0) return;
  double y = f.minY();
  if (a.elementKind() == KRVx_VNTElementKindHeader) y += i.top;
  if (a.elementKind() == KRVx_VNTElementKindFooter) y -= i.bottom;
  a.setFrame(Rect(f.minX() + (i.left + i.right) / 2, y, width, f.size.height));
}

void KRVx_VNTCollectionViewFlowLayout::hideAttributeIfNecessary(
    KRVx_VNTCollectionViewLayoutAttributes& a) const {
  auto view = kitCollectionView();
  auto e = view ? view->editingController() : nullptr;
  if (!e) return;
  // The whole panning section is hidden; elsewhere only the panned or reordered item itself is
  // hidden.
  if (a.indexPath().section == e->panningSection()) {
    a.setHidden(true);
  } else if (a.elementKind() == KRVx_VNTElementKindItem &&
             (a.indexPath() == e->panningCellIndexPath() ||
              a.indexPath() == e->reorderableCellIndexPath())) {
    a.setHidden(true);
  }
}

void KRVx_VNTCollectionViewFlowLayout::addInfoBarAttributesIfNecessary(
    std::vector<CollectionViewLayoutAttributes::Ptr>& elements) const {
  auto view = kitCollectionView();
  // Info bars appear only while editing and only when the rect has at least one element; the
  // header bar always comes then, the footer bar only with a selection.
  if (!view || !view->isEditing() || elements.empty()) return;
  elements.push_back(layoutAttributesForSupplementaryViewOfKind(KRVx_kVNTCollectionInfoBarKindHeader,
                                                                IndexPath::forItem(0, 0)));
  if (!view->indexPathsForSelectedItems().empty()) {
    elements.push_back(layoutAttributesForSupplementaryViewOfKind(
        KRVx_kVNTCollectionInfoBarKindFooter, IndexPath::forItem(0, 0)));
  }
}

void KRVx_VNTCollectionViewFlowLayout::addDecorationViewIfNecessary(
    std::vector<CollectionViewLayoutAttributes::Ptr>& elements) const {
  auto s = style();
  // Only grid layouts (type 1) get backgrounds, one per distinct section among the elements,
  // including section 0 when an info bar is present.
  if (!s || s->cellLayoutType() != 1) return;
  std::vector<int64_t> sections;
  for (const auto& a : elements) {
    if (std::find(sections.begin(), sections.end(), a->indexPath().section) == sections.end()) {
      sections.push_back(a->indexPath().section);
    }
  }
  for (int64_t section : sections) {
    elements.push_back(layoutAttributesForDecorationViewOfKind(KRVx_kVNTCollectionDecorationViewKind,
                                                               IndexPath::forItem(0, section)));
  }
}

void KRVx_VNTCollectionViewFlowLayout::beginCellAppearanceAnimationIfNecessary(
    std::vector<CollectionViewLayoutAttributes::Ptr>& elements) const {
  auto s = style();
  size_t count = elements.size();
  if (!s || !s->shouldAnimateCellsOnAppearance() || count < 1) return;
  const double duration = s->animateCellsOnAppearanceDuration();
  // The sorted copy shares its elements with the returned list, so the delays and frame shifts set
  // below appear in the result.
  auto sorted = elements;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a->indexPath() < b->indexPath();
  });
  std::vector<CollectionViewLayoutAttributes::Ptr> list;
  for (const auto& a : sorted) {
    // The first element is always kept, even when it is an info bar, and is counted.
    if (list.empty()) {
      list.push_back(a);
      continue;
    }
    const std::string& kind = a->representedElementKind();
    if (IsInfoBarKind(kind)) {
      // Later info bars are left out of the list and the count, so they neither get a delay nor
      // spread the others out.
      --count;
      continue;
    }
    const bool isHeader = a->representedElementCategory() == CollectionElementCategory::kSupplementaryView &&
                          kind == platform::kCollectionElementKindSectionHeader;
    if (isHeader && list.back()->representedElementCategory() == CollectionElementCategory::kCell) {
      // A header that comes right after a cell is moved in front of that cell, so the header gets
      // the earlier delay.
      list.insert(list.end() - 1, a);
    } else {
      list.push_back(a);
    }
  }
  for (size_t i = 0; i < list.size(); ++i) {
    auto* kit = Kit(list[i]);
    if (!kit) continue;
    // For example four listed elements with a duration of 0.4 get delays of 0, 0.1, 0.2 and 0.3.
    kit->setAnimateCellsOnAppearanceDelay(count == 0 ? 0 : static_cast<double>(i) / count * duration);
    if (s->willAnimateCellsOnAppearance()) {
      const Rect f = kit->frame();
      // Elements start lowered by the padding, from which the animation started below can bring
      // them up.
      kit->setFrame(Rect(f.minX(), f.minY() + s->animateCellsOnAppearancePadding(), f.size.width,
                         f.size.height));
    }
  }
  if (s->willAnimateCellsOnAppearance()) {
    std::weak_ptr<KRVx_VNTCollectionViewStyleController> weak = s;
    // The animation starts on a later turn of the main queue, after this layout pass; the weak
    // reference skips it if the controller is gone by then.
    platform::DispatchQueue::main()->async([weak] {
      if (auto controller = weak.lock()) controller->beginCellAppearanceAnimation();
    });
  }
}

bool KRVx_VNTCollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(
    const Rect& newBounds) const {
  auto view = kitCollectionView();
  // A size change, or any bounds change while editing, invalidates the whole layout; for example
  // editing re-lays out on every scroll so the info bars follow the bounds.
  if (view && (newBounds.size != view->bounds().size || view->isEditing())) {
    // The cast is needed because this query is const, while invalidation changes the layout.
    const_cast<KRVx_VNTCollectionViewFlowLayout*>(this)->invalidateLayout();
    return true;
  }
  return CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(newBounds);
}

platform::Point KRVx_VNTCollectionViewFlowLayout::targetContentOffsetForProposedContentOffset(
    const platform::Point& /*proposed*/) const {
  auto view = collectionView();
  // The proposed offset is ignored, so the base class adjusts the current offset and the content
  // does not jump.
  return CollectionViewFlowLayout::targetContentOffsetForProposedContentOffset(
      view ? view->contentOffset() : platform::Point());
}

void KRVx_VNTCollectionViewFlowLayout::prepareForCollectionViewUpdates(
    const std::vector<platform::CollectionViewUpdateItem>& items) {
  CollectionViewFlowLayout::prepareForCollectionViewUpdates(items);
  // A fresh record per batch; moves and other actions are not recorded.
  updates_.emplace();
  for (const auto& item : items) {
    const bool deleting = item.action == platform::CollectionUpdateAction::kDelete;
    if (!deleting && item.action != platform::CollectionUpdateAction::kInsert &&
        item.action != platform::CollectionUpdateAction::kReload) {
      continue;
    }
    // Deletions are keyed by their path before the update, insertions and reloads by their path
    // after it.
    const IndexPath path = deleting ? item.indexPathBeforeUpdate : item.indexPathAfterUpdate;
    auto& sections = deleting ? updates_->deletedSections
                     : item.action == platform::CollectionUpdateAction::kInsert
                         ? updates_->insertedSections
                         : updates_->reloadedSections;
    auto& paths = deleting ? updates_->deleted
                  : item.action == platform::CollectionUpdateAction::kInsert ? updates_->inserted
                                                                              : updates_->reloaded;
    // A path that names a whole section goes into the section set, so every element of that
    // section reads as affected.
    if (path.namesSection()) {
      sections.insert(path.section);
    } else {
      paths.insert(path);
    }
  }
}

void KRVx_VNTCollectionViewFlowLayout::finalizeCollectionViewUpdates() {
  CollectionViewFlowLayout::finalizeCollectionViewUpdates();
  // Cleared so that attribute queries after the batch see no pending updates and come back
  // unchanged.
  updates_.reset();
}

CollectionViewLayoutAttributes::Ptr KRVx_VNTCollectionViewFlowLayout::slideOrFade(
    CollectionViewLayoutAttributes::Ptr attributes, bool slides, bool reloaded) const {
  if (!attributes) return nullptr;
  attributes = attributes->copy();
  if (slides) {
    // From (or to) half its height above its place.
    attributes->setTransform(
        platform::AffineTransform::translation(0, -attributes->size().height / 2));
  } else {
    // Without a slide, the element fades from or to zero only for reloaded elements with reload
    // style 1; otherwise alpha stays 1.
    attributes->setAlpha(reloadStyle_ == 1 && reloaded ? 0 : 1);
  }
  return attributes;
}

CollectionViewLayoutAttributes::Ptr KRVx_VNTCollectionViewFlowLayout::supplementaryMotion(
    CollectionViewLayoutAttributes::Ptr attributes, bool slides) const {
  if (!attributes) return nullptr;
  const std::string& kind = attributes->representedElementKind();
  // Info bars and other kinds pass through as plain copies, with no slide or fade.
  if (kind != platform::kCollectionElementKindSectionHeader &&
      kind != platform::kCollectionElementKindSectionFooter) {
    return attributes->copy();
  }
  return slideOrFade(attributes, slides,
                     updates_ && updates_->reloadedSections.contains(attributes->indexPath().section));
}

CollectionViewLayoutAttributes::Ptr
KRVx_VNTCollectionViewFlowLayout::initialLayoutAttributesForAppearingItemAtIndexPath(
    const IndexPath& indexPath) const {
  // An item slides in when it or its whole section was inserted, and it counts as reloaded when it
  // or its section was reloaded.
  const bool slides = updates_ && (updates_->insertedSections.contains(indexPath.section) ||
                                   updates_->inserted.contains(indexPath));
  const bool reloaded = updates_ && (updates_->reloadedSections.contains(indexPath.section) ||
                                     updates_->reloaded.contains(indexPath));
  return slideOrFade(CollectionViewFlowLayout::initialLayoutAttributesForAppearingItemAtIndexPath(indexPath),
                     slides, reloaded);
}

CollectionViewLayoutAttributes::Ptr
KRVx_VNTCollectionViewFlowLayout::initialLayoutAttributesForAppearingSupplementaryElementOfKind(
    const std::string& kind, const IndexPath& indexPath) const {
  // Headers and footers slide only when their whole section was inserted; a reload of the section
  // is checked in supplementaryMotion.
  return supplementaryMotion(
      CollectionViewFlowLayout::initialLayoutAttributesForAppearingSupplementaryElementOfKind(
          kind, indexPath),
      updates_ && updates_->insertedSections.contains(indexPath.section));
}

CollectionViewLayoutAttributes::Ptr
KRVx_VNTCollectionViewFlowLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(
    const IndexPath& indexPath) const {
  // An item slides out when it or its whole section was deleted.
  const bool slides = updates_ && (updates_->deletedSections.contains(indexPath.section) ||
                                   updates_->deleted.contains(indexPath));
  const bool reloaded = updates_ && (updates_->reloadedSections.contains(indexPath.section) ||
                                     updates_->reloaded.contains(indexPath));
  return slideOrFade(CollectionViewFlowLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(indexPath),
                     slides, reloaded);
}

CollectionViewLayoutAttributes::Ptr
KRVx_VNTCollectionViewFlowLayout::finalLayoutAttributesForDisappearingSupplementaryElementOfKind(
    const std::string& kind, const IndexPath& indexPath) const {
  // Headers and footers slide out only when their whole section was deleted.
  return supplementaryMotion(
      CollectionViewFlowLayout::finalLayoutAttributesForDisappearingSupplementaryElementOfKind(
          kind, indexPath),
      updates_ && updates_->deletedSections.contains(indexPath.section));
}
