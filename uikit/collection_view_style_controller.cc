/*
 * Holds and answers the visual style of one kit collection view and draws the pieces that style
 * needs. Property setters record values and either drop the cached background images or only mark
 * a layout pending, which `isEqual` exposes to layout attributes. Per-section queries ask the weak
 * delegate first and fall back to the stored properties. The divider, inset and width helpers
 * build on those queries. `cellBackgroundImage` turns them into stretchable 44-point images,
 * cached per inner colour and per shape key, while `dividerLine` builds a layer. Inlay changes and
 * style changes reach the screen through `updateLayoutAnimated`, whose completions hold the
 * controller only weakly.
 */
#include "uikit/collection_view_style_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/resources.h"
#include "uikit/utilities.h"

namespace {

using platform::Color;
using platform::EdgeInsets;
using platform::IndexPath;
using platform::Rect;

// Scale of the main screen in pixels per point; every one-pixel value in this file is 1 divided by
// it, e.g. 0.5 at scale 2.
double ScreenScale() { return platform::Screen::mainScreen()->scale(); }

}  // namespace

std::shared_ptr<KRVx_VNTCollectionViewStyleController>
KRVx_VNTCollectionViewStyleController::initWithCollectionView(
    const std::shared_ptr<KRVx_VNTCollectionView>& view) {
  // The collection view is stored as a weak reference, so the controller never keeps it alive and
  // every later use locks it and tolerates null.
  auto controller = std::make_shared<KRVx_VNTCollectionViewStyleController>();
  controller->collectionView_ = view;
  if (view) view->setBackgroundColor(Color{1, 1, 1, 1});
  controller->highlightedInnerGradientColors_ =
      KRVx_ZOVResources::sharedInstance()->gradientColorsForHighlight();
  // One physical pixel, not one point: at scale 3 the border is about 0.333 points wide.
  controller->borderWidth_ = 1 / ScreenScale();
  controller->cellDividerColor_ = KRVx_VNTColorGroup::greyColors()->lighterColor();
  // Starts with empty background tables so the first `cellBackgroundImage` call for each colour
  // draws fresh.
  controller->clearCaches();
  return controller;
}

// Shared body of the drawing setters: an equal value changes nothing and returns false. Otherwise
// every cached background is dropped and a layout is marked pending before the field is written,
// so the next image drawn uses the new value.
template <typename T>
bool KRVx_VNTCollectionViewStyleController::setDrawing(T& field, const T& value) {
  if (field == value) return false;
  clearBackgroundCaches();
  invalidateLayoutForStyleChange();
  field = value;
  return true;
}

void KRVx_VNTCollectionViewStyleController::setCellStyle(uint64_t style) {
  setDrawing(cellStyle_, style);
}
void KRVx_VNTCollectionViewStyleController::setSectionHeaderStyle(uint64_t style) {
  setDrawing(sectionHeaderStyle_, style);
}
void KRVx_VNTCollectionViewStyleController::setSectionItemStyle(uint64_t style) {
  setDrawing(sectionItemStyle_, style);
}
void KRVx_VNTCollectionViewStyleController::setSectionFooterStyle(uint64_t style) {
  setDrawing(sectionFooterStyle_, style);
}
void KRVx_VNTCollectionViewStyleController::setInnerBackgroundColor(const Color& color) {
  setDrawing(innerBackgroundColor_, color);
}
void KRVx_VNTCollectionViewStyleController::setBorderColor(const Color& color) {
  setDrawing(borderColor_, color);
}
void KRVx_VNTCollectionViewStyleController::setBorderRadius(double radius) {
  setDrawing(borderRadius_, radius);
}
void KRVx_VNTCollectionViewStyleController::setBorderWidth(double width) {
  setDrawing(borderWidth_, width);
}
void KRVx_VNTCollectionViewStyleController::setShadowColor(const Color& color) {
  setDrawing(shadowColor_, color);
}
void KRVx_VNTCollectionViewStyleController::setShadowWidth(double width) {
  setDrawing(shadowWidth_, width);
}
void KRVx_VNTCollectionViewStyleController::setShadowOffset(const platform::Size& offset) {
  setDrawing(shadowOffset_, offset);
}

// Divider values are not baked into the cached background images (dividers are separate layers),
// so only the pending-layout flag is set and the caches stay.
void KRVx_VNTCollectionViewStyleController::setCellDividerColor(const Color& color) {
  if (cellDividerColor_ == color) return;
  invalidateLayoutForStyleChange();
  cellDividerColor_ = color;
}
void KRVx_VNTCollectionViewStyleController::setCellDividerHeight(double height) {
  if (cellDividerHeight_ == height) return;
  invalidateLayoutForStyleChange();
  cellDividerHeight_ = height;
}
void KRVx_VNTCollectionViewStyleController::setCellDividerStyle(uint64_t style) {
  if (cellDividerStyle_ == style) return;
  invalidateLayoutForStyleChange();
  cellDividerStyle_ = style;
}

