/*
 * A reusable list cell that hosts one content view built from a content-view object and draws the
 * style controller's background, divider, ink ripple, trailing accessory and editing controls
 * around it. The kit's layout attributes drive styling: applyLayoutAttributes resets per-element
 * state when the element changes, stops early if the model no longer knows the index path, then
 * applies the style and repositions the controls with placeControls. The model fills the content
 * with updateCellWithObject, which keeps the content view while its class stays the same.
 * contentViewInsets combines the stored insets with the widths of whichever controls are showing,
 * so layoutSubviews, placeControls and updateCellWithObject all size the content container the
 * same way.
 */
#include "uikit/vnt_collection_view_cell.h"

#include <utility>

#include "platform/animation/transaction.h"
#include "platform/graphics/named_image.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/collection_view_style_controller.h"
#include "uikit/color_group.h"
#include "uikit/icon.h"
#include "uikit/image_blend.h"
#include "uikit/text_content_view.h"
#include "uikit/utilities.h"
#include "uikit/vnt_collection_view.h"

namespace vnt_cell_detail {

// Icon types of the accessories.
constexpr uint64_t kChevronRightIcon = 10;
constexpr uint64_t kCheckIcon = 8;
constexpr uint64_t kInfoIcon = 17;
// The grey tone the disclosure chevron is drawn in.
constexpr int64_t kChevronTone = 6;

// Zero for a missing control, so the inset sums treat an absent control as taking no room.
double ImageWidth(const std::shared_ptr<platform::ImageView>& view) {
  return view ? view->bounds().size.width : 0;
}

// Takes the view out of the hierarchy and clears the pointer, so a later need creates a fresh
// view; null does nothing.
void Drop(std::shared_ptr<platform::ImageView>& view) {
  if (!view) return;
  view->removeFromSuperview();
  view.reset();
}

// The platform's white is opaque RGBA white here.
bool IsWhite(const platform::Color& color) { return color == platform::Color{1, 1, 1, 1}; }

}  // namespace vnt_cell_detail

// commonInit runs only after View::make, so the subviews are sized from the given frame; the
// default empty frame gives zero-sized subviews and a ripple radius of 0.
std::shared_ptr<KRVx_VNTCollectionViewCell> KRVx_VNTCollectionViewCell::create(
    const platform::Rect& frame) {
  auto cell = View::make<KRVx_VNTCollectionViewCell>(frame);
  cell->commonInit();
  return cell;
}

// The factory always creates cells with an empty frame; the collection view sizes them later
// through layout attributes.
KRVx_VNTCellClass KRVx_VNTCollectionViewCell::cellClass() {
  return {"KRVx_VNTCollectionViewCell",
          []() -> std::shared_ptr<platform::CollectionReusableView> { return create(); }};
}

// The index path and collection view are ignored; only the object and the width matter.
double KRVx_VNTCollectionViewCell::heightForObject(const ZOVContentViewObject& object,
                                                   double itemWidth, const IndexPath& /*path*/,
                                                   const platform::CollectionView* /*view*/) {
  return KRVx_ZOVHeightForObject(object, itemWidth);
}

// Subview order sets drawing order: background view first, then the content view, then the
// divider, with the ink above everything so the ripple covers the whole cell.
void KRVx_VNTCollectionViewCell::commonInit() {
  const platform::Rect bounds = this->bounds();
  backgroundImageView_ = platform::ImageView::create(bounds);
  setBackgroundView(backgroundImageView_);
  // The background image reaches past the cell to draw the card's shadow.
  setClipsToBounds(false);
  // Made now so that it stays behind the divider and the ink.
  contentView();
  dividerView_ = platform::ImageView::create(bounds);
  addSubview(dividerView_);
  inkView_ = KRVx_WKCInkView::create(bounds);
  // The ripple radius is fixed to the width at creation; it is not updated when the cell later
  // resizes.
  inkView_->setMaxRippleRadius(bounds.size.width);
  addSubview(inkView_);
}

// Null when there is no content view, or when the content view is not a ZOVContentView.
ZOVContentView* KRVx_VNTCollectionViewCell::content() const {
  return dynamic_cast<ZOVContentView*>(objectContentView_.get());
}

bool KRVx_VNTCollectionViewCell::laysOutRightToLeft() const {
  return KRVx_zov_shouldRelayoutSubviewsForRTL(*this);
}

