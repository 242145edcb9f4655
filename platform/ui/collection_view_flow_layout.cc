/*
 * Lays out a collection view's sections in a vertical flow. prepareLayout walks every section,
 * asking the delegate for insets, spacings, header and footer sizes and each item's size, with the
 * layout's own values as the fallback. It stores each section's header, item and footer
 * rectangles, its extent and the total content size. The query methods only read those stored
 * rectangles, so prepareLayout must run again after the data or bounds change before they give
 * current answers.
 */
#include "platform/ui/collection_view_flow_layout.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/collection_view.h"

namespace platform {

// Registrations are copied after the settings, then the target is invalidated so its next
// prepareLayout uses them.
void CollectionViewFlowLayout::copyFlowSettingsTo(CollectionViewFlowLayout& other) const {
  other.itemSize_ = itemSize_;
  other.sectionInset_ = sectionInset_;
  other.lineSpacing_ = lineSpacing_;
  other.interitemSpacing_ = interitemSpacing_;
  other.headerSize_ = headerSize_;
  other.footerSize_ = footerSize_;
  other.scrollDirection_ = scrollDirection_;
  copyRegistrationsTo(other);
  other.invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout() {
  // Cleared first so that, with no collection view attached, every query finds no sections and the
  // content size is zero.
  sections_.clear();
  contentSize_ = {};
  auto view = collectionView();
  if (!view) return;
  auto delegate = view->delegate();
  // Rows wrap against the bounds width; the scroll direction is never consulted here.
  const double width = view->bounds().size.width;
  double y = 0;
  for (int64_t s = 0; s < view->numberOfSections(); ++s) {
    Section section;
    const double top = y;
    const EdgeInsets inset =
        (delegate ? delegate->insetForSectionAtIndex(*view, *this, s) : std::nullopt)
            .value_or(sectionInset_);
    const double lineSpacing =
        (delegate ? delegate->minimumLineSpacingForSectionAtIndex(*view, *this, s) : std::nullopt)
            .value_or(lineSpacing_);
    const double interitem =
        (delegate ? delegate->minimumInteritemSpacingForSectionAtIndex(*view, *this, s)
                  : std::nullopt)
            .value_or(interitemSpacing_);
    const Size header =
        (delegate ? delegate->referenceSizeForHeaderInSection(*view, *this, s) : std::nullopt)
            .value_or(headerSize_);
    const Size footer =
        (delegate ? delegate->referenceSizeForFooterInSection(*view, *this, s) : std::nullopt)
            .value_or(footerSize_);
    // Only the reference height counts; a present header always spans the full width.
    if (header.height > 0) {
      section.header = Rect(0, y, width, header.height);
      y += header.height;
    }
    y += inset.top;
    // If the insets exceed the width this goes negative, and each row then holds exactly one item,
    // because the first item of a row is always placed.
    const double available = width - inset.left - inset.right;
    const int64_t count = view->numberOfItemsInSection(s);
    size_t rowStart = 0;
    double x = 0;
    double rowHeight = 0;
    bool firstRow = true;
    // Rows get their vertical position only once they are complete, since the row height is not
    // known until then. For example, a 20-high item in a 40-high row gets origin.y = y + 10.
    const auto closeRow = [&] {
      // Items sit centred in the height of their row.
      for (size_t i = rowStart; i < section.items.size(); ++i) {
        Rect& item = section.items[i];
        item.origin.y = y + (rowHeight - item.size.height) / 2;
      }
      y += rowHeight;
      rowStart = section.items.size();
      x = 0;
      rowHeight = 0;
      firstRow = false;
    };
    for (int64_t i = 0; i < count; ++i) {
      const Size size =
          (delegate ? delegate->sizeForItemAtIndexPath(*view, *this, IndexPath::forItem(i, s))
                    : std::nullopt)
              .value_or(itemSize_);
      // Wraps when this item plus the spacing would pass the available width; the 1e-9 tolerance
      // keeps exact fits on the row. With available 320, width 100 and spacing 10, the third item
      // ends at exactly 320 and stays, while the fourth wraps.
      if (section.items.size() > rowStart && x + interitem + size.width > available + 1e-9) {
        closeRow();
        // Line spacing is added only between rows, never before the first row or after the last.
        y += lineSpacing;
      }
      if (section.items.size() > rowStart) x += interitem;
      section.items.push_back(Rect(inset.left + x, 0, size.width, size.height));
      x += size.width;
      rowHeight = std::max(rowHeight, size.height);
    }
    // Closes the final row; a section with no items adds no row height, only its insets, header
    // and footer.
    if (section.items.size() > rowStart || !firstRow) closeRow();
    y += inset.bottom;
    if (footer.height > 0) {
      section.footer = Rect(0, y, width, footer.height);
      y += footer.height;
    }
    // The extent runs from the header's top through the bottom inset and footer, and lets
    // rectangle queries skip whole sections.
    section.extent = Rect(0, top, width, y - top);
    sections_.push_back(std::move(section));
  }
  contentSize_ = {width, y};
}

std::vector<CollectionViewLayoutAttributes::Ptr>
CollectionViewFlowLayout::layoutAttributesForElementsInRect(const Rect& rect) const {
  std::vector<CollectionViewLayoutAttributes::Ptr> result;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& section = sections_[s];
    // A zero-height extent still meets a rectangle at its top edge.
    Rect extent = section.extent;
    extent.size.height = std::max(extent.size.height, 1e-9);
    if (!RectsIntersect(extent, rect)) continue;
    const int64_t si = static_cast<int64_t>(s);
    // Headers and footers are keyed by item 0 of their section. Results come out per section as
    // header, items in order, then footer.
    if (!RectIsEmpty(section.header) && RectsIntersect(section.header, rect)) {
      result.push_back(flowSupplementaryAttributes(kCollectionElementKindSectionHeader,
                                                   IndexPath::forItem(0, si)));
    }
    for (size_t i = 0; i < section.items.size(); ++i) {
      if (RectsIntersect(section.items[i], rect)) {
        result.push_back(flowItemAttributes(IndexPath::forItem(static_cast<int64_t>(i), si)));
      }
    }
    if (!RectIsEmpty(section.footer) && RectsIntersect(section.footer, rect)) {
      result.push_back(flowSupplementaryAttributes(kCollectionElementKindSectionFooter,
                                                   IndexPath::forItem(0, si)));
    }
  }
  return result;
}

CollectionViewLayoutAttributes::Ptr CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const {
  return flowItemAttributes(indexPath);
}

CollectionViewLayoutAttributes::Ptr
CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const IndexPath& indexPath) const {
  return flowSupplementaryAttributes(kind, indexPath);
}