// Unlike the one-argument overload, this skips the equality check and the cache clearing, and it
// updates the layout at once; backgrounds cached under the old style stay in the tables.
void KRVx_VNTCollectionViewStyleController::setCellStyle(uint64_t style, bool animated) {
  cellStyle_ = style;
  updateAnimated(animated);
}

void KRVx_VNTCollectionViewStyleController::setShouldAnimateCellsOnAppearance(bool animate) {
  shouldAnimateCellsOnAppearance_ = animate;
  willAnimateCellsOnAppearance_ = animate;
}

// Does nothing unless appearance animation was requested. The "will animate" flag drops at once so
// cells laid out from here on see their final state. The animation block then relayouts animated,
// and the completion switches both flags off. Both blocks hold the controller weakly, so a
// destroyed controller just skips them.
void KRVx_VNTCollectionViewStyleController::beginCellAppearanceAnimation() {
  if (!shouldAnimateCellsOnAppearance_) return;
  willAnimateCellsOnAppearance_ = false;
  std::weak_ptr<KRVx_VNTCollectionViewStyleController> weak = weak_from_this();
  platform::View::animateWithOptions(
      animateCellsOnAppearanceDuration(), kAppearanceDelay, 0,
      [weak] {
        if (auto self = weak.lock()) self->updateAnimated(true);
      },
      [weak](bool) {
        if (auto self = weak.lock()) self->setShouldAnimateCellsOnAppearance(false);
      });
}

void KRVx_VNTCollectionViewStyleController::setUsesDarkTheme(bool dark) {
  // Returning early on an unchanged theme keeps a custom inner background colour from being
  // overwritten by repeated calls.
  if (usesDarkTheme_ == dark) return;
  usesDarkTheme_ = dark;
  // Stored directly: the theme leaves the caches and the layout alone.
  innerBackgroundColor_ = dark ? Color{0, 0, 0, 1} : Color{1, 1, 1, 1};
  highlightedInnerGradientColors_ =
      dark ? KRVx_ZOVResources::sharedInstance()->gradientColorsForDarkHighlight()
           : KRVx_ZOVResources::sharedInstance()->gradientColorsForHighlight();
}

void KRVx_VNTCollectionViewStyleController::setCollectionViewBackgroundColorGroup(
    std::shared_ptr<const KRVx_VNTColorGroup> group) {
  // Compares group pointers, not colours: a new group object with equal colours still reassigns
  // and repaints the view's background.
  if (backgroundColorGroup_ == group) return;
  backgroundColorGroup_ = std::move(group);
  if (auto view = collectionView()) view->setBackgroundColor(collectionViewBackgroundColor());
}

// The group's regular colour wins. Without a group, the shared resources' background colour is
// read once and kept in the mutable cache, so later changes to the resources are not seen here.
Color KRVx_VNTCollectionViewStyleController::collectionViewBackgroundColor() const {
  if (backgroundColorGroup_) return backgroundColorGroup_->regularColor();
  if (!resourcesBackgroundColor_) {
    resourcesBackgroundColor_ = KRVx_ZOVResources::sharedInstance()->backgroundColor();
  }
  return *resourcesBackgroundColor_;
}

// Per-section and per-item answers.

bool KRVx_VNTCollectionViewStyleController::isCardStyleAtSectionIndex(int64_t section) const {
  // A delegate that is gone or gives no answer falls back to the controller's own cell style;
  // every per-section query below follows this same pattern.
  auto d = delegate();
  const uint64_t style =
      (d ? d->cellStyleForSection(section) : std::nullopt).value_or(cellStyle_);
  // Style 2 is always a card; style 3 counts as a card only while a live collection view is
  // editing, so toggling editing changes the answer.
  if (style == 2) return true;
  auto view = collectionView();
  return style == 3 && view && view->isEditing();
}

bool KRVx_VNTCollectionViewStyleController::isGroupedStyleAtSectionIndex(int64_t section) const {
  auto d = delegate();
  // Only style 1 counts as grouped, so a section is never both card and grouped.
  return (d ? d->cellStyleForSection(section) : std::nullopt).value_or(cellStyle_) == 1;
}

uint64_t KRVx_VNTCollectionViewStyleController::sectionHeaderStyleAtSection(int64_t section) const {
  auto d = delegate();
  return (d ? d->headerStyleForSection(section) : std::nullopt).value_or(sectionHeaderStyle_);
}

uint64_t KRVx_VNTCollectionViewStyleController::sectionFooterStyleAtSection(int64_t section) const {
  auto d = delegate();
  return (d ? d->footerStyleForSection(section) : std::nullopt).value_or(sectionFooterStyle_);
}