// Objects whose content view class differs from the last one replace the content view. Otherwise
// the existing view is reused and updated, which is what keeps one view per class across reuse.
void KRVx_VNTCollectionViewCell::updateCellWithObject(
    const std::shared_ptr<ZOVContentViewObject>& object) {
  // A null object leaves the cell exactly as it was.
  if (!object) return;
  const KRVx_ZOVContentViewClass& wanted = object->contentViewClass();
  // Classes are compared by address, not by name, so two separate class instances with the same
  // name still replace the view.
  if (objectContentView_ && objectContentViewClass_ != &wanted) {
    objectContentView_->removeFromSuperview();
    objectContentView_.reset();
    objectContentViewClass_ = nullptr;
  }
  if (!objectContentView_) {
    const auto& container = contentView();
    // The container gets its final inset frame before the view is made, so the new view starts at
    // the container's full size and then follows it through the autoresizing mask.
    container->setFrame(platform::InsetRect(bounds(),
                                            contentViewInsets()));
    container->setClipsToBounds(true);
    const platform::Size size = container->bounds().size;
    objectContentView_ = wanted.makeView({0, 0, size.width, size.height});
    // If the class makes no view, the cell stays empty and the recorded class stays null, so the
    // next object tries again.
    if (!objectContentView_) return;
    objectContentViewClass_ = &wanted;
    objectContentView_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                                            platform::kViewAutoresizingFlexibleHeight);
    // Runs before the view is added, so its labels take the current inner colour from their first
    // frame.
    updateLabelBackgroundColor();
    container->addSubview(objectContentView_);
  }
  // Editing turns off touches in the content unless interactions are allowed while editing.
  objectContentView_->setUserInteractionEnabled(shouldEnableCellInteractions());
  // Selection is handed over before the object, so the content view never shows the new object
  // with the previous row's selection.
  if (ZOVContentView* view = content()) {
    view->setSelected(isSelected());
    view->updateViewWithObject(object);
  }
  objectContentView_->setNeedsLayout();
}

// updateInterfaceForEditing refreshes the content's interaction flag and, while editing, creates
// any control the current state mask needs. Ink animations stop at once so no ripple carries over
// to the next row.
void KRVx_VNTCollectionViewCell::prepareForReuse() {
  CollectionViewCell::prepareForReuse();
  if (ZOVContentView* view = content()) view->prepareForReuse();
  updateInterfaceForEditing();
  inkView_->cancelAllAnimationsAnimated(false);
  // The layout hides the cell being dragged; a reused cell shows again.
  setHidden(false);
}

// The stored insets hold left and right on screen, but controls are added by leading and trailing
// side, then mapped back. For example, LTR editing with a 24-point handle, a 24-point mark,
// accessory insets of 16 and stored insets of zero gives {0, 40, 0, 40}.
platform::EdgeInsets KRVx_VNTCollectionViewCell::contentViewInsets() const {
  const bool rtl = laysOutRightToLeft();
  double leading = rtl ? contentViewInsets_.right : contentViewInsets_.left;
  double trailing = rtl ? contentViewInsets_.left : contentViewInsets_.right;
  // Controls add room only while editing and only if the state mask asks for them; an existing but
  // hidden control adds nothing.
  if (editing_ && shouldShowReorderControl()) {
    leading += accessoryInsets_.left + vnt_cell_detail::ImageWidth(reorderImageView_);
  }
  // The mark and the accessory share the trailing side, so while the mark shows the accessory's
  // width is not added.
  if (editing_ && shouldShowSelectorControl()) {
    trailing += accessoryInsets_.right + vnt_cell_detail::ImageWidth(selectorImageView_);
  } else if (accessoryType_ != KRVx_VNTCellAccessoryNone) {
    trailing += accessoryInsets_.right + vnt_cell_detail::ImageWidth(accessoryImageView_);
  }
  // In RTL the trailing total goes on the left and the leading total on the right.
  return {contentViewInsets_.top, rtl ? trailing : leading, contentViewInsets_.bottom,
          rtl ? leading : trailing};
}

// The background image grows by the outsets on every side, for example outsets {2, 4, 6, 4} on a
// 320×48 cell give the frame (-4, -2, 328, 56). The ink and divider cover exactly the bounds.
void KRVx_VNTCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const platform::Rect bounds = this->bounds();
  contentView()->setFrame(platform::InsetRect(bounds, contentViewInsets()));
  const EdgeInsets& out = backgroundImageViewOutsets_;
  backgroundImageView_->setFrame({bounds.origin.x - out.left, bounds.origin.y - out.top,
                                  bounds.size.width + out.left + out.right,
                                  bounds.size.height + out.top + out.bottom});
  inkView_->setFrame(bounds);
  dividerView_->setFrame(bounds);
}

