#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/collection_view_flow_layout.h"
#include "platform/ui/image_view.h"
#include "uikit/collection_view_style_controller.h"

inline constexpr const char KRVx_kVNTCollectionDecorationViewKind[] = "VNTCollectionDecorationView";
inline constexpr const char KRVx_kVNTCollectionInfoBarKindHeader[] = "VNTCollectionInfoBarKindHeader";
inline constexpr const char KRVx_kVNTCollectionInfoBarKindFooter[] = "VNTCollectionInfoBarKindFooter";

// The kit's additions to an element's attributes: what a cell needs to draw itself as a row or
// a card. Equal attributes also have equal style controllers in the controller's sense (no
// style change pending); the scroll direction and the appearance delay are not compared.
class KRVx_VNTCollectionViewLayoutAttributes : public platform::CollectionViewLayoutAttributes {
 public:
  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { editing_ = editing; }
  uint64_t cellStateMask() const { return cellStateMask_; }
  void setCellStateMask(uint64_t mask) { cellStateMask_ = mask; }
  uint64_t sectionOrdinalPosition() const { return sectionOrdinalPosition_; }
  void setSectionOrdinalPosition(uint64_t position) { sectionOrdinalPosition_ = position; }
  int64_t scrollDirection() const { return scrollDirection_; }
  void setScrollDirection(int64_t direction) { scrollDirection_ = direction; }
  const std::shared_ptr<KRVx_VNTCollectionViewStyleController>& styleController() const {
    return styleController_;
  }
  void setStyleController(std::shared_ptr<KRVx_VNTCollectionViewStyleController> controller) {
    styleController_ = std::move(controller);
  }
  double animateCellsOnAppearanceDelay() const { return appearanceDelay_; }
  void setAnimateCellsOnAppearanceDelay(double delay) { appearanceDelay_ = delay; }
  uint64_t accessoryType() const { return accessoryType_; }
  void setAccessoryType(uint64_t type) { accessoryType_ = type; }
  platform::EdgeInsets accessoryInsets() const { return accessoryInsets_; }
  void setAccessoryInsets(const platform::EdgeInsets& insets) { accessoryInsets_ = insets; }
  // 3 for an item, 2 for a section header, 1 for any other supplementary view, 4 for a
  // decoration view.
  uint64_t elementKind() const;

  Ptr copy() const override { return std::make_shared<KRVx_VNTCollectionViewLayoutAttributes>(*this); }
  bool isEqual(const platform::CollectionViewLayoutAttributes& other) const override;

 private:
  bool editing_ = false;
  uint64_t cellStateMask_ = 0;
  uint64_t sectionOrdinalPosition_ = 0;
  int64_t scrollDirection_ = 0;
  std::shared_ptr<KRVx_VNTCollectionViewStyleController> styleController_;
  double appearanceDelay_ = 0;
  uint64_t accessoryType_ = 0;
  platform::EdgeInsets accessoryInsets_;
};

// The decoration view drawing one background behind a grid section.
class KRVx_VNTCollectionViewGridBackground : public platform::CollectionReusableView {
 public:
  static std::shared_ptr<KRVx_VNTCollectionViewGridBackground> create(const platform::Rect& frame);
  const std::shared_ptr<platform::ImageView>& backgroundImageView() const { return imageView_; }
  void applyLayoutAttributes(const platform::CollectionViewLayoutAttributes& attributes) override;

 private:
  std::shared_ptr<platform::ImageView> imageView_;
};

// The kit's flow layout: the platform flow layout's places, decorated for rows and cards with
// the editing state, the style controller, each element's place in its section's card, the
// editing controls and accessories; headers and footers narrowed into the card, inlaid items
// pulled out of theirs, dragged or swiped elements hidden, the two info bars while editing, a
// background behind each grid section, the staggered appearance of cells and the animations of
// insertions, deletions and reloads.
class KRVx_VNTCollectionViewFlowLayout : public platform::CollectionViewFlowLayout {
 public:
  static constexpr double kInfoBarHeight = 48;
  static constexpr int64_t kInfoBarZIndex = 99;
  static constexpr int64_t kGridBackgroundZIndex = -1;

  static std::shared_ptr<KRVx_VNTCollectionViewFlowLayout> create();

  // Replaces the layout's collection view's layout by a copy of it (settings and registrations),
  // handed first to the update block; the completion hears YES. A layout of another class is
  // left alone and the completion is never called.
  static void updateLayout(
      const std::shared_ptr<platform::CollectionViewLayout>& layout, bool animated,
      const std::function<void(KRVx_VNTCollectionViewFlowLayout&)>& updateBlock,
      std::function<void(bool finished)> completion);
  // A copy with this layout's flow settings and registrations; reload style 0.
  std::shared_ptr<KRVx_VNTCollectionViewFlowLayout> clone() const;