uint64_t KRVx_VNTCollectionViewStyleController::sectionItemStyleAtIndexPath(
    const IndexPath& path) const {
  auto d = delegate();
  return (d ? d->itemStyleAtIndexPath(path) : std::nullopt).value_or(sectionItemStyle_);
}

uint64_t KRVx_VNTCollectionViewStyleController::accessoryTypeAtIndexPath(
    const IndexPath& path) const {
  auto d = delegate();
  return (d ? d->accessoryTypeAtIndexPath(path) : std::nullopt).value_or(accessoryType_);
}

uint64_t KRVx_VNTCollectionViewStyleController::headerAccessoryTypeAtSection(
    int64_t section) const {
  auto d = delegate();
  return (d ? d->accessoryTypeForHeaderAtSection(section) : std::nullopt)
      .value_or(headerAccessoryType_);
}

uint64_t KRVx_VNTCollectionViewStyleController::footerAccessoryTypeAtSection(
    int64_t section) const {
  auto d = delegate();
  return (d ? d->accessoryTypeForFooterAtSection(section) : std::nullopt)
      .value_or(footerAccessoryType_);
}

EdgeInsets KRVx_VNTCollectionViewStyleController::accessoryInsetsAtIndexPath(
    const IndexPath& path) const {
  auto d = delegate();
  return (d ? d->accessoryInsetsAtIndexPath(path) : std::nullopt).value_or(accessoryInsets_);
}

EdgeInsets KRVx_VNTCollectionViewStyleController::headerAccessoryInsetsAtSection(
    int64_t section) const {
  auto d = delegate();
  return (d ? d->accessoryInsetsForHeaderAtSection(section) : std::nullopt)
      .value_or(accessoryInsets_);
}

EdgeInsets KRVx_VNTCollectionViewStyleController::footerAccessoryInsetsAtSection(
    int64_t section) const {
  auto d = delegate();
  return (d ? d->accessoryInsetsForFooterAtSection(section) : std::nullopt)
      .value_or(accessoryInsets_);
}

uint64_t KRVx_VNTCollectionViewStyleController::cellDividerStyleAtSectionIndex(
    int64_t section) const {
  auto d = delegate();
  return (d ? d->cellDividerStyleForSection(section) : std::nullopt).value_or(cellDividerStyle_);
}

uint64_t KRVx_VNTCollectionViewStyleController::cellDividerStyleInsetsWithDelegateOverrideForSection(
    int64_t section) const {
  auto d = delegate();
  return (d ? d->cellDividerStyleInsetsForSection(section) : std::nullopt)
      .value_or(cellDividerStyleInsets_);
}

// Exactly one delegate question is asked: the item's when neither flag is set, the header's or
// footer's when only that flag is set. With both flags set, the delegate is skipped and the
// property is returned.
Color KRVx_VNTCollectionViewStyleController::innerBackgroundColorAtIndexPath(
    const IndexPath& path, bool isSectionHeader, bool isSectionFooter) const {
  auto d = delegate();
  std::optional<Color> answer;
  if (d && !isSectionHeader && !isSectionFooter) answer = d->innerBackgroundColorAtIndexPath(path);
  if (d && isSectionHeader && !isSectionFooter) {
    answer = d->innerBackgroundColorForHeaderAtSection(path.section);
  }
  if (d && isSectionFooter && !isSectionHeader) {
    answer = d->innerBackgroundColorForFooterAtSection(path.section);
  }
  return answer.value_or(innerBackgroundColor_);
}

// Derived questions.

bool KRVx_VNTCollectionViewStyleController::shouldShowGridBackgroundAtSection(
    int64_t /*section*/) const {
  // Ignores the section and any delegate override; it reads only the controller's own layout type
  // and cell style. A grid (layout type 1) shows it for grouped cells, or for cards with zero grid
  // padding.
  return cellLayoutType_ == 1 && (cellStyle_ == 1 || (cellStyle_ == 2 && gridPadding_ == 0));
}

bool KRVx_VNTCollectionViewStyleController::drawShadowForCell(bool isCard, bool isGrouped,
                                                              bool isHighlighted) const {
  // Plain cells never get a shadow; card and grouped cells get one only with a positive shadow
  // width and while not highlighted.
  if (!isCard && !isGrouped) return false;
  return shadowWidth_ > 0 && !isHighlighted;
}