// The base class applies the frame first, so bounds() already matches the new attributes when the
// kit styling reads it.
void KRVx_VNTCollectionViewCell::applyLayoutAttributes(
    const platform::CollectionViewLayoutAttributes& attributes) {
  CollectionViewCell::applyLayoutAttributes(attributes);
  // If the model no longer knows the path, placeControls is skipped, so the content keeps the
  // frame it had for the previous element.
  if (const auto* kit = dynamic_cast<const KRVx_VNTCollectionViewLayoutAttributes*>(&attributes)) {
    if (!applyKitAttributes(*kit)) return;
  }
  placeControls();
}

// The order matters: per-element state is reset first, then the model is checked, and only then is
// the style applied. For a vanished path the cell therefore records the new path and loses its
// accessory, but keeps its previous background, insets and colours.
bool KRVx_VNTCollectionViewCell::applyKitAttributes(
    const KRVx_VNTCollectionViewLayoutAttributes& attributes) {
  const uint64_t kind = attributes.elementKind();
  const uint64_t position = attributes.sectionOrdinalPosition();
  const IndexPath path = attributes.indexPath();
  const auto& style = attributes.styleController();

  // indexPath_ starts empty, so the first attributes always count as another element.
  if (kind != elementKind_ || indexPath_ != path) {
    // Another element: whatever the last one showed goes.
    accessoryType_ = KRVx_VNTCellAccessoryNone;
    dropControls();
    elementKind_ = kind;
    indexPath_ = path;
  }
  // No style, no collection view or no model skips the check, and styling goes ahead.
  if (auto view = style ? style->collectionView() : nullptr) {
    // While an element is being removed the model no longer knows its path: its style stays.
    if (auto model = view->model(); model && !model->isValidIndexPath(path)) return false;
  }
  // Position, accessory insets and accessory type apply to every kind. The state mask and editing
  // flag are updated only for items, so headers and footers keep whatever values they last had.
  sectionOrdinalPosition_ = position;
  accessoryInsets_ = attributes.accessoryInsets();
  setAccessoryType(attributes.accessoryType());
  if (kind == KRVx_VNTElementKindItem) {
    cellStateMask_ = attributes.cellStateMask();
    setEditing(attributes.isEditing());
  }

  // Without a style controller the background image is cleared.
  backgroundImageView_->setImage(
      style ? KRVx_VNTCollectionViewStyleController::cellBackgroundImage(*style, position, path,
                                                                        kind)
            : nullptr);
  // The divider layer is rebuilt on every application and is only made for a cell with non-zero
  // width and height. A zero-sized cell therefore shows no divider until the next application
  // after it gets a size.
  if (dividerLayer_) dividerLayer_->removeFromSuperlayer();
  dividerLayer_.reset();
  const platform::Rect bounds = this->bounds();
  if (style && bounds.size.width > 0 && bounds.size.height > 0) {
    dividerLayer_ = KRVx_VNTCollectionViewStyleController::dividerLine(style.get(), bounds,
                                                                       position, path, kind);
    if (dividerLayer_) dividerView_->layer()->addSublayer(dividerLayer_);
  }
  // Without a style both insets fall back to zero.
  contentViewInsets_ = style ? style->contentViewInsetsForCell() : EdgeInsets{};
  backgroundImageViewOutsets_ =
      style ? style->backgroundImageViewOutsetsForCell(path.section, position) : EdgeInsets{};

  if (style) {
    setInnerBackgroundColor(*style, path, kind);
    updateLabelBackgroundColor();
    updateInkLayer(*style, position, path);
  }
  // Stopped ripples vanish without animation before the appearance fade, so none from the previous
  // element is drawn.
  inkView_->cancelAllAnimationsAnimated(false);
  if (style) updateAppearanceAnimation(*style, attributes.animateCellsOnAppearanceDelay());
  return true;
}

// Used only when the cell starts showing another element; the next need creates each control
// again.
void KRVx_VNTCollectionViewCell::dropControls() {
  vnt_cell_detail::Drop(accessoryImageView_);
  vnt_cell_detail::Drop(reorderImageView_);
  vnt_cell_detail::Drop(selectorImageView_);
}

