/*
 * Implements a content view that shows a title label, a detail label and an image inside padding,
 * plus its class object, which answers per-object settings and falls back to class defaults when
 * the object is not a text content object. updateViewWithObject copies fonts, line counts,
 * colours, texts, image, enabled state and RTL setting from the object through the class, then
 * requests layout. layoutSubviews measures the labels' current text with heightOfString, stacks
 * title, gap and detail, positions that block and the image by vertical alignment, and sets frames
 * inside any running bounds-size animation. heightForObject uses the same height measurement and
 * text insets as layout. Accessibility answers come from the object when it is an
 * AccessibilityObject, otherwise from the label texts.
 */
#include "uikit/text_content_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "platform/animation/layer.h"
#include "platform/animation/transaction.h"
#include "platform/text/text_block.h"
#include "platform/ui/collection_reusable_view.h"
#include "uikit/resources.h"
#include "uikit/typography.h"

namespace {

const KRVx_ZOVTextContentViewObject* AsTextObject(const ZOVContentViewObject* object) {
  // Null for any object of another type; every ...FromObject method then falls back to the class
  // default.
  return dynamic_cast<const KRVx_ZOVTextContentViewObject*>(object);
}

// The accessibility attributes every platform object answers, when the object has them.
const platform::AccessibilityObject* AccessibleObject(const ZOVContentViewObject* object) {
  return dynamic_cast<const platform::AccessibilityObject*>(object);
}

// Plain or attributed, as the text is; no text clears the label.
void SetLabelText(platform::Label& label, const std::optional<platform::TableCellText>& text) {
  // When the label is a content label, its setters are used, which skip assignments that would not
  // change the text; any other label gets the base setters.
  auto* contentLabel = dynamic_cast<KRVx_ZOVTextContentViewLabel*>(&label);
  if (text && text->isAttributed()) {
    if (contentLabel) {
      contentLabel->setAttributedText(text->runs());
    } else {
      label.setAttributedText(text->runs());
    }
    return;
  }
  // No text, or plain text, sets a plain string, which is empty when there is no text.
  const std::string plain = text ? text->string() : std::string();
  if (contentLabel) {
    contentLabel->setText(plain);
  } else {
    label.setText(plain);
  }
}

platform::TableCellText LabelText(const platform::Label& label, bool attributed) {
  // The attributed flag chooses which of the label's two text properties is read back, so
  // measurement sees the same form that was set.
  if (attributed) return platform::TableCellText(label.attributedText());
  return platform::TableCellText(label.text());
}

// An opaque grey colour turned to the alpha; others as they are.
std::optional<platform::Color> Tweaked(const std::optional<platform::Color>& color, double alpha) {
  // E.g. an opaque grey (0.5, 0.5, 0.5, 1) with alpha 0 becomes (0.5, 0.5, 0.5, 0); red,
  // translucent grey and no colour pass unchanged.
  if (!KRVx_ZOVTextContentView::shouldTweakBackgroundColor(color)) return color;
  platform::Color tweaked = *color;
  tweaked.alpha = alpha;
  return tweaked;
}

bool InCollectionViewCell(const platform::View& view) {
  // Only the grandparent and great-grandparent are checked: a cell as the direct parent, or four
  // levels up, does not count.
  auto up = view.superview();
  up = up ? up->superview() : nullptr;
  if (!up) return false;
  if (dynamic_cast<platform::CollectionViewCell*>(up.get())) return true;
  up = up->superview();
  return up && dynamic_cast<platform::CollectionViewCell*>(up.get());
}

}  // namespace

void KRVx_ZOVTextContentViewLabel::setText(const std::string& text) {
  // Skipped only when the label holds no attributed text and the plain text is identical; with
  // attributed text present the plain assignment always goes through.
  if (attributedText().empty() && text == this->text()) return;
  Label::setText(text);
}

void KRVx_ZOVTextContentViewLabel::setAttributedText(std::vector<platform::TextRun> runs) {
  // Runs are compared through TableCellText equality; the assignment is skipped only when the
  // label already holds equal attributed text.
  if (!attributedText().empty() &&
      platform::TableCellText(runs) == platform::TableCellText(attributedText())) {
    return;
  }
  Label::setAttributedText(std::move(runs));
}

