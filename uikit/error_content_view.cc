/*
 * Implements the error row's view class and view. The class measures the title and detail across
 * the text column and passes the sizes to KRVx_ZOVPlanErrorRow, whose plan yields both the row
 * height and, in layoutSubviews, every frame. The view builds its button and divider once in
 * initWithFrame, takes the image, button title and block in updateViewWithObject, and on a tap
 * runs the block or tells the delegate.
 */
#include "uikit/error_content_view.h"

#include "uikit/resources.h"
#include "uikit/typography.h"

namespace {

constexpr double kErrorButtonTitleSize = 18;

// A missing frame hides the view and leaves its old frame; a present one shows and places it.
void PlaceOrHide(platform::View& view, const std::optional<platform::Rect>& frame) {
  view.setHidden(!frame);
  if (frame) view.setFrame(*frame);
}

}  // namespace

const KRVx_ZOVErrorContentViewClass& KRVx_ZOVErrorContentViewClass::shared() {
  static const KRVx_ZOVErrorContentViewClass instance;
  return instance;
}

std::shared_ptr<platform::View> KRVx_ZOVErrorContentViewClass::makeView(
    const platform::Rect& frame) const {
  return KRVx_ZOVTextContentView::make<KRVx_ZOVErrorContentView>(*this, frame);
}

std::optional<double> KRVx_ZOVErrorContentViewClass::heightForObject(
    const ZOVContentViewObject& object, double width) const {
  // Measures with the same plan layoutSubviews lays out by, so a row sized by this height fits its
  // parts.
  return planForObject(&object, width).height;
}

platform::TextFont KRVx_ZOVErrorContentViewClass::textFont() const {
  return KRVx_ZOVTypography::tesslyMediumWithSize(14);
}

platform::TextFont KRVx_ZOVErrorContentViewClass::detailTextFont() const {
  return KRVx_ZOVTypography::tesslyRegularWithSize(14);
}

std::optional<platform::TableCellText> KRVx_ZOVErrorContentViewClass::detailTextFromObject(
    const ZOVContentViewObject* object) const {
  // Non-error objects and absent details give no detail text, so the plan leaves the detail out.
  const auto* error = dynamic_cast<const KRVx_ZOVErrorContentViewObject*>(object);
  if (!error || !error->detailText()) return std::nullopt;
  return platform::TableCellText(*error->detailText());
}

KRVx_ZOVErrorRowPlan KRVx_ZOVErrorContentViewClass::planForObject(
    const ZOVContentViewObject* object, double width) const {
  const auto padding = paddingFromObject(object);
  const auto insets = textInsetsFromObject(object);
  const double textX = padding.left + insets.left;
  // The text column: padding and insets on both sides come off the width; at width 320 the tests
  // find x 16 and width 288.
  const double textWidth = width - padding.left - padding.right - insets.left - insets.right;
  // Each text's whole height in its font: the texts wrap without a line limit.
  auto measure = [&](const std::optional<platform::TableCellText>& text,
                     const platform::TextFont& font) -> std::optional<double> {
    // An absent or empty text is not measured and gets no place in the plan.
    if (!text || text->empty()) return std::nullopt;
    return heightOfString(text, font, 0, platform::LineBreakMode::kWordWrapping, 0, nullptr,
                          textWidth);
  };
  const auto* error = dynamic_cast<const KRVx_ZOVErrorContentViewObject*>(object);
  std::optional<platform::Size> imageSize;
  if (error && error->errorImage()) imageSize = error->errorImage()->size();
  // The button is planned only when wantsRetryButton holds, the same test updateViewWithObject
  // uses to set the title and block.
  return KRVx_ZOVPlanErrorRow(width, textX, textWidth, imageSize,
                              measure(textFromObject(object), textFontFromObject(object)),
                              measure(detailTextFromObject(object),
                                      detailTextFontFromObject(object)),
                              error && error->wantsRetryButton());
}