// The content frame is set first, so the content moves in the same animation as the controls.
// direction flips every slide in RTL.
void KRVx_VNTCollectionViewCell::placeControls() {
  const double direction = laysOutRightToLeft() ? -1 : 1;
  contentView()->setFrame(
      platform::InsetRect(bounds(), contentViewInsets()));
  // Applied inside the animation of an animated layout change, these slide the controls in from
  // the cell's edges as they fade in, and the accessory out towards the leading side.
  const auto show = [](platform::View& view, bool shown, double slide) {
    view.setAlpha(shown ? 1 : 0);
    view.setTransform(shown ? platform::AffineTransform()
                            : platform::AffineTransform::translation(slide, 0));
  };
  // Each control is placed only if it already exists; views are made in updateInterfaceForEditing
  // and setAccessoryType.
  if (reorderImageView_) {
    show(*reorderImageView_, editing_ && shouldShowReorderControl(), -kControlSlide * direction);
  }
  if (selectorImageView_) {
    show(*selectorImageView_, editing_ && shouldShowSelectorControl(), kControlSlide * direction);
  }
  // The state mask is 0 outside editing, so the accessory gives way only while editing.
  if (accessoryImageView_) {
    // The accessory shows unless the selector bit is set, whatever the editing flag. When hidden
    // it slides 24 points towards the leading edge, for example to x − 24 in LTR.
    show(*accessoryImageView_, !shouldShowSelectorControl(), -kAccessorySlide * direction);
  }
  // The content's new frame lives in contentViewInsets, so a layout pass is needed to re-apply it.
  setNeedsLayout();
}

// The accessory view is created on first need and kept when the type later becomes None. Only its
// image and alpha are cleared then.
void KRVx_VNTCollectionViewCell::setAccessoryType(uint64_t type) {
  accessoryType_ = type;
  if (type != KRVx_VNTCellAccessoryNone && !accessoryImageView_) {
    accessoryImageView_ = platform::ImageView::create();
    accessoryImageView_->setUserInteractionEnabled(false);
    // It starts transparent without animation, so placeControls can fade it in rather than jumping
    // in.
    View::performWithoutAnimation([this] { accessoryImageView_->setAlpha(0); });
    addSubview(accessoryImageView_);
  }
  // Type None with no view yet does nothing beyond storing the type.
  if (!accessoryImageView_) return;
  switch (type) {
    case KRVx_VNTCellAccessoryNone:
      accessoryImageView_->setAlpha(0);
      accessoryImageView_->setImage(nullptr);
      break;
    case KRVx_VNTCellAccessoryDisclosureIndicator: {
      auto chevron = KRVx_VNTIcon::imageWithType(
          vnt_cell_detail::kChevronRightIcon,
          KRVx_VNTColorGroup::greyColors()->colorWithTone(vnt_cell_detail::kChevronTone), false);
      // The chevron is mirrored for RTL when its image is loaded; changing direction later does
      // not flip an existing image.
      if (chevron && laysOutRightToLeft()) chevron = KRVx_ZOVFlippedImageForRTL(*chevron);
      accessoryImageView_->setImage(std::move(chevron));
      break;
    }
    case KRVx_VNTCellAccessoryCheckmark:
      accessoryImageView_->setImage(KRVx_VNTIcon::templateImageWithType(vnt_cell_detail::kCheckIcon));
      break;
    case KRVx_VNTCellAccessoryDetailButton:
      accessoryImageView_->setImage(KRVx_VNTIcon::templateImageWithType(vnt_cell_detail::kInfoIcon));
      break;
    // Unknown types keep the previous image.
    default:
      break;
  }
  // The accessory is always placed on the trailing side.
  updateAccessoryView(*accessoryImageView_, false);
}

// The view is centred half its image width plus the side's inset from the chosen edge. A 24-point
// image with a trailing inset of 16 on a 320-point LTR cell gets x = 320 − 28 = 292; the leading
// side gets 28.
void KRVx_VNTCollectionViewCell::updateAccessoryView(platform::ImageView& view, bool leading) {
  const platform::Size size = view.image() ? view.image()->size() : platform::Size{};
  // A view with no image gets a zero size and sits exactly one inset from the edge.
  const double half = size.width * 0.5 + (leading ? accessoryInsets_.left : accessoryInsets_.right);
  const platform::Rect bounds = this->bounds();
  // Leading means the left edge in LTR and the right edge in RTL; trailing is the other side.
  const bool leftEdge = laysOutRightToLeft() != leading;
  const double x = leftEdge ? bounds.origin.x + half : bounds.origin.x + bounds.size.width - half;
  const double y = bounds.origin.y + bounds.size.height / 2;
  // Done without animation so a control never flies from its old spot; only alpha and transform
  // animate, in placeControls.
  View::performWithoutAnimation([&] {
    view.setCenter({x, y});
    const platform::Rect current = view.bounds();
    view.setBounds({current.origin.x, current.origin.y, size.width, size.height});
  });
}