// Class answers.

const KRVx_ZOVTextContentViewClass& KRVx_ZOVTextContentViewClass::shared() {
  // Function-local static: one instance, built on first call and returned by reference ever after.
  static const KRVx_ZOVTextContentViewClass kClass;
  return kClass;
}

std::shared_ptr<platform::View> KRVx_ZOVTextContentViewClass::makeView(
    const platform::Rect& frame) const {
  return KRVx_ZOVTextContentView::make(*this, frame);
}

std::optional<double> KRVx_ZOVTextContentViewClass::heightForObject(
    const ZOVContentViewObject& object, double width) const {
  const platform::EdgeInsets padding = paddingFromObject(&object);
  const platform::EdgeInsets insets = textInsetsFromObject(&object);
  // E.g. padding 16 on each side, width 320, text height 40 and zero vertical insets: text
  // measured at 288 wide, result 40 + 16 + 16 = 72.
  return textHeightForObject(&object, width - padding.left - padding.right) + padding.top +
         insets.top + insets.bottom + padding.bottom;
}

platform::EdgeInsets KRVx_ZOVTextContentViewClass::padding() const {
  return KRVx_ZOVResources::sharedInstance()->cardContentPadding();
}

platform::TextFont KRVx_ZOVTextContentViewClass::textFont() const {
  return KRVx_ZOVTypography::body2Font();
}

platform::TextFont KRVx_ZOVTextContentViewClass::detailTextFont() const {
  return KRVx_ZOVTypography::body1Font();
}

std::shared_ptr<platform::Label> KRVx_ZOVTextContentViewClass::createTextLabel() const {
  return KRVx_ZOVTextContentViewLabel::create();
}

std::shared_ptr<platform::Label> KRVx_ZOVTextContentViewClass::createDetailTextLabel() const {
  return KRVx_ZOVTextContentViewLabel::create();
}

platform::EdgeInsets KRVx_ZOVTextContentViewClass::paddingFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  return text ? text->padding() : padding();
}

platform::TextFont KRVx_ZOVTextContentViewClass::textFontFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  // The object's font wins only when set; otherwise the class font.
  return text && text->textFont() ? *text->textFont() : textFont();
}

platform::TextFont KRVx_ZOVTextContentViewClass::detailTextFontFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  return text && text->detailTextFont() ? *text->detailTextFont() : detailTextFont();
}

int64_t KRVx_ZOVTextContentViewClass::numberOfTextLinesFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  // -1 on the object means use the class default; any other value, including 0, overrides it.
  return text && text->numberOfTextLines() != -1 ? text->numberOfTextLines() : numberOfTextLines();
}

int64_t KRVx_ZOVTextContentViewClass::numberOfDetailTextLinesFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  return text && text->numberOfDetailTextLines() != -1 ? text->numberOfDetailTextLines()
                                                       : numberOfDetailTextLines();
}

double KRVx_ZOVTextContentViewClass::verticalDistanceBetweenLabelsFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  return text ? text->verticalDistanceBetweenLabels() : verticalDistanceBetweenLabels();
}

int64_t KRVx_ZOVTextContentViewClass::contentVerticalAlignmentFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  // Non-text objects get alignment 0, which layout treats like any unlisted value: centred.
  return text ? text->contentVerticalAlignment() : 0;
}

bool KRVx_ZOVTextContentViewClass::enabledFromObject(const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  // Non-text objects count as enabled.
  return text ? text->isEnabled() : true;
}

bool KRVx_ZOVTextContentViewClass::shouldLayoutForRTLSettingFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  // Non-text objects follow the RTL setting, as initWithFrame's default does.
  return text ? text->shouldLayoutForRTL() : true;
}

std::optional<platform::TableCellText> KRVx_ZOVTextContentViewClass::textFromObject(
    const ZOVContentViewObject* object) const {
  // The title comes from any TableTitleCellObject, not only text content objects.
  const auto* cell = dynamic_cast<const platform::TableTitleCellObject*>(object);
  return cell ? cell->title() : std::nullopt;
}