void KRVx_ZOVErrorContentView::initWithFrame() {
  KRVx_ZOVTextContentView::initWithFrame();
  textLabel()->setTextAlignment(platform::TextAlignment::kCenter);
  detailTextLabel()->setTextAlignment(platform::TextAlignment::kCenter);

  const auto& resources = *KRVx_ZOVResources::sharedInstance();
  actionButton_ = platform::Button::create();
  actionButton_->setTitleColor(resources.actionColor(), platform::kControlStateNormal);
  actionButton_->setTitleColor(resources.darkTextColor(), platform::kControlStateHighlighted);
  actionButton_->setBackgroundImage(
      resources.highlightedBackgroundForHeight(KRVx_ZOVErrorRowPlan::kButtonHeight),
      platform::kControlStateHighlighted);
  actionButton_->setBackgroundColor(platform::Color::white(1));
  actionButton_->titleLabel()->setFont(
      KRVx_ZOVTypography::tesslyLightWithSize(kErrorButtonTitleSize));
  // The button holds this action and the view holds the button; a strong capture would let the
  // view keep itself alive, so it is captured weakly and a tap after the view is gone does
  // nothing.
  std::weak_ptr<View> weak = weak_from_this();
  actionButton_->addAction([weak](platform::Button& sender) {
    if (auto self = std::static_pointer_cast<KRVx_ZOVErrorContentView>(weak.lock())) {
      self->didTapButton(sender);
    }
  });

  divider_ = platform::View::create();
  divider_->setBackgroundColor(platform::Color::white(1));
  auto line = resources.cellDividerImage();
  dividerLine_ = platform::ImageView::create(
      line ? platform::Rect(0, 0, line->size().width, line->size().height) : platform::Rect());
  dividerLine_->setImage(line);
  dividerLine_->setContentMode(platform::ViewContentMode::kScaleToFill);
  dividerLine_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth);
  divider_->addSubview(dividerLine_);

  addSubview(actionButton_);
  addSubview(divider_);
}

void KRVx_ZOVErrorContentView::updateViewWithObject(
    const std::shared_ptr<ZOVContentViewObject>& object) {
  KRVx_ZOVTextContentView::updateViewWithObject(object);
  // Null for any object that is not an error object, which then shows no image, no button title
  // and no block.
  errorObject_ = std::dynamic_pointer_cast<KRVx_ZOVErrorContentViewObject>(object);
  imageView()->setImage(errorObject_ ? errorObject_->errorImage() : nullptr);
  // The button exists only where the row offers a retry; a block without a title is dropped,
  // so that nothing the row does not show can run it.
  if (errorObject_ && errorObject_->wantsRetryButton()) {
    // wantsRetryButton requires a button title, so the dereference has a value.
    actionButton_->setTitle(*errorObject_->buttonTitle(), platform::kControlStateNormal);
    errorHandler_ = errorObject_->errorHandler();
  } else {
    actionButton_->setTitle("", platform::kControlStateNormal);
    errorHandler_ = nullptr;
  }
  setNeedsLayout();
}

void KRVx_ZOVErrorContentView::layoutSubviews() {
  layoutTextSubviews([this] {
    // Views are made with the error view class, through makeView or create, so the downcast
    // matches.
    const auto& viewClass = static_cast<const KRVx_ZOVErrorContentViewClass&>(contentViewClass());
    // The width is the current bounds', so the plan here matches heightForObject at that width.
    const auto plan = viewClass.planForObject(object().get(), bounds().size.width);
    PlaceOrHide(*imageView(), plan.image);
    PlaceOrHide(*textLabel(), plan.title);
    PlaceOrHide(*detailTextLabel(), plan.detail);
    PlaceOrHide(*divider_, plan.divider);
    if (plan.divider) {
      const double lineHeight = dividerLine_->image() ? dividerLine_->image()->size().height : 1;
      dividerLine_->setFrame(platform::Rect(0, 0, plan.divider->size.width, lineHeight));
    }
    PlaceOrHide(*actionButton_, plan.button);
  });
}

void KRVx_ZOVErrorContentView::didTapButton(platform::Button& /*sender*/) {
  // The block outranks the delegate: with both set only the block runs, as the tap test checks.
  if (errorHandler_) {
    // A copy: the block may give the view another object.
    auto handler = errorHandler_;
    handler();
    return;
  }
  if (!errorObject_) return;
  // A local copy keeps the object alive for the call even if the delegate gives the view another
  // object.
  auto object = errorObject_;
  if (auto delegate = object->delegate()) delegate->tryAgainButtonWasTappedForObject(*object);
}