// Outsets are returned as top, left, bottom, right and are zero when no shadow is drawn. The sizes
// depend on screen scale: 4/3 above 2.1, 1.5 above 1.1, otherwise 1 vertical and 2 horizontal.
// Grouped cells get no horizontal outset. A first cell (1) has no bottom outset, a last cell (4)
// no top outset, and a middle cell (2) neither. Alone (5), none and grid positions get all four.
EdgeInsets KRVx_VNTCollectionViewStyleController::backgroundImageViewOutsetsForCell(
    int64_t section, uint64_t position) const {
  const bool isCard = isCardStyleAtSectionIndex(section);
  if (!drawShadowForCell(isCard, isGroupedStyleAtSectionIndex(section), false)) return {};
  const double scale = ScreenScale();
  double v, h;
  if (scale > 2.1) {
    // Goes through float, so the value is float-rounded 4/3 widened to double rather than the
    // exact double quotient.
    v = h = static_cast<double>(4.0f / 3.0f);
  } else if (scale > 1.1) {
    v = h = 1.5;
  } else {
    v = 1.0;
    h = 2.0;
  }
  if (!isCard) h = 0;
  switch (position) {
    case 4:
      return {0, h, v, h};
    case 2:
      return {0, h, 0, h};
    case 1:
      return {v, h, 0, h};
    default:
      return {v, h, v, h};
  }
}

EdgeInsets KRVx_VNTCollectionViewStyleController::insetsAtSectionIndex(int64_t section) const {
  const bool isCard = isCardStyleAtSectionIndex(section);
  // Plain sections have no insets.
  if (!isCard && !isGroupedStyleAtSectionIndex(section)) return {};
  auto view = collectionView();
  // Without a collection view the section count reads 0.
  const int64_t sections = view ? view->numberOfSections() : 0;
  const double side = isCard ? 8 : 0;
  // First and last sections get 8 points at their outer edge and 4 between sections; cards add 8
  // points on each side, grouped sections none. With 3 sections, section 0 gets {8, 8, 4, 8} as a
  // card.
  return {section == 0 ? 8.0 : 4.0, side, section == sections - 1 ? 8.0 : 4.0, side};
}

double KRVx_VNTCollectionViewStyleController::cellWidthAtSectionIndex(int64_t section) const {
  auto view = collectionView();
  double width = 0;
  // Starts from the visible width: bounds minus the content inset's left and right, or 0 without a
  // view.
  if (view) width = view->bounds().size.width - view->contentInset().left - view->contentInset().right;
  const EdgeInsets insets = insetsAtSectionIndex(section);
  width -= insets.left + insets.right;
  if (cellLayoutType_ == 1) {
    const double columns = static_cast<double>(gridColumnCount_);
    // Grid cells share the row after the gaps between columns. A 375-point card section gives 375
    // − 16 = 359, and with 2 columns and padding 4 each cell is (359 − 4) / 2 = 177.5. The column
    // count setter keeps this divisor at 1 or more.
    width = (width - (columns - 1) * gridPadding_) / columns;
  }
  return width;
}

// Bit 1 asks for a left inset and bit 2 for a right one. A positive stored inset is used as given.
// Otherwise left defaults to 72 and right to 16, but when both sides end up inset the left default
// becomes 16. With stored insets 0: mask 1 gives left 72, right 0; mask 3 gives 16 and 16.
EdgeInsets KRVx_VNTCollectionViewStyleController::edgeInsetsForCellDividerStyleInsets(
    uint64_t mask) const {
  const double l = cellDividerInsets_.left, r = cellDividerInsets_.right;
  double left = (mask & 1) ? (l > 0 ? l : 72) : 0;
  double right = (mask & 2) ? (r > 0 ? r : 16) : 0;
  if (left > 0 && right > 0) {
    left = l > 0 ? l : 16;
    right = r > 0 ? r : 16;
  }
  return {0, left, 0, right};
}

EdgeInsets KRVx_VNTCollectionViewStyleController::cellDividerInsetsAtSectionIndex(
    int64_t section) const {
  return edgeInsetsForCellDividerStyleInsets(
      cellDividerStyleInsetsWithDelegateOverrideForSection(section));
}

// Item count from the view's data source, 0 when either is missing; the divider rules below treat
// 0 as an empty section.
int64_t KRVx_VNTCollectionViewStyleController::itemCount(int64_t section) const {
  auto view = collectionView();
  if (!view) return 0;
  auto source = view->dataSource();
  return source ? source->numberOfItemsInSection(*view, section) : 0;
}