std::optional<platform::TableCellText> KRVx_ZOVTextContentViewClass::detailTextFromObject(
    const ZOVContentViewObject* object) const {
  const auto* cell = dynamic_cast<const platform::TableSubtitleCellObject*>(object);
  return cell ? cell->subtitle() : std::nullopt;
}

std::shared_ptr<const platform::Image> KRVx_ZOVTextContentViewClass::imageFromObject(
    const ZOVContentViewObject* object) const {
  const auto* cell = dynamic_cast<const platform::TableTitleCellObject*>(object);
  return cell ? cell->image() : nullptr;
}

platform::EdgeInsets KRVx_ZOVTextContentViewClass::textInsetsFromObject(
    const ZOVContentViewObject* object) const {
  const auto image = imageFromObject(object);
  // No image, or a width that is zero, negative or NaN (the negated comparison catches NaN), gives
  // no inset.
  if (!image || !(image->size().width > 0)) return {};
  const auto* text = AsTextObject(object);
  // Non-text objects get a fixed 10-point margin.
  const double margin = text ? text->imageMargin() : 10;
  platform::EdgeInsets insets;
  // E.g. left padding 16, image width 24, margin 10: max(46, 24) + 10 = 56, so text starts 56
  // points in from the padded edge, clearing the image column.
  insets.left = std::max(paddingFromObject(object).left + 30, image->size().width) + margin;
  return insets;
}

double KRVx_ZOVTextContentViewClass::textHeightForObject(const ZOVContentViewObject* object,
                                                         double width) const {
  const platform::EdgeInsets insets = textInsetsFromObject(object);
  const double textWidth = width - insets.left - insets.right;
  // No actual-size pointer is passed, so a shrunk single-line title is measured at its shrunk
  // height but the size itself is discarded.
  const double title =
      heightOfString(textFromObject(object), textFontFromObject(object),
                     numberOfTextLinesFromObject(object), textLineBreakMode(),
                     minimumTextFontSize(), nullptr, textWidth);
  const double detail =
      heightOfString(detailTextFromObject(object), detailTextFontFromObject(object),
                     numberOfDetailTextLinesFromObject(object), detailTextLineBreakMode(),
                     minimumDetailTextFontSize(), nullptr, textWidth);
  double height = title + detail;
  // The gap between labels is only added when both have height.
  if (title > 0 && detail > 0) height += verticalDistanceBetweenLabelsFromObject(object);
  // The image height is a floor for the whole block; e.g. title 20, no detail, image 40 gives 40.
  if (const auto image = imageFromObject(object)) height = std::max(height, image->size().height);
  return height;
}

double KRVx_ZOVTextContentViewClass::heightOfString(
    const std::optional<platform::TableCellText>& text, const platform::TextFont& font,
    int64_t numberOfLines, platform::LineBreakMode mode, double minimumFontSize,
    double* actualFontSize, double width, platform::Size* finalSize) {
  // Missing or empty text measures 0 and reports a zero size, without measuring.
  if (!text || text->empty()) {
    if (finalSize) *finalSize = {};
    return 0;
  }
  // Measuring an empty string gives the height of one line in this font, used for clamping below.
  const double lineHeight = platform::TextDrawing::measure("", font).height;
  platform::Size size;
  bool clamp = true;
  if (text->isAttributed()) {
    size = platform::TextLayout::boundingRect(text->runs(), width).size;
  } else if (minimumFontSize > 0 && numberOfLines == 1 && font.pointSize > minimumFontSize) {
    // One line that shrinks to fit: its height is that of the size it shrank to.
    double actual = font.pointSize;
    size = platform::TextLayout::measureLine(text->string(), font, minimumFontSize, &actual, width);
    if (actualFontSize) *actualFontSize = actual;
    clamp = false;
  } else {
    size = platform::TextLayout::boundingRect(text->string(), font, width, mode).size;
  }
  double height = size.height;
  if (clamp) {
    // Other text is clamped to at least one line and, when a line limit is set, at most that many;
    // e.g. line height 17, measured 60, two lines gives 34.
    height = std::max(height, lineHeight);
    if (numberOfLines > 0) height = std::min(height, static_cast<double>(numberOfLines) * lineHeight);
  }
  if (finalSize) *finalSize = size;
  // Rounded up to whole points; e.g. 33.2 becomes 34.
  return std::ceil(height);
}