  std::shared_ptr<KRVx_VNTCollectionView> kitCollectionView() const {
    return std::dynamic_pointer_cast<KRVx_VNTCollectionView>(collectionView());
  }
  uint64_t reloadStyle() const { return reloadStyle_; }
  void setReloadStyle(uint64_t style) { reloadStyle_ = style; }

  platform::CollectionViewLayoutAttributes::Ptr makeAttributes() const override {
    return std::make_shared<KRVx_VNTCollectionViewLayoutAttributes>();
  }
  std::vector<platform::CollectionViewLayoutAttributes::Ptr> layoutAttributesForElementsInRect(
      const platform::Rect& rect) const override;
  platform::CollectionViewLayoutAttributes::Ptr layoutAttributesForItemAtIndexPath(
      const platform::IndexPath& indexPath) const override;
  platform::CollectionViewLayoutAttributes::Ptr layoutAttributesForSupplementaryViewOfKind(
      const std::string& kind, const platform::IndexPath& indexPath) const override;
  platform::CollectionViewLayoutAttributes::Ptr layoutAttributesForDecorationViewOfKind(
      const std::string& kind, const platform::IndexPath& indexPath) const override;
  bool shouldInvalidateLayoutForBoundsChange(const platform::Rect& newBounds) const override;
  platform::Point targetContentOffsetForProposedContentOffset(
      const platform::Point& proposed) const override;
  void prepareForCollectionViewUpdates(
      const std::vector<platform::CollectionViewUpdateItem>& items) override;
  void finalizeCollectionViewUpdates() override;
  platform::CollectionViewLayoutAttributes::Ptr initialLayoutAttributesForAppearingItemAtIndexPath(
      const platform::IndexPath& indexPath) const override;
  platform::CollectionViewLayoutAttributes::Ptr
  initialLayoutAttributesForAppearingSupplementaryElementOfKind(
      const std::string& kind, const platform::IndexPath& indexPath) const override;
  platform::CollectionViewLayoutAttributes::Ptr finalLayoutAttributesForDisappearingItemAtIndexPath(
      const platform::IndexPath& indexPath) const override;
  platform::CollectionViewLayoutAttributes::Ptr
  finalLayoutAttributesForDisappearingSupplementaryElementOfKind(
      const std::string& kind, const platform::IndexPath& indexPath) const override;

  // The steps of the decoration, each on its own.
  void updateAttribute(KRVx_VNTCollectionViewLayoutAttributes& a) const;
  void updateSupplementaryViewAttribute(KRVx_VNTCollectionViewLayoutAttributes& a) const;
  uint64_t ordinalPositionForListElementWithAttribute(const KRVx_VNTCollectionViewLayoutAttributes& a) const;
  uint64_t ordinalPositionForGridElementWithAttribute(const KRVx_VNTCollectionViewLayoutAttributes& a) const;
  uint64_t cellStateMaskForElementWithAttribute(const KRVx_VNTCollectionViewLayoutAttributes& a) const;
  void inlayAttributeIfNecessary(KRVx_VNTCollectionViewLayoutAttributes& a) const;
  // The gaps an inlaid item keeps above and below (the header or footer counting as
  // neighbours; half a gap towards an inlaid neighbour) in a section of `count` items: the
  // layout takes them off the item's frame, its controller adds them to its size.
  static std::pair<double, double> inlayGapsForItemAtIndexPath(
      const KRVx_VNTCollectionViewStyleController& style,
      const KRVx_VNTCollectionViewModelQueries* model, const platform::IndexPath& path,
      int64_t count);
  void hideAttributeIfNecessary(KRVx_VNTCollectionViewLayoutAttributes& a) const;
  void addInfoBarAttributesIfNecessary(std::vector<platform::CollectionViewLayoutAttributes::Ptr>& elements) const;
  void addDecorationViewIfNecessary(std::vector<platform::CollectionViewLayoutAttributes::Ptr>& elements) const;
  int64_t numberOfItemsInSection(int64_t section) const;
  platform::Rect boundsForAppearanceAnimationWithInitialBounds(const platform::Rect& rect) const;
  void beginCellAppearanceAnimationIfNecessary(
      std::vector<platform::CollectionViewLayoutAttributes::Ptr>& elements) const;

 private:
  struct Updates {
    std::set<platform::IndexPath> deleted, inserted, reloaded;
    platform::IndexSet deletedSections, insertedSections, reloadedSections;
  };
  std::shared_ptr<KRVx_VNTCollectionViewStyleController> style() const;
  platform::CollectionViewLayoutAttributes::Ptr slideOrFade(
      platform::CollectionViewLayoutAttributes::Ptr attributes, bool slides, bool reloaded) const;
  // Headers and footers slide or fade; other kinds keep the platform's attributes.
  platform::CollectionViewLayoutAttributes::Ptr supplementaryMotion(
      platform::CollectionViewLayoutAttributes::Ptr attributes, bool slides) const;

  uint64_t reloadStyle_ = 0;
  std::optional<Updates> updates_;
};