bool KRVx_VNTCollectionViewStyleController::allowDividerAtIndexPath(const IndexPath& path,
                                                                    uint64_t position,
                                                                    uint64_t kind) const {
  const int64_t section = path.section;
  const uint64_t s = cellDividerStyleAtSectionIndex(section);
  const int64_t n = itemCount(section);
  // The second-to-last item needs at least two items; with n = 5 it is item 3.
  const bool isSecondLast = n >= 2 && path.item == n - 2;
  // A header counts as "last" only when its section is empty; other elements count when they are
  // the final item.
  const bool isLast = (kind != KRVx_VNTElementKindHeader && path.item == n - 1) ||
                      (kind == KRVx_VNTElementKindHeader && n == 0);
  // Position bit 4 marks the last element of its section.
  const bool isBottom = (position & 4) != 0;
  const bool cardOrGrouped =
      isCardStyleAtSectionIndex(section) || isGroupedStyleAtSectionIndex(section);
  // The checks run in order and the first match decides: footers never get a divider, and style 2
  // drops header dividers.
  if (kind == KRVx_VNTElementKindFooter) return false;
  if (s == 2 && kind == KRVx_VNTElementKindHeader) return false;
  // Style 4 drops the divider of the final element unless the position says it is the bottom.
  if (!isBottom && s == 4 && isLast) return false;
  if (sectionHeaderStyleAtSection(section) == 1 && kind == KRVx_VNTElementKindHeader) return false;
  // Style 6 draws a single divider, under the second-to-last item.
  if (s == 6) return isSecondLast && kind != KRVx_VNTElementKindHeader;
  if (s == 3) return isLast && !isBottom;
  // Style 1: in plain sections the last section gets none. Otherwise only headers or bottom
  // elements get one, and card or grouped sections drop it at the bottom, where their border
  // already closes the shape.
  if (s == 1) {
    if (!cardOrGrouped) {
      auto view = collectionView();
      const int64_t sections = view ? view->numberOfSections() : 0;
      if (section == sections - 1) return false;
    }
    return (kind == KRVx_VNTElementKindHeader || isBottom) && !(cardOrGrouped && isBottom);
  }
  if (s == 5) return !isBottom;
  // For the remaining styles, card and grouped sections never draw a bottom divider, and style 0
  // draws every other one. Anything left depends on the style not being 7.
  if (isBottom && cardOrGrouped) return false;
  if (s == 0 && !isBottom) return true;
  return isCellDividerVisibleAtSectionIndex(section);
}

// Inlays.

void KRVx_VNTCollectionViewStyleController::applyInlayToItemAtIndexPath(const IndexPath& path,
                                                                        bool animated) {
  // Ignored unless inlays are enabled. In single-inlay mode every current inlay is removed first,
  // each with its own layout update and removal callback, before the new path is added.
  if (!allowsItemInlay_) return;
  if (!allowsMultipleItemInlays_) {
    for (const auto& inlaid : indexPathsForInlaidItems()) {
      removeInlayFromItemAtIndexPath(inlaid, animated);
    }
  }
  // The set ignores a path that is already inlaid, but the layout update and the delegate callback
  // still follow.
  inlaid_.insert(path);
  std::weak_ptr<KRVx_VNTCollectionViewStyleController> weak = weak_from_this();
  // The delegate is looked up when the update completes, not now, so a delegate set or cleared
  // meanwhile is the one notified.
  updateLayoutAnimated(animated, [weak, path](bool) {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate()) d->didApplyInlayToItemAtIndexPaths({path});
  });
}

void KRVx_VNTCollectionViewStyleController::removeInlayFromItemAtIndexPath(const IndexPath& path,
                                                                           bool animated) {
  inlaid_.erase(path);
  std::weak_ptr<KRVx_VNTCollectionViewStyleController> weak = weak_from_this();
  updateLayoutAnimated(animated, [weak, path](bool) {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate()) d->didRemoveInlayFromItemAtIndexPaths({path});
  });
}

void KRVx_VNTCollectionViewStyleController::applyInlayToAllItemsAnimated(bool animated) {
  // Needs both inlays and multiple inlays enabled; otherwise the current set is left as it is.
  if (!allowsItemInlay_ || !allowsMultipleItemInlays_) return;
  inlaid_.clear();
  auto view = collectionView();
  auto model = view ? view->model() : nullptr;
  if (model) {
    // The inlaid set becomes exactly the model's current paths, or empty without a view or model.
    for (const auto& path : model->allIndexPaths()) inlaid_.insert(path);
  }
  std::weak_ptr<KRVx_VNTCollectionViewStyleController> weak = weak_from_this();
  updateLayoutAnimated(animated, [weak](bool) {
    auto self = weak.lock();
    if (!self) return;
    auto d = self->delegate();
    auto view = self->collectionView();
    auto model = view ? view->model() : nullptr;
    // The completion reads the model's paths again when it runs, so the delegate hears about the
    // paths present then, which may differ from those inserted above.
    if (d) d->didApplyInlayToItemAtIndexPaths(model ? model->allIndexPaths() : std::vector<IndexPath>{});
  });
}

void KRVx_VNTCollectionViewStyleController::removeInlayFromAllItemsAnimated(bool animated) {
  // The paths are copied before clearing so the delegate still learns which items lost their
  // inlay.
  const std::vector<IndexPath> removed = indexPathsForInlaidItems();
  inlaid_.clear();
  std::weak_ptr<KRVx_VNTCollectionViewStyleController> weak = weak_from_this();
  updateLayoutAnimated(animated, [weak, removed](bool) {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate()) d->didRemoveInlayFromItemAtIndexPaths(removed);
  });
}