double KRVx_ZOVTextContentViewClass::heightOfString(
    const std::optional<platform::TableCellText>& text, const platform::TextFont& font,
    int64_t numberOfLines, platform::LineBreakMode mode, double minimumFontSize,
    double* actualFontSize, double width) {
  // Overload without the final size: forwards with nullptr.
  return std::ceil(heightOfString(text, font, numberOfLines, mode, minimumFontSize,
                                  actualFontSize, width, nullptr));
}

// The view.

void KRVx_ZOVTextContentView::initWithFrame() {
  const auto& resources = KRVx_ZOVResources::sharedInstance();
  // Fonts and scale factor are cached from the class before the labels are created so each label
  // is configured from them.
  textFont_ = class_->textFont();
  detailTextFont_ = class_->detailTextFont();
  textMinimumScaleFactor_ = class_->textMinimumScaleFactor();

  textLabel_ = class_->createTextLabel();
  textLabel_->setFont(textFont_);
  textLabel_->setMinimumScaleFactor(textMinimumScaleFactor_);
  textLabel_->setTextColor(resources->darkTextColor());
  textLabel_->setHighlightedTextColor(resources->highlightedTextColor());
  textLabel_->setNumberOfLines(static_cast<int>(class_->numberOfTextLines()));
  textLabel_->setLineBreakMode(class_->textLineBreakMode());

  detailTextLabel_ = class_->createDetailTextLabel();
  detailTextLabel_->setFont(detailTextFont_);
  detailTextLabel_->setTextColor(resources->lightTextColor());
  detailTextLabel_->setHighlightedTextColor(resources->highlightedTextColor());
  detailTextLabel_->setNumberOfLines(static_cast<int>(class_->numberOfDetailTextLines()));
  detailTextLabel_->setLineBreakMode(class_->detailTextLineBreakMode());

  imageView_ = platform::ImageView::create();
  imageView_->setContentMode(platform::ViewContentMode::kCenter);

  addSubview(textLabel_);
  addSubview(detailTextLabel_);
  addSubview(imageView_);
  // Matches shouldLayoutForRTLSettingFromObject's answer for objects that are not text content
  // objects.
  shouldLayoutForRTL_ = true;
}

std::shared_ptr<KRVx_ZOVTextContentViewObject> KRVx_ZOVTextContentView::textObject() const {
  return std::dynamic_pointer_cast<KRVx_ZOVTextContentViewObject>(object());
}

