#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/animation/layer.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/collection_reusable_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/index_path.h"
#include "uikit/content_view.h"
#include "uikit/ink_view.h"
#include "uikit/vnt_collection_view_model_delegate.h"

class KRVx_VNTCollectionViewStyleController;
class KRVx_VNTCollectionViewLayoutAttributes;

// Bits of a cell's state mask while editing.
inline constexpr uint64_t KRVx_VNTCellStateShowsSelector = 1;
inline constexpr uint64_t KRVx_VNTCellStateShowsReorder = 2;

// Accessories on a cell's trailing side.
enum KRVx_VNTCellAccessoryType : uint64_t {
  KRVx_VNTCellAccessoryNone = 0,
  KRVx_VNTCellAccessoryDisclosureIndicator = 1,
  KRVx_VNTCellAccessoryCheckmark = 2,
  KRVx_VNTCellAccessoryDetailButton = 3,
};

// The kit list's cell, used for items, section headers and section footers alike. It shows one
// content view made from a content-view object (kept while the objects that follow want the same
// view class), the style controller's background image and divider line for its place in the
// section, an ink ripple over the whole cell, and, while editing, a reorder handle on the leading
// side and a selection mark on the trailing side; outside editing an accessory may show on the
// trailing side. Right to left swaps the sides. Geometry and style arrive with the kit's layout
// attributes; the model fills the cell with updateCellWithObject. Made with create; main thread
// only.
class KRVx_VNTCollectionViewCell : public platform::CollectionViewCell,
                                   public KRVx_VNTContentObjectCell {
 public:
  using Color = platform::Color;
  using EdgeInsets = platform::EdgeInsets;
  using IndexPath = platform::IndexPath;

  // How far the editing controls slide in from their edge, and the accessory out towards the
  // leading side, while they fade.
  static constexpr double kControlSlide = 16;
  static constexpr double kAccessorySlide = 24;
  static constexpr double kSelectionTransitionDuration = 0.3;
  // The application images of the editing controls.
  static constexpr const char kReorderImageName[] = "vnt_cell_reorder";
  static constexpr const char kUnselectedImageName[] = "vnt_cell_unselected";
  static constexpr const char kSelectedImageName[] = "vnt_cell_selected";

  static std::shared_ptr<KRVx_VNTCollectionViewCell> create(const platform::Rect& frame = {});
  // The class the model registers and makes cells of.
  static KRVx_VNTCellClass cellClass();
  // The height the object's content view class answers for the width; 0 when it answers none.
  static double heightForObject(const ZOVContentViewObject& object, double itemWidth,
                                const IndexPath& indexPath,
                                const platform::CollectionView* collectionView);

  KRVx_VNTCollectionViewCell() = default;

  // Makes (or keeps) the content view of the object's class and hands it the object.
  void updateCellWithObject(const std::shared_ptr<ZOVContentViewObject>& object) override;

  void prepareForReuse() override;
  void layoutSubviews() override;
  // Plain attributes only place the cell and its controls; the kit's also style it.
  void applyLayoutAttributes(const platform::CollectionViewLayoutAttributes& attributes) override;
  // Also the content view's; while editing with a selection mark, the mark cross-fades.
  void setSelected(bool selected) override;

  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { setEditing(editing, false); }
  // The flag is stored and the controls made as needed; their motion comes with the layout.
  void setEditing(bool editing, bool animated);
  bool allowsCellInteractionsWhileEditing() const { return allowsCellInteractionsWhileEditing_; }
  void setAllowsCellInteractionsWhileEditing(bool allows) override {
    allowsCellInteractionsWhileEditing_ = allows;
  }
  bool shouldEnableCellInteractions() const {
    return !editing_ || allowsCellInteractionsWhileEditing_;
  }
  bool shouldShowReorderControl() const {
    return (cellStateMask_ & KRVx_VNTCellStateShowsReorder) != 0;
  }
  bool shouldShowSelectorControl() const {
    return (cellStateMask_ & KRVx_VNTCellStateShowsSelector) != 0;
  }

  uint64_t accessoryType() const { return accessoryType_; }
  void setAccessoryType(uint64_t type);
  // The left value spaces the leading control from its edge and the right value the trailing
  // ones, whichever way the cell lays out.
  EdgeInsets accessoryInsets() const { return accessoryInsets_; }
  void setAccessoryInsets(const EdgeInsets& insets) { accessoryInsets_ = insets; }
  // The stored insets grown by the controls on show: the reorder handle on the leading side,
  // the selection mark (or else the accessory) on the trailing side.
  EdgeInsets contentViewInsets() const;
  void setContentViewInsets(const EdgeInsets& insets) { contentViewInsets_ = insets; }
  EdgeInsets backgroundImageViewOutsets() const { return backgroundImageViewOutsets_; }
  void setBackgroundImageViewOutsets(const EdgeInsets& outsets) {
    backgroundImageViewOutsets_ = outsets;
  }

  uint64_t elementKind() const { return elementKind_; }
  const std::optional<IndexPath>& indexPath() const { return indexPath_; }
  uint64_t sectionOrdinalPosition() const { return sectionOrdinalPosition_; }
  void setSectionOrdinalPosition(uint64_t position) { sectionOrdinalPosition_ = position; }
  uint64_t cellStateMask() const { return cellStateMask_; }
  void setCellStateMask(uint64_t mask) { cellStateMask_ = mask; }
  const std::optional<Color>& innerBackgroundColor() const { return innerBackgroundColor_; }

  const std::shared_ptr<platform::View>& objectContentView() const { return objectContentView_; }
  // The content view as a content view; null while there is none.
  ZOVContentView* content() const;
  const std::shared_ptr<KRVx_WKCInkView>& inkView() const { return inkView_; }
  const std::shared_ptr<platform::ImageView>& backgroundImageView() const {
    return backgroundImageView_;
  }
  const std::shared_ptr<platform::ImageView>& dividerView() const { return dividerView_; }
  const std::shared_ptr<platform::Layer>& dividerLayer() const { return dividerLayer_; }
  // Each exists from its first need until the cell shows another element.
  const std::shared_ptr<platform::ImageView>& accessoryImageView() const {
    return accessoryImageView_;
  }
  const std::shared_ptr<platform::ImageView>& editingReorderImageView() const {
    return reorderImageView_;
  }
  const std::shared_ptr<platform::ImageView>& editingSelectorImageView() const {
    return selectorImageView_;
  }

  // The steps of styling, each on its own.
  void updateInterfaceForEditing();
  // Centres the control on the cell's leading or trailing edge, spaced by the accessory insets,
  // sized to its image.
  void updateAccessoryView(platform::ImageView& view, bool leading);
  void setInnerBackgroundColor(const KRVx_VNTCollectionViewStyleController& style,
                               const IndexPath& indexPath, uint64_t elementKind);
  void updateLabelBackgroundColor();
  void updateInkLayer(const KRVx_VNTCollectionViewStyleController& style, uint64_t position,
                      const IndexPath& indexPath);
  void updateAppearanceAnimation(const KRVx_VNTCollectionViewStyleController& style,
                                 double delay);

  // The content view speaks and takes the focus for the cell.
  std::string accessibilityLabel() const override;
  std::string accessibilityValue() const override;
  uint64_t accessibilityTraits() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

 private:
  void commonInit();
  bool laysOutRightToLeft() const;
  // The kit attributes' styling; false when the model no longer knows the element.
  bool applyKitAttributes(const KRVx_VNTCollectionViewLayoutAttributes& attributes);
  void dropControls();
  void placeControls();

  std::shared_ptr<platform::ImageView> backgroundImageView_;
  std::shared_ptr<platform::ImageView> dividerView_;
  std::shared_ptr<platform::Layer> dividerLayer_;
  std::shared_ptr<KRVx_WKCInkView> inkView_;
  std::shared_ptr<platform::ImageView> accessoryImageView_;
  std::shared_ptr<platform::ImageView> reorderImageView_;
  std::shared_ptr<platform::ImageView> selectorImageView_;
  std::shared_ptr<platform::View> objectContentView_;
  const KRVx_ZOVContentViewClass* objectContentViewClass_ = nullptr;

  uint64_t accessoryType_ = KRVx_VNTCellAccessoryNone;
  EdgeInsets accessoryInsets_;
  EdgeInsets contentViewInsets_;
  EdgeInsets backgroundImageViewOutsets_;
  uint64_t elementKind_ = 0;
  std::optional<IndexPath> indexPath_;
  uint64_t sectionOrdinalPosition_ = 0;
  uint64_t cellStateMask_ = 0;
  bool editing_ = false;
  bool allowsCellInteractionsWhileEditing_ = true;
  std::optional<Color> innerBackgroundColor_;
};