void KRVx_VNTCollectionViewStyleController::resetIndexPathsForInlaidItems() {
  // Clears first so that, when the multiple-inlay flags are off and the call below returns early,
  // the set ends up empty rather than unchanged.
  inlaid_.clear();
  applyInlayToAllItemsAnimated(false);
}

// Layout updates.

void KRVx_VNTCollectionViewStyleController::updateLayoutAnimated(
    bool animated, std::function<void(bool finished)> completion) {
  auto view = collectionView();
  // Animated: an empty batch update on the view animates the new layout. Without a view, nothing
  // runs, not even the completion.
  if (animated) {
    if (!view) return;
    view->performBatchUpdates(nullptr, [completion = std::move(completion)](bool finished) {
      if (completion) completion(finished);
    });
    return;
  }
  // The pending flag is raised before the new layout is built so `isEqual` reports a change to
  // every attribute compared during it. Only the completion lowers it again.
  shouldInvalidateLayout_ = true;
  if (!view) return;
  std::weak_ptr<KRVx_VNTCollectionViewStyleController> weak = weak_from_this();
  KRVx_VNTCollectionViewFlowLayout::updateLayout(
      view->collectionViewLayout(), false, nullptr,
      [weak, completion = std::move(completion)](bool finished) {
        if (completion) completion(finished);
        // The caller's completion runs while the flag is still raised; it is cleared only
        // afterwards, and only if the controller still exists.
        if (auto self = weak.lock()) self->shouldInvalidateLayout_ = false;
      });
}

// Drawing.

double KRVx_VNTCollectionViewStyleController::minPixelOffset() { return 1 / ScreenScale(); }

// Plain cells share key 0; otherwise card adds 4, grouped 8, top 1, bottom 2 and highlight 16. A
// card at the top gives 5; a highlighted grouped cell at the bottom gives 26. The largest sum, 31,
// still fits the 32-slot tables.
int KRVx_VNTCollectionViewStyleController::backgroundCacheKey(bool isCard, bool isGrouped,
                                                              bool isTop, bool isBottom,
                                                              bool isHighlighted) {
  if (!isCard && !isGrouped) return 0;
  return (isCard ? 4 : 0) + (isGrouped ? 8 : 0) + (isTop ? 1 : 0) + (isBottom ? 2 : 0) +
         (isHighlighted ? 16 : 0);
}

// Cap insets are half of each side rounded down, so stretching only repeats the middle and the
// corners keep their drawn shape; a null image gives null.
KRVx_VNTCollectionViewStyleController::ImagePtr
KRVx_VNTCollectionViewStyleController::resizableImage(const ImagePtr& image) {
  if (!image) return nullptr;
  const auto size = image->size();
  const double v = std::floor(size.height / 2), h = std::floor(size.width / 2);
  return image->resizableWithCapInsets({v, h, v, h});
}

void KRVx_VNTCollectionViewStyleController::applyBackgroundPath(KRVx_VNTPath& path, const Rect& r,
                                                                bool isTop, bool isBottom,
                                                                bool isCard, double radius) {
  // Cards shift the left and right edges in and the top and bottom out by one pixel, so the fill
  // stays inside the one-pixel border drawn around it.
  const double o = isCard ? minPixelOffset() : 0;
  // The path starts and ends at the middle of the left edge so each half can be drawn square or
  // rounded on its own.
  const double x0 = r.minX() + o, xm = r.minX() + r.size.width / 2 + o, x1 = r.maxX() - o;
  const double y0 = r.minY() - o, ym = r.minY() + r.size.height / 2 - o, y1 = r.maxY() + o;
  path.moveTo(x0, ym);
  if (isTop && isCard) {
    // The rounded top sits one point below the rect's top.
    const double yt = y0 + 1;
    path.arcTo(x0, yt, xm, yt, radius);
    path.arcTo(x1, yt, x1, ym, radius);
  } else {
    path.lineTo(x0, y0);
    path.lineTo(x1, y0);
  }
  path.lineTo(x1, ym);
  if (isBottom && isCard) {
    const double yb = y1 - 1;
    path.arcTo(x1, yb, xm, yb, radius);
    path.arcTo(x0, yb, x0, ym, radius);
  } else {
    path.lineTo(x1, y1);
    path.lineTo(x0, y1);
  }
  path.lineTo(x0, ym);
  path.closePath();
}