void KRVx_ZOVTextContentView::updateViewWithObject(
    const std::shared_ptr<ZOVContentViewObject>& object) {
  // The base update runs before this view's own fields are refreshed.
  KRVx_ZOVBaseContentView::updateViewWithObject(object);
  const ZOVContentViewObject* shown = object.get();
  const KRVx_ZOVTextContentViewClass& cls = *class_;
  textFont_ = cls.textFontFromObject(shown);
  detailTextFont_ = cls.detailTextFontFromObject(shown);
  // The scale factor always comes from the class; objects cannot set it.
  textMinimumScaleFactor_ = cls.textMinimumScaleFactor();
  textLabel_->setFont(textFont_);
  textLabel_->setMinimumScaleFactor(textMinimumScaleFactor_);
  detailTextLabel_->setFont(detailTextFont_);
  textLabel_->setNumberOfLines(static_cast<int>(cls.numberOfTextLinesFromObject(shown)));
  detailTextLabel_->setNumberOfLines(static_cast<int>(cls.numberOfDetailTextLinesFromObject(shown)));
  // Colours change only when the object supplies one; otherwise the previous colour stays until
  // prepareForReuse restores the defaults.
  if (auto color = textColorFromObject(shown)) textLabel_->setTextColor(*color);
  if (auto color = detailTextColorFromObject(shown)) detailTextLabel_->setTextColor(*color);

  const auto text = cls.textFromObject(shown);
  const auto detail = cls.detailTextFromObject(shown);
  // The attributed flags let layout read back the same form of text that was set.
  textAttributed_ = text && text->isAttributed();
  detailTextAttributed_ = detail && detail->isAttributed();
  SetLabelText(*textLabel_, text);
  SetLabelText(*detailTextLabel_, detail);

  // The platform's image view has no tint of its own: a tinted image is shown instead.
  auto image = cls.imageFromObject(shown);
  if (image) {
    // Only a present image is tinted; with no image the image view is given null and cleared.
    if (auto tint = imageTintColorFromObject(shown)) image = KRVx_ZOVResources::tintImage(image, *tint);
  }
  imageView_->setImage(std::move(image));

  // Only text objects set the identifier; other objects leave the previous one in place.
  if (const auto* textObject = AsTextObject(shown)) {
    setAccessibilityIdentifier(textObject->accessibilityIdentifier());
  }
  shouldLayoutForRTL_ = cls.shouldLayoutForRTLSettingFromObject(shown);
  updateStyleWithEnabled(cls.enabledFromObject(shown));
  // Fonts, texts and image may all have changed, so frames are recomputed on the next layout pass.
  setNeedsLayout();
}

void KRVx_ZOVTextContentView::prepareForReuse() {
  // Colours return to the resource defaults, texts and image are cleared, and enabling removes any
  // disabled overlay.
  KRVx_ZOVBaseContentView::prepareForReuse();
  const auto& resources = KRVx_ZOVResources::sharedInstance();
  textLabel_->setTextColor(resources->darkTextColor());
  detailTextLabel_->setTextColor(resources->lightTextColor());
  imageView_->setImage(nullptr);
  textAttributed_ = false;
  detailTextAttributed_ = false;
  SetLabelText(*textLabel_, std::nullopt);
  SetLabelText(*detailTextLabel_, std::nullopt);
  updateStyleWithEnabled(true);
}

void KRVx_ZOVTextContentView::setHighlighted(bool highlighted) {
  KRVx_ZOVBaseContentView::setHighlighted(highlighted);
  // Background tweaks apply only inside a collection view cell two or three levels up.
  if (!InCollectionViewCell(*this)) return;
  // Highlighting gives opaque grey backgrounds alpha 0; unhighlighting passes alpha 1.
  const double alpha = highlighted ? 0 : 1;
  textLabel_->setBackgroundColor(Tweaked(textLabel_->backgroundColor(), alpha));
  detailTextLabel_->setBackgroundColor(Tweaked(detailTextLabel_->backgroundColor(), alpha));
  setBackgroundColor(Tweaked(backgroundColor(), alpha));
}

bool KRVx_ZOVTextContentView::shouldTweakBackgroundColor(
    const std::optional<platform::Color>& color) {
  if (!color) return false;
  // Grey means equal red, green and blue; opaque means alpha within 0.001 of 1.
  const bool grey = color->red == color->green && color->green == color->blue;
  return grey && std::fabs(color->alpha - 1.0) < 0.001f;
}

void KRVx_ZOVTextContentView::layoutSubviews() {
  KRVx_ZOVBaseContentView::layoutSubviews();
  layoutTextSubviews([this] {
    // The typeid check skips the RTL relayout for subclasses; only this exact class runs it.
    if (typeid(*this) == typeid(KRVx_ZOVTextContentView)) KRVx_zov_relayoutSubviewsForRTL(*this);
  });
}