CollectionViewLayoutAttributes::Ptr CollectionViewFlowLayout::flowItemAttributes(
    const IndexPath& indexPath) const {
  // Out-of-range paths, including any path asked before prepareLayout has run, yield null.
  if (indexPath.section < 0 || indexPath.section >= static_cast<int64_t>(sections_.size())) {
    return nullptr;
  }
  const auto& items = sections_[static_cast<size_t>(indexPath.section)].items;
  if (indexPath.item < 0 || indexPath.item >= static_cast<int64_t>(items.size())) return nullptr;
  auto attributes = makeCellAttributes(indexPath);
  attributes->setFrame(items[static_cast<size_t>(indexPath.item)]);
  return attributes;
}

CollectionViewLayoutAttributes::Ptr CollectionViewFlowLayout::flowSupplementaryAttributes(
    const std::string& kind, const IndexPath& indexPath) const {
  if (indexPath.section < 0 || indexPath.section >= static_cast<int64_t>(sections_.size())) {
    return nullptr;
  }
  const Section& section = sections_[static_cast<size_t>(indexPath.section)];
  Rect frame;
  if (kind == kCollectionElementKindSectionHeader) {
    frame = section.header;
  } else if (kind == kCollectionElementKindSectionFooter) {
    frame = section.footer;
  } else {
    return nullptr;
  }
  // An empty stored frame marks an absent header or footer; kinds other than header and footer
  // also yield null.
  if (RectIsEmpty(frame)) return nullptr;
  auto attributes = makeSupplementaryAttributes(kind, indexPath);
  attributes->setFrame(frame);
  return attributes;
}

}  // namespace platform