void KRVx_VNTCollectionViewStyleController::applyBorderPath(KRVx_VNTPath& path, const Rect& r,
                                                            bool isTop, bool isBottom, bool isCard,
                                                            double radius) {
  const double o = isCard ? minPixelOffset() : 0;
  const double x0 = r.minX() + o, xm = r.minX() + r.size.width / 2 + o, x1 = r.maxX() - o;
  const double y0 = r.minY() - o, ym = r.minY() + r.size.height / 2 - o, y1 = r.maxY() + o;
  const double yt = y0 + 1, yb = y1 - 1;
  // A cell that is both top and bottom gets a closed rounded outline. A top cell gets an outline
  // open at the bottom, and a bottom cell one open at the top. A middle cell gets only its two
  // side lines as separate subpaths, so stacked cells join into one continuous border.
  if (isTop && isBottom) {
    path.moveTo(x0, ym);
    path.arcTo(x0, yt, xm, yt, radius);
    path.arcTo(x1, yt, x1, ym, radius);
    path.lineTo(x1, ym);
    path.arcTo(x1, yb, xm, yb, radius);
    path.arcTo(x0, yb, x0, ym, radius);
    path.lineTo(x0, ym);
  } else if (isTop) {
    path.moveTo(x0, y1);
    path.lineTo(x0, ym);
    path.arcTo(x0, yt, xm, yt, radius);
    path.arcTo(x1, yt, x1, ym, radius);
    path.lineTo(x1, y1);
  } else if (isBottom) {
    path.moveTo(x1, y0);
    path.lineTo(x1, ym);
    path.arcTo(x1, yb, xm, yb, radius);
    path.arcTo(x0, yb, x0, ym, radius);
    path.lineTo(x0, y0);
  } else {
    path.moveTo(x0, y0);
    path.lineTo(x0, y1);
    path.moveTo(x1, y0);
    path.lineTo(x1, y1);
  }
  path.closePath();
}

void KRVx_VNTCollectionViewStyleController::applyDividerPath(platform::BitmapContext& context,
                                                             const Rect& bounds, bool isCard,
                                                             double h, const EdgeInsets& insets) {
  // Same one-pixel horizontal inset as the card fill, plus the divider insets.
  const double o = isCard ? minPixelOffset() : 0;
  context.setLineWidth(h);
  // The stroke is centred half its width above the bottom edge, so a line of width h fits entirely
  // inside the bounds.
  context.moveTo(bounds.minX() + o + insets.left, bounds.maxY() - h / 2);
  context.lineTo(bounds.maxX() - o - insets.right, bounds.maxY() - h / 2);
  context.closePath();
}