void KRVx_ZOVTextContentView::layoutTextSubviews(const std::function<void()>& then) {
  const KRVx_ZOVTextContentViewClass& cls = *class_;
  const ZOVContentViewObject* shown = object().get();
  // The image is placed in the padded content rect, the labels in boundsForText, which is that
  // rect further inset for the image.
  const platform::Rect content = platform::InsetRect(bounds(), cls.paddingFromObject(shown));
  const platform::Rect text = boundsForText();

  double actualFontSize = 0;
  // Measures the text now in the label; when a single-line title shrinks, the reported size is
  // written into the label's font, and updateViewWithObject later sets the unshrunk font again.
  const double titleHeight = KRVx_ZOVTextContentViewClass::heightOfString(
      stringForTextLabel(), textLabel_->font(), textLabel_->numberOfLines(),
      cls.textLineBreakMode(), cls.minimumTextFontSize(), &actualFontSize, text.size.width);
  if (actualFontSize > 0) {
    platform::TextFont font = textLabel_->font();
    font.pointSize = actualFontSize;
    textLabel_->setFont(font);
  }
  const double detailHeight = KRVx_ZOVTextContentViewClass::heightOfString(
      stringForDetailTextLabel(), detailTextLabel_->font(), detailTextLabel_->numberOfLines(),
      cls.detailTextLineBreakMode(), 0, nullptr, text.size.width);
  const double gap =
      titleHeight > 0 && detailHeight > 0 ? cls.verticalDistanceBetweenLabelsFromObject(shown) : 0;
  const double block = titleHeight + gap + detailHeight;
  const platform::Size imageSize =
      imageView_->image() ? imageView_->image()->size() : platform::Size();

  double titleTop = 0;
  double imageTop = 0;
  // 2 aligns to the bottom, 1 to the top, anything else centres; text and image are aligned
  // separately in their own rects. Centring rounds the text down and the image up: a 41-point
  // spare gives ceil(20.5) = 21 above the text and floor(20.5) = 20 above the image.
  switch (cls.contentVerticalAlignmentFromObject(shown)) {
    case 2:
      titleTop = text.origin.y + text.size.height - block;
      imageTop = content.origin.y + content.size.height - imageSize.height;
      break;
    case 1:
      titleTop = text.origin.y;
      imageTop = content.origin.y;
      break;
    default:
      titleTop = text.origin.y + std::ceil((text.size.height - block) / 2);
      imageTop = content.origin.y + std::floor((content.size.height - imageSize.height) / 2);
      break;
  }

  // Frames are set inside the helper so they move with any running bounds-size animation.
  runAlongSizeAnimation([&] {
    // Labels align their content to the right when the view relays out for RTL.
    const auto mode = shouldRelayoutSubviewsForRTL() ? platform::ViewContentMode::kRight
                                                     : platform::ViewContentMode::kLeft;
    textLabel_->setContentMode(mode);
    detailTextLabel_->setContentMode(mode);
    textLabel_->setFrame({text.origin.x, titleTop, text.size.width, titleHeight});
    detailTextLabel_->setFrame(
        {text.origin.x, titleTop + titleHeight + gap, text.size.width, detailHeight});
    imageView_->setFrame({content.origin.x, imageTop, imageSize.width, imageSize.height});
    // The disabled overlay is kept covering the full bounds.
    if (transparentOverlay_) transparentOverlay_->setFrame(bounds());
    if (then) then();
  });
}

void KRVx_ZOVTextContentView::runAlongSizeAnimation(const std::function<void()>& block) {
  // With no bounds-size animation on the layer, the frames are applied immediately.
  const auto animation = layer()->animationForKey("bounds.size");
  if (!animation) {
    block();
    return;
  }
  // The transaction carries the size animation's timing function, so the linear view animation of
  // the same duration follows that curve.
  platform::TransactionScope transaction;
  platform::Transaction::setAnimationTimingFunction(animation->timingFunction());
  // A linear view animation takes the transaction's timing function.
  View::animateWithOptions(animation->duration(), 0, platform::kViewAnimationOptionCurveLinear,
                           block);
}

platform::Rect KRVx_ZOVTextContentView::boundsForText() const {
  const ZOVContentViewObject* shown = object().get();
  const platform::Rect content = platform::InsetRect(bounds(), class_->paddingFromObject(shown));
  // Two insets: padding from the bounds, then text insets from the padded rect.
  return platform::InsetRect(content, class_->textInsetsFromObject(shown));
}