// The animated argument is ignored; motion comes from the layout pass that follows.
void KRVx_VNTCollectionViewCell::setEditing(bool editing, bool /*animated*/) {
  editing_ = editing;
  updateInterfaceForEditing();
}

// Outside editing no controls are made or removed; existing ones stay for placeControls to hide.
void KRVx_VNTCollectionViewCell::updateInterfaceForEditing() {
  if (objectContentView_) objectContentView_->setUserInteractionEnabled(shouldEnableCellInteractions());
  if (!editing_) return;
  // Implicit layer actions are off while new controls are built, so their starting alpha and
  // offset apply at once, before any layout animation.
  platform::TransactionScope transaction;
  platform::Transaction::setDisableActions(true);
  const bool rtl = laysOutRightToLeft();
  // New controls start off to the side: the handle 16 points towards the leading edge, the mark 16
  // towards the trailing edge, mirrored in RTL.
  const double slide = rtl ? -kControlSlide : kControlSlide;
  // Each control is given its final centre and size while transparent and offset, so placeControls
  // only has to clear the offset and set alpha to 1.
  const auto make = [&](const char* name, double offset, bool leading) {
    auto view = platform::ImageView::create();
    view->setImage(platform::ImageNamed(name));
    view->setAlpha(0);
    view->setTransform(platform::AffineTransform::translation(offset, 0));
    updateAccessoryView(*view, leading);
    // Pinned to its own edge when the cell changes size.
    const uint32_t pinnedEdge = leading != rtl ? platform::kViewAutoresizingFlexibleRightMargin
                                               : platform::kViewAutoresizingFlexibleLeftMargin;
    view->setAutoresizingMask(pinnedEdge | platform::kViewAutoresizingFlexibleTopMargin |
                              platform::kViewAutoresizingFlexibleBottomMargin);
    addSubview(view);
    return view;
  };
  // Controls are created only if missing, so repeated editing passes reuse them.
  if (shouldShowReorderControl() && !reorderImageView_) {
    reorderImageView_ = make(kReorderImageName, -slide, true);
  }
  if (shouldShowSelectorControl() && !selectorImageView_) {
    selectorImageView_ = make(kUnselectedImageName, slide, false);
  }
}

// The base state and the content view are always updated. The mark changes only while editing,
// with the selector bit set and a mark view present.
void KRVx_VNTCollectionViewCell::setSelected(bool selected) {
  CollectionViewCell::setSelected(selected);
  if (ZOVContentView* view = content()) view->setSelected(selected);
  if (!editing_ || !shouldShowSelectorControl() || !selectorImageView_) return;
  // The block owns its own pointer to the mark, so the mark stays alive until the 0.3-second
  // cross-fade finishes.
  auto selector = selectorImageView_;
  View::transitionWithView(selector, kSelectionTransitionDuration,
                           platform::kViewAnimationOptionTransitionCrossDissolve, [selector, selected] {
                             selector->setImage(platform::ImageNamed(
                                 selected ? kSelectedImageName : kUnselectedImageName));
                           });
  setNeedsLayout();
}

// Precedence: the style's own inner colour first; for a header or footer of style 1 the collection
// view's background colour, which may be empty; a non-empty delegate answer overrides both. Items
// consult only the item delegate, and other kinds keep the style colour.
void KRVx_VNTCollectionViewCell::setInnerBackgroundColor(
    const KRVx_VNTCollectionViewStyleController& style, const IndexPath& indexPath,
    uint64_t elementKind) {
  std::optional<Color> color = style.innerBackgroundColor();
  auto delegate = style.delegate();
  const int64_t section = indexPath.section;
  // Empty when the style has no collection view, or when the view has no background colour.
  const auto listBackground = [&]() -> std::optional<Color> {
    auto view = style.collectionView();
    return view ? view->backgroundColor() : std::nullopt;
  };
  switch (elementKind) {
    case KRVx_VNTElementKindFooter:
      if (style.sectionFooterStyleAtSection(section) == 1) color = listBackground();
      if (delegate) {
        if (auto answer = delegate->innerBackgroundColorForFooterAtSection(section)) color = answer;
      }
      break;
    case KRVx_VNTElementKindHeader:
      if (style.sectionHeaderStyleAtSection(section) == 1) color = listBackground();
      if (delegate) {
        if (auto answer = delegate->innerBackgroundColorForHeaderAtSection(section)) color = answer;
      }
      break;
    case KRVx_VNTElementKindItem:
      // An empty answer from the delegate leaves the colour unchanged.
      if (delegate) {
        if (auto answer = delegate->innerBackgroundColorAtIndexPath(indexPath)) color = answer;
      }
      break;
    default:
      break;
  }
  // Nothing is applied here; updateLabelBackgroundColor passes it to the labels.
  innerBackgroundColor_ = color;
}

