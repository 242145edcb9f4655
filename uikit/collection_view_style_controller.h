#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "platform/animation/layer.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"
#include "platform/ui/index_path.h"
#include "uikit/card_path.h"
#include "uikit/color_group.h"
#include "uikit/vnt_collection_view.h"

class KRVx_WKCInkTouchController;
class KRVx_WKCInkView;

// Element kinds and section ordinal positions of the collection-view kit.
enum KRVx_VNTElementKind : uint64_t {
  KRVx_VNTElementKindFooter = 1,
  KRVx_VNTElementKindHeader = 2,
  KRVx_VNTElementKindItem = 3,
  KRVx_VNTElementKindDecoration = 4,
};
enum KRVx_VNTSectionOrdinalPosition : uint64_t {
  KRVx_VNTSectionOrdinalPositionNone = 0,
  KRVx_VNTSectionOrdinalPositionFirst = 1,
  KRVx_VNTSectionOrdinalPositionMiddle = 2,
  KRVx_VNTSectionOrdinalPositionLast = 4,
  KRVx_VNTSectionOrdinalPositionAlone = 5,
  KRVx_VNTSectionOrdinalPositionGridFirstColumn = 0x400,
  KRVx_VNTSectionOrdinalPositionGridInnerColumn = 0x800,
  KRVx_VNTSectionOrdinalPositionGridLastColumn = 0x1000,
};

// Per-section and per-item overrides of a style controller's values. Every question is optional:
// no answer (nullopt) leaves the controller's property.
class VNTCollectionViewStyleDelegate {
 public:
  using IndexPath = platform::IndexPath;
  virtual ~VNTCollectionViewStyleDelegate() = default;
  virtual std::optional<uint64_t> cellStyleForSection(int64_t) { return std::nullopt; }
  virtual std::optional<uint64_t> headerStyleForSection(int64_t) { return std::nullopt; }
  virtual std::optional<uint64_t> itemStyleAtIndexPath(const IndexPath&) { return std::nullopt; }
  virtual std::optional<uint64_t> footerStyleForSection(int64_t) { return std::nullopt; }
  virtual std::optional<uint64_t> cellDividerStyleForSection(int64_t) { return std::nullopt; }
  virtual std::optional<uint64_t> cellDividerStyleInsetsForSection(int64_t) { return std::nullopt; }
  virtual std::optional<platform::Color> innerBackgroundColorAtIndexPath(const IndexPath&) {
    return std::nullopt;
  }
  virtual std::optional<platform::Color> innerBackgroundColorForHeaderAtSection(int64_t) {
    return std::nullopt;
  }
  virtual std::optional<platform::Color> innerBackgroundColorForFooterAtSection(int64_t) {
    return std::nullopt;
  }
  virtual std::optional<uint64_t> accessoryTypeAtIndexPath(const IndexPath&) { return std::nullopt; }
  virtual std::optional<uint64_t> accessoryTypeForHeaderAtSection(int64_t) { return std::nullopt; }
  virtual std::optional<uint64_t> accessoryTypeForFooterAtSection(int64_t) { return std::nullopt; }
  virtual std::optional<platform::EdgeInsets> accessoryInsetsAtIndexPath(const IndexPath&) {
    return std::nullopt;
  }
  virtual std::optional<platform::EdgeInsets> accessoryInsetsForHeaderAtSection(int64_t) {
    return std::nullopt;
  }
  virtual std::optional<platform::EdgeInsets> accessoryInsetsForFooterAtSection(int64_t) {
    return std::nullopt;
  }
  virtual void didApplyInlayToItemAtIndexPaths(const std::vector<IndexPath>&) {}
  virtual void didRemoveInlayFromItemAtIndexPaths(const std::vector<IndexPath>&) {}
  // Ink in a touched item, asked by the list's view controller rather than by the style
  // controller: the item's ink style (0 draws ink), the ink view to draw in (none: the touch
  // controller's default), and the ink drawn.
  virtual std::optional<uint64_t> inkTouchStyleAtIndexPath(const IndexPath&) { return std::nullopt; }
  virtual bool respondsToInkViewAtIndexPath() const { return false; }
  virtual std::shared_ptr<KRVx_WKCInkView> inkViewAtIndexPath(KRVx_WKCInkTouchController&,
                                                              const IndexPath&) {
    return nullptr;
  }
  virtual void didProcessInkView(const std::shared_ptr<KRVx_WKCInkView>&, const IndexPath&) {}
};