void KRVx_ZOVTextContentView::updateStyleWithEnabled(bool enabled) {
  // Disabling turns off interaction, puts the overlay in front and sets the not-enabled trait;
  // enabling removes the overlay and clears the trait bit.
  setUserInteractionEnabled(enabled);
  if (enabled) {
    if (transparentOverlay_) transparentOverlay_->removeFromSuperview();
    transparentOverlay_.reset();
    setAccessibilityTraits(View::accessibilityTraits() & ~platform::kAccessibilityTraitNotEnabled);
    return;
  }
  if (transparentOverlay_) {
    // Adding an already present overlay again moves it above the other subviews.
    addSubview(transparentOverlay_);  // brought to the front
  } else {
    // The overlay is created at the current bounds; layout keeps it sized afterwards.
    transparentOverlay_ = platform::View::create(bounds());
    transparentOverlay_->setBackgroundColor(
        KRVx_ZOVResources::sharedInstance()->disabledOverlayBackgroundColor());
    addSubview(transparentOverlay_);
  }
  setAccessibilityTraits(View::accessibilityTraits() | platform::kAccessibilityTraitNotEnabled);
}

bool KRVx_ZOVTextContentView::shouldRelayoutSubviewsForRTL() const {
  return KRVx_zov_shouldRelayoutSubviewsForRTL(*this);
}

std::optional<platform::Color> KRVx_ZOVTextContentView::textColorFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  return text ? text->textColor() : std::nullopt;
}

std::optional<platform::Color> KRVx_ZOVTextContentView::detailTextColorFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  return text ? text->detailTextColor() : std::nullopt;
}

std::optional<platform::Color> KRVx_ZOVTextContentView::imageTintColorFromObject(
    const ZOVContentViewObject* object) const {
  const auto* text = AsTextObject(object);
  return text ? text->imageTintColor() : std::nullopt;
}

bool KRVx_ZOVTextContentView::textLabelIsAttributed() const { return textAttributed_; }

bool KRVx_ZOVTextContentView::detailTextLabelIsAttributed() const { return detailTextAttributed_; }

platform::TableCellText KRVx_ZOVTextContentView::stringForTextLabel() const {
  return LabelText(*textLabel_, textAttributed_);
}

platform::TableCellText KRVx_ZOVTextContentView::stringForDetailTextLabel() const {
  return LabelText(*detailTextLabel_, detailTextAttributed_);
}

std::string KRVx_ZOVTextContentView::accessibilityLabel() const {
  if (const auto* accessible = AccessibleObject(object().get())) {
    // A non-empty label from the object wins; otherwise title and detail are joined, e.g. "Wi-Fi"
    // and "On" give "Wi-Fi, On", or the one non-empty text is used alone.
    if (!accessible->accessibilityLabel().empty()) return accessible->accessibilityLabel();
  }
  const std::string title = textLabel_->text();
  const std::string detail = detailTextLabel_->text();
  if (!title.empty() && !detail.empty()) return title + ", " + detail;
  return title.empty() ? detail : title;
}

bool KRVx_ZOVTextContentView::isAccessibilityElement() const {
  const auto* accessible = AccessibleObject(object().get());
  // Objects that are not AccessibilityObjects make the view not an accessibility element.
  return accessible ? accessible->isAccessibilityElement() : false;
}

uint64_t KRVx_ZOVTextContentView::accessibilityTraits() const {
  const auto* accessible = AccessibleObject(object().get());
  // The view's own traits, including the not-enabled bit, are combined with the object's.
  return View::accessibilityTraits() | (accessible ? accessible->accessibilityTraits() : 0);
}

std::string KRVx_ZOVTextContentView::accessibilityValue() const {
  const auto* accessible = AccessibleObject(object().get());
  return accessible ? accessible->accessibilityValue() : std::string();
}

std::string KRVx_ZOVTextContentView::accessibilityHint() const {
  const auto* accessible = AccessibleObject(object().get());
  return accessible ? accessible->accessibilityHint() : std::string();
}

std::string KRVx_ZOVTextContentView::accessibilityLanguage() const {
  const auto* accessible = AccessibleObject(object().get());
  return accessible ? accessible->accessibilityLanguage() : std::string();
}
