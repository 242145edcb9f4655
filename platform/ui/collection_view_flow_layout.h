#pragma once

#include <vector>

#include "platform/ui/collection_view_layout.h"

namespace platform {

enum class CollectionViewScrollDirection : int64_t { kVertical = 0, kHorizontal = 1 };

// A vertical flow layout: each section is its header, its items in rows (left to right, as many
// as fit the width less the section insets, with at least the inter-item spacing between them
// and the line spacing between rows, each row as tall as its tallest item, items centred in it)
// and its footer. Headers and footers span the width and exist where their reference height is
// above 0. Sizes, insets and spacings come from the collection view's delegate where it answers,
// else from the layout's own values. Horizontal scrolling is stored but laid out vertically.
class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  Size itemSize() const { return itemSize_; }
  void setItemSize(const Size& size) { itemSize_ = size; invalidateLayout(); }
  EdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(const EdgeInsets& inset) { sectionInset_ = inset; invalidateLayout(); }
  double minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(double spacing) { lineSpacing_ = spacing; invalidateLayout(); }
  double minimumInteritemSpacing() const { return interitemSpacing_; }
  void setMinimumInteritemSpacing(double spacing) { interitemSpacing_ = spacing; invalidateLayout(); }
  Size headerReferenceSize() const { return headerSize_; }
  void setHeaderReferenceSize(const Size& size) { headerSize_ = size; invalidateLayout(); }
  Size footerReferenceSize() const { return footerSize_; }
  void setFooterReferenceSize(const Size& size) { footerSize_ = size; invalidateLayout(); }
  CollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
  void setScrollDirection(CollectionViewScrollDirection direction) {
    scrollDirection_ = direction;
    invalidateLayout();
  }

  void prepareLayout() override;
  Size collectionViewContentSize() const override { return contentSize_; }
  std::vector<CollectionViewLayoutAttributes::Ptr> layoutAttributesForElementsInRect(
      const Rect& rect) const override;
  CollectionViewLayoutAttributes::Ptr layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const override;
  CollectionViewLayoutAttributes::Ptr layoutAttributesForSupplementaryViewOfKind(
      const std::string& kind, const IndexPath& indexPath) const override;

 protected:
  // Copies the flow settings and registrations into another flow layout.
  void copyFlowSettingsTo(CollectionViewFlowLayout& other) const;
  // The flow's own attributes of an item or of a header or footer (none where there is none),
  // which the element queries above answer; a subclass decorating the answers of those queries
  // is not called back for the elements in a rectangle.
  CollectionViewLayoutAttributes::Ptr flowItemAttributes(const IndexPath& indexPath) const;
  CollectionViewLayoutAttributes::Ptr flowSupplementaryAttributes(const std::string& kind,
                                                                  const IndexPath& indexPath) const;

 private:
  struct Section {
    Rect header, footer;  // empty when absent
    std::vector<Rect> items;
    Rect extent;  // header to footer
  };

  Size itemSize_{50, 50};
  EdgeInsets sectionInset_;
  double lineSpacing_ = 10;
  double interitemSpacing_ = 10;
  Size headerSize_;
  Size footerSize_;
  CollectionViewScrollDirection scrollDirection_ = CollectionViewScrollDirection::kVertical;
  std::vector<Section> sections_;
  Size contentSize_;
};

}  // namespace platform