// The visual style of one kit collection view: plain rows, a grouped list or cards, their colours,
// border, corners and shadow, the dividers, accessories, list or grid layout, inlaid items and
// the appearance animation of cells. It answers the cells' and the layout's questions (a
// delegate may override each per section or item) and draws the stretchable backgrounds, cached
// per inner colour in tables of 32 slots, and the divider lines. The drawing is done by static
// methods that take the controller as first argument. The collection view and the delegate are
// held weakly; without a collection view every answer falls back to the properties and the
// geometry reads 0. Main thread only.
class KRVx_VNTCollectionViewStyleController
    : public std::enable_shared_from_this<KRVx_VNTCollectionViewStyleController> {
 public:
  using IndexPath = platform::IndexPath;
  using Color = platform::Color;
  using EdgeInsets = platform::EdgeInsets;
  using ImagePtr = std::shared_ptr<const platform::Image>;
  using BackgroundTable = std::array<ImagePtr, 32>;

  static constexpr double kDefaultInlayGap = 8;
  static constexpr double kAppearanceDelay = 0.1;

  // Sets the collection view's background to white.
  static std::shared_ptr<KRVx_VNTCollectionViewStyleController> initWithCollectionView(
      const std::shared_ptr<KRVx_VNTCollectionView>& view);
  KRVx_VNTCollectionViewStyleController() = default;

  std::shared_ptr<KRVx_VNTCollectionView> collectionView() const { return collectionView_.lock(); }
  std::shared_ptr<VNTCollectionViewStyleDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VNTCollectionViewStyleDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Identity while no style change is pending: a pending change makes every layout attribute
  // that carries this controller compare unequal.
  bool isEqual(const KRVx_VNTCollectionViewStyleController* other) const {
    return other == this && !shouldInvalidateLayout_;
  }

  // Drawing properties: a change empties the background caches and marks a layout pending.
  uint64_t cellStyle() const { return cellStyle_; }
  void setCellStyle(uint64_t style);
  // Stores the style without touching the caches and updates the layout.
  void setCellStyle(uint64_t style, bool animated);
  uint64_t sectionHeaderStyle() const { return sectionHeaderStyle_; }
  void setSectionHeaderStyle(uint64_t style);
  uint64_t sectionItemStyle() const { return sectionItemStyle_; }
  void setSectionItemStyle(uint64_t style);
  uint64_t sectionFooterStyle() const { return sectionFooterStyle_; }
  void setSectionFooterStyle(uint64_t style);
  const Color& innerBackgroundColor() const { return innerBackgroundColor_; }
  void setInnerBackgroundColor(const Color& color);
  const Color& borderColor() const { return borderColor_; }
  void setBorderColor(const Color& color);
  double borderRadius() const { return borderRadius_; }
  void setBorderRadius(double radius);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);
  const Color& shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& color);
  double shadowWidth() const { return shadowWidth_; }
  void setShadowWidth(double width);
  platform::Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(const platform::Size& offset);

  // Divider properties: a change marks a layout pending and leaves the caches.
  const Color& cellDividerColor() const { return cellDividerColor_; }
  void setCellDividerColor(const Color& color);
  double cellDividerHeight() const { return cellDividerHeight_; }
  void setCellDividerHeight(double height);
  uint64_t cellDividerStyle() const { return cellDividerStyle_; }
  void setCellDividerStyle(uint64_t style);

  // Plain values.
  const std::vector<Color>& highlightedInnerGradientColors() const {
    return highlightedInnerGradientColors_;
  }
  void setHighlightedInnerGradientColors(std::vector<Color> colors) {
    highlightedInnerGradientColors_ = std::move(colors);
  }
  uint64_t inkTouchStyle() const { return inkTouchStyle_; }
  void setInkTouchStyle(uint64_t style) { inkTouchStyle_ = style; }
  uint64_t cellDividerStyleInsets() const { return cellDividerStyleInsets_; }
  void setCellDividerStyleInsets(uint64_t insets) { cellDividerStyleInsets_ = insets; }
  EdgeInsets cellDividerInsets() const { return cellDividerInsets_; }
  void setCellDividerInsets(const EdgeInsets& insets) { cellDividerInsets_ = insets; }
  uint64_t accessoryType() const { return accessoryType_; }
  void setAccessoryType(uint64_t type) { accessoryType_ = type; }
  uint64_t headerAccessoryType() const { return headerAccessoryType_; }
  void setHeaderAccessoryType(uint64_t type) { headerAccessoryType_ = type; }
  uint64_t footerAccessoryType() const { return footerAccessoryType_; }
  void setFooterAccessoryType(uint64_t type) { footerAccessoryType_ = type; }
  EdgeInsets accessoryInsets() const { return accessoryInsets_; }
  void setAccessoryInsets(const EdgeInsets& insets) { accessoryInsets_ = insets; }
  uint64_t cellLayoutType() const { return cellLayoutType_; }
  void setCellLayoutType(uint64_t type) { cellLayoutType_ = type; }
  int64_t gridColumnCount() const { return gridColumnCount_; }
  // Kept at 1 or more: the grid positions and widths divide by it.
  void setGridColumnCount(int64_t count) { gridColumnCount_ = count < 1 ? 1 : count; }
  double gridPadding() const { return gridPadding_; }
  void setGridPadding(double padding) { gridPadding_ = padding; }
  bool allowsItemInlay() const { return allowsItemInlay_; }
  void setAllowsItemInlay(bool allows) { allowsItemInlay_ = allows; }
  bool allowsMultipleItemInlays() const { return allowsMultipleItemInlays_; }
  void setAllowsMultipleItemInlays(bool allows) { allowsMultipleItemInlays_ = allows; }
  bool inlaysItemWhenEditing() const { return inlaysItemWhenEditing_; }
  void setInlaysItemWhenEditing(bool inlays) { inlaysItemWhenEditing_ = inlays; }

  // Appearance animation.
  bool shouldAnimateCellsOnAppearance() const { return shouldAnimateCellsOnAppearance_; }
  // Also sets willAnimateCellsOnAppearance to the same value.
  void setShouldAnimateCellsOnAppearance(bool animate);
  bool willAnimateCellsOnAppearance() const { return willAnimateCellsOnAppearance_; }
  double animateCellsOnAppearancePadding() const { return 20.0; }
  double animateCellsOnAppearanceDuration() const { return 0.3; }
  // Ends the first pass: the cells move up and fade in over the duration after 0.1 s.
  void beginCellAppearanceAnimation();

  // Theme and background.
  bool usesDarkTheme() const { return usesDarkTheme_; }
  void setUsesDarkTheme(bool dark);
  const std::shared_ptr<const KRVx_VNTColorGroup>& collectionViewBackgroundColorGroup() const {
    return backgroundColorGroup_;
  }
  void setCollectionViewBackgroundColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group);
  Color collectionViewBackgroundColor() const;

  // Pending layout.
  bool shouldInvalidateLayout() const { return shouldInvalidateLayout_; }
  void setShouldInvalidateLayout(bool invalidate) { shouldInvalidateLayout_ = invalidate; }
  void invalidateLayoutForStyleChange() { shouldInvalidateLayout_ = true; }
  bool shouldInvalidateLayoutForStyleChange() const { return shouldInvalidateLayout_; }

  // Caches.
  void clearCaches() { clearBackgroundCaches(); }
  void clearBackgroundCaches() { cellBackgroundCaches_.clear(); }
  size_t cellBackgroundCacheCount() const { return cellBackgroundCaches_.size(); }

  // Per-section and per-item answers, the delegate's first.
  bool isCardStyleAtSectionIndex(int64_t section) const;
  bool isGroupedStyleAtSectionIndex(int64_t section) const;
  uint64_t sectionHeaderStyleAtSection(int64_t section) const;
  uint64_t sectionFooterStyleAtSection(int64_t section) const;
  uint64_t sectionItemStyleAtIndexPath(const IndexPath& path) const;
  uint64_t accessoryTypeAtIndexPath(const IndexPath& path) const;
  uint64_t headerAccessoryTypeAtSection(int64_t section) const;
  uint64_t footerAccessoryTypeAtSection(int64_t section) const;
  EdgeInsets accessoryInsetsAtIndexPath(const IndexPath& path) const;
  EdgeInsets headerAccessoryInsetsAtSection(int64_t section) const;
  EdgeInsets footerAccessoryInsetsAtSection(int64_t section) const;
  uint64_t cellDividerStyleAtSectionIndex(int64_t section) const;
  uint64_t cellDividerStyleInsetsWithDelegateOverrideForSection(int64_t section) const;
  Color innerBackgroundColorAtIndexPath(const IndexPath& path, bool isSectionHeader,
                                        bool isSectionFooter) const;

  // Derived questions.
  bool isCellDividerVisibleAtSectionIndex(int64_t section) const {
    return cellDividerStyleAtSectionIndex(section) != 7;
  }
  bool shouldShowGridBackgroundAtSection(int64_t section) const;
  bool drawShadowForCell(bool isCard, bool isGrouped, bool isHighlighted) const;
  EdgeInsets contentViewInsetsForCell() const { return {}; }
  // Outsets of a cell's background image view for the cell's section and position.
  EdgeInsets backgroundImageViewOutsetsForCell(int64_t section, uint64_t position) const;
  EdgeInsets insetsAtSectionIndex(int64_t section) const;
  double cellWidthAtSectionIndex(int64_t section) const;
  EdgeInsets cellDividerInsetsAtSectionIndex(int64_t section) const;
  EdgeInsets edgeInsetsForCellDividerStyleInsets(uint64_t mask) const;
  bool allowDividerAtIndexPath(const IndexPath& path, uint64_t position, uint64_t kind) const;

  // Inlays.
  bool isItemInlaidAtIndexPath(const IndexPath& path) const { return inlaid_.contains(path); }
  std::vector<IndexPath> indexPathsForInlaidItems() const { return {inlaid_.begin(), inlaid_.end()}; }
  void applyInlayToItemAtIndexPath(const IndexPath& path, bool animated);
  void removeInlayFromItemAtIndexPath(const IndexPath& path, bool animated);
  void applyInlayToAllItemsAnimated(bool animated);
  void removeInlayFromAllItemsAnimated(bool animated);
  void resetIndexPathsForInlaidItems();

  // Layout updates: animated, an empty batch update; otherwise the kit flow layout replaced by
  // a copy of itself (a layout of another class stays, and the completion never runs).
  void updateAnimated(bool animated) { updateLayoutAnimated(animated, nullptr); }
  void updateLayoutAnimated(bool animated, std::function<void(bool finished)> completion);

  // Drawing.
  static double minPixelOffset();
  static int backgroundCacheKey(bool isCard, bool isGrouped, bool isTop, bool isBottom,
                                bool isHighlighted);
  static BackgroundTable cellBackgroundCache() { return {}; }
  static ImagePtr resizableImage(const ImagePtr& image);
  static ImagePtr cellBackgroundImage(KRVx_VNTCollectionViewStyleController& controller,
                                      uint64_t position, const IndexPath& path, uint64_t kind);
  // The divider line of the element, or none: a layer covering the line's stroke (the line
  // runs across the bottom of the bounds, one divider height thick, centred on maxY - h / 2),
  // filled with the divider colour.
  static std::shared_ptr<platform::Layer> dividerLine(
      const KRVx_VNTCollectionViewStyleController* controller, const platform::Rect& cellBounds,
      uint64_t position, const IndexPath& path, uint64_t kind);
  static void applyBackgroundPath(KRVx_VNTPath& path, const platform::Rect& rect, bool isTop,
                                  bool isBottom, bool isCard, double radius);
  static void applyBorderPath(KRVx_VNTPath& path, const platform::Rect& rect, bool isTop,
                              bool isBottom, bool isCard, double radius);
  static void applyDividerPath(platform::BitmapContext& context, const platform::Rect& bounds,
                               bool isCard, double dividerHeight, const EdgeInsets& insets);

 private:
  template <typename T>
  bool setDrawing(T& field, const T& value);
  int64_t itemCount(int64_t section) const;

  std::weak_ptr<KRVx_VNTCollectionView> collectionView_;
  std::weak_ptr<VNTCollectionViewStyleDelegate> delegate_;
  uint64_t cellStyle_ = 0;
  uint64_t sectionHeaderStyle_ = 0;
  uint64_t sectionItemStyle_ = 0;
  uint64_t sectionFooterStyle_ = 0;
  Color innerBackgroundColor_{1, 1, 1, 1};
  std::vector<Color> highlightedInnerGradientColors_;
  Color borderColor_{0, 0, 0, 0.05};
  double borderRadius_ = 1.5;
  double borderWidth_ = 1;
  Color shadowColor_{0, 0, 0, 0.1};
  double shadowWidth_ = 1;
  platform::Size shadowOffset_{0, 1};
  uint64_t inkTouchStyle_ = 0;
  uint64_t cellDividerStyle_ = 2;
  uint64_t cellDividerStyleInsets_ = 0;
  EdgeInsets cellDividerInsets_;
  Color cellDividerColor_;
  double cellDividerHeight_ = 1;
  uint64_t accessoryType_ = 0;
  uint64_t headerAccessoryType_ = 0;
  uint64_t footerAccessoryType_ = 0;
  EdgeInsets accessoryInsets_{0, 16, 0, 16};
  uint64_t cellLayoutType_ = 0;
  int64_t gridColumnCount_ = 2;
  double gridPadding_ = 4;
  bool allowsItemInlay_ = false;
  bool allowsMultipleItemInlays_ = false;
  bool inlaysItemWhenEditing_ = true;
  bool shouldAnimateCellsOnAppearance_ = false;
  bool willAnimateCellsOnAppearance_ = false;
  bool usesDarkTheme_ = false;
  std::shared_ptr<const KRVx_VNTColorGroup> backgroundColorGroup_;
  mutable std::optional<Color> resourcesBackgroundColor_;
  bool shouldInvalidateLayout_ = false;
  // Keyed by the colour's components.
  std::map<std::tuple<double, double, double, double>, BackgroundTable> cellBackgroundCaches_;
  std::set<IndexPath> inlaid_;
};