// Only text content views are affected; labels of other content views keep their own colours.
void KRVx_VNTCollectionViewCell::updateLabelBackgroundColor() {
  auto* text = dynamic_cast<KRVx_ZOVTextContentView*>(objectContentView_.get());
  if (!text) return;
  // Opaque labels over the cell's own fill.
  if (text->textLabel()) text->textLabel()->setBackgroundColor(innerBackgroundColor_);
  if (text->detailTextLabel()) text->detailTextLabel()->setBackgroundColor(innerBackgroundColor_);
}

// The ink colour is chosen from the item delegate's colour for any element kind, with the style
// colour as fallback, unlike setInnerBackgroundColor.
void KRVx_VNTCollectionViewCell::updateInkLayer(const KRVx_VNTCollectionViewStyleController& style,
                                                uint64_t /*position*/,
                                                const IndexPath& indexPath) {
  Color color = style.innerBackgroundColor();
  if (auto delegate = style.delegate()) {
    if (auto answer = delegate->innerBackgroundColorAtIndexPath(indexPath)) color = *answer;
  }
  // Only exact opaque white selects the grey group; any other colour, even one close to white,
  // gets a group derived from that colour.
  const auto group = vnt_cell_detail::IsWhite(color)
                         ? KRVx_VNTColorGroup::greyColors()
                         : KRVx_VNTColorGroup::colorGroupFromTargetColor(color);
  // If no group is derived, the ink keeps its previous colour.
  if (group) inkView_->setInkColor(group->buttonInkColor());
}

// With appearance animation on, the content and divider are always reset to transparent. They fade
// back only if the style's appearance phase is already under way.
void KRVx_VNTCollectionViewCell::updateAppearanceAnimation(
    const KRVx_VNTCollectionViewStyleController& style, double delay) {
  if (!style.shouldAnimateCellsOnAppearance()) return;
  const auto& container = contentView();
  container->setAlpha(0);
  dividerView_->setAlpha(0);
  // Until the style controller's appearance phase begins the cell stays transparent.
  if (style.willAnimateCellsOnAppearance()) return;
  // The block owns its own pointers to the container and divider, so both stay alive through the
  // delayed fade.
  auto divider = dividerView_;
  View::animateWithOptions(style.animateCellsOnAppearanceDuration(), delay,
                           platform::kViewAnimationOptionCurveEaseOut, [container, divider] {
                             container->setAlpha(1);
                             divider->setAlpha(1);
                           });
}

// An empty string while the cell has no content view.
std::string KRVx_VNTCollectionViewCell::accessibilityLabel() const {
  return objectContentView_ ? objectContentView_->accessibilityLabel() : std::string();
}

std::string KRVx_VNTCollectionViewCell::accessibilityValue() const {
  return objectContentView_ ? objectContentView_->accessibilityValue() : std::string();
}

// The content view's traits win unless they are None, in which case the cell's own traits stand.
uint64_t KRVx_VNTCollectionViewCell::accessibilityTraits() const {
  const uint64_t own = objectContentView_ ? objectContentView_->accessibilityTraits()
                                          : platform::kAccessibilityTraitNone;
  return own != platform::kAccessibilityTraitNone ? own : CollectionViewCell::accessibilityTraits();
}

// The cell never becomes first responder itself; without a content view this returns false.
bool KRVx_VNTCollectionViewCell::becomeFirstResponder() {
  return objectContentView_ && objectContentView_->becomeFirstResponder();
}

bool KRVx_VNTCollectionViewCell::resignFirstResponder() {
  // The base resign runs first in every case; the return value reports only the content view's
  // resign.
  CollectionViewCell::resignFirstResponder();
  return objectContentView_ && objectContentView_->resignFirstResponder();
}