KRVx_VNTCollectionViewStyleController::ImagePtr
KRVx_VNTCollectionViewStyleController::cellBackgroundImage(
    KRVx_VNTCollectionViewStyleController& s, uint64_t position, const IndexPath& path,
    uint64_t kind) {
  const int64_t section = path.section;
  const bool isCard = s.isCardStyleAtSectionIndex(section);
  const bool isGrouped = s.isGroupedStyleAtSectionIndex(section);
  const bool cardOrGrouped = isCard || isGrouped;
  bool isBottom = false;
  if (cardOrGrouped) {
    // Bottom is read only for card and grouped sections. These calls also repaint the collection
    // view's background, a side effect of requesting an image.
    isBottom = (position & 4) != 0;
    if (auto view = s.collectionView()) view->setBackgroundColor(s.collectionViewBackgroundColor());
  }
  const double radius = isCard ? s.borderRadius_ : 0;
  bool isTop;
  // Grid cells are drawn as whole shapes, top and bottom at once, whatever their position.
  if (s.cellLayoutType_ == 1) {
    isTop = isBottom = true;
  } else {
    isTop = (position & 1) != 0;
  }
  // A grid with the grid background shown draws that background only as a decoration element;
  // other elements get no image.
  if (kind != KRVx_VNTElementKindDecoration && s.cellLayoutType_ == 1 &&
      s.shouldShowGridBackgroundAtSection(section)) {
    return nullptr;
  }
  // Header, footer or item style 1 means no background image for that element.
  if (s.sectionHeaderStyleAtSection(section) == 1 && kind == KRVx_VNTElementKindHeader) return nullptr;
  if (s.sectionFooterStyleAtSection(section) == 1 && kind == KRVx_VNTElementKindFooter) return nullptr;
  if (s.sectionItemStyleAtIndexPath(path) == 1 && kind != KRVx_VNTElementKindFooter &&
      kind != KRVx_VNTElementKindHeader && kind != KRVx_VNTElementKindDecoration) {
    return nullptr;
  }
  const int key = backgroundCacheKey(isCard, isGrouped, isTop, isBottom, false);
  // The key is at most 31 and highlighting is always passed as false, so this check never rejects;
  // the table index is always valid.
  if (key < 0 || key >= 32) return nullptr;
  const Color inner = s.innerBackgroundColorAtIndexPath(path, kind == KRVx_VNTElementKindHeader,
                                                        kind == KRVx_VNTElementKindFooter);
  // One table per inner colour, created on first use by `operator[]`; the slot for the key is
  // filled once and returned from then on until a drawing setter clears the caches.
  BackgroundTable& table =
      s.cellBackgroundCaches_[std::make_tuple(inner.red, inner.green, inner.blue, inner.alpha)];
  ImagePtr& slot = table[static_cast<size_t>(key)];
  if (slot) return slot;

  constexpr double kSide = 44;
  const double scale = ScreenScale();
  // A 44-point square at screen scale, e.g. 132 pixels at scale 3; the context is then scaled so
  // drawing uses points.
  const int pixels = static_cast<int>(std::lround(kSide * scale));
  auto context = platform::BitmapContext::createRGB(pixels, pixels);
  if (!context) return nullptr;
  context->scale(scale, scale);
  context->clearRect(Rect(0, 0, kSide, kSide));
  Rect d(0, 0, kSide, kSide);
  if (s.drawShadowForCell(isCard, isGrouped, false)) {
    const double w = s.shadowWidth_;
    // With a shadow, the drawn shape shrinks by the shadow width: from both sides for cards, from
    // the top for a top cell and from the bottom for a bottom cell. This leaves room for the
    // shadow inside the image.
    if (isCard) d = Rect(d.minX() + w, d.minY(), d.size.width - 2 * w, d.size.height);
    if (isTop) d = Rect(d.minX(), d.minY() + w, d.size.width, d.size.height - w);
    if (isBottom) d = Rect(d.minX(), d.minY(), d.size.width, d.size.height - w);
    Rect r = d;
    // The fill rect extends past each open edge so the fill runs to the image border there and
    // meets the neighbouring cell without a gap.
    if (!isTop) r = Rect(r.minX(), r.minY() - w, r.size.width, r.size.height + w);
    if (!isBottom) r = Rect(r.minX(), r.minY(), r.size.width, r.size.height + w);
    KRVx_VNTPath background;
    // The background shape is passed card-or-grouped as its card flag, while the border below
    // passes the card flag alone.
    applyBackgroundPath(background, r, isTop, isBottom, cardOrGrouped, radius);
    context->saveGState();
    KRVx_VNTFillPathWithShadow(*context, background, scale, inner, s.shadowOffset_, w,
                               s.shadowColor_);
    context->restoreGState();
  } else {
    KRVx_VNTPath background;
    applyBackgroundPath(background, d, isTop, isBottom, cardOrGrouped, radius);
    context->saveGState();
    context->setFillColor(inner);
    background.addTo(*context);
    context->fillPath();
    context->restoreGState();
  }
  if (cardOrGrouped) {
    const double p = minPixelOffset();
    // The border rect sits one pixel outside the drawn shape on every side, so the stroke
    // surrounds the fill.
    const Rect b(d.minX() - p, d.minY() - p, d.size.width + 2 * p, d.size.height + 2 * p);
    context->saveGState();
    context->setLineWidth(s.borderWidth_);
    context->setStrokeColor(s.borderColor_);
    KRVx_VNTPath border;
    applyBorderPath(border, b, isTop, isBottom, isCard, radius);
    border.addTo(*context);
    context->strokePath();
    context->restoreGState();
  }
  // The slot is a reference into the table, so assigning here caches the stretchable image for
  // later calls.
  slot = resizableImage(context->makeImage(scale));
  return slot;
}

std::shared_ptr<platform::Layer> KRVx_VNTCollectionViewStyleController::dividerLine(
    const KRVx_VNTCollectionViewStyleController* s, const Rect& bounds, uint64_t position,
    const IndexPath& path, uint64_t kind) {
  // A null controller or a disallowed divider gives no layer.
  if (!s || !s->allowDividerAtIndexPath(path, position, kind)) return nullptr;
  EdgeInsets insets = s->edgeInsetsForCellDividerStyleInsets(
      s->cellDividerStyleInsetsWithDelegateOverrideForSection(path.section));
  auto view = s->collectionView();
  // In right-to-left layouts the insets swap sides so the indent follows the reading direction.
  if (view && KRVx_zov_shouldRelayoutSubviewsForRTL(*view)) std::swap(insets.left, insets.right);
  // The divider height counts pixels: height 1 at scale 2 makes a 0.5-point line.
  const double h = s->cellDividerHeight_ / ScreenScale();
  const double x0 = bounds.minX() + insets.left;
  const double x1 = bounds.maxX() - insets.right;
  auto layer = platform::Layer::create();
  // Width is clamped at 0 when the insets exceed the bounds' width.
  layer->setFrame(Rect(x0, bounds.maxY() - h, std::max(0.0, x1 - x0), h));
  layer->setBackgroundColor(s->cellDividerColor_);
  return layer;
}
