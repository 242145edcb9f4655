/*
 * Lays out a two-column row in which the title sits on the left and the subtitle sits
 * right-aligned on the right. The shared class splits the text width between the two columns by
 * weights. It can let one column shrink to fit its text so that the other column gets the rest. It
 * then measures both texts at those widths and turns the result into a row height. Both
 * heightForObject and the view's layoutSubviews go through calculateTextSize → calculateTextWidth
 * → calculateLeftTextMaxWidth → KRVx_ZOVSplitWidthByWeights, so the height a row reports and the
 * frames it lays out come from the same sizes. Each weight comes from the object unless it is
 * negative, and from the class otherwise.
 */
#include "uikit/weighted_value_content_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/layout_metrics.h"

namespace {

// Returns a copy of the class font with only its point size replaced, so a shrunk label keeps
// every other attribute of that font.
platform::TextFont WeightedFontOfSize(platform::TextFont font, double size) {
  font.pointSize = size;
  return font;
}

}  // namespace

KRVx_ZOVColumnWidths KRVx_ZOVSplitWidthByWeights(double leftWeight, double rightWeight,
                                                 double width) {
  const double total = leftWeight + rightWeight;
  // Written as !(total > 0) so that a zero total, a negative total or a NaN total all yield two
  // zero columns.
  if (!(total > 0)) return {};
  // Only the left column is floored and the right column takes the remainder, so the two always
  // add up to width: weights 2 and 1 over 100 give ⌊66.67⌋ = 66 and 34, and weights 1 and 1 over
  // 101 give 50 and 51.
  const double left = std::floor(leftWeight / total * width);
  return {left, width - left};
}

const KRVx_ZOVContentViewClass& KRVx_ZOVWeightedValueContentViewObject::contentViewClass() const {
  return KRVx_ZOVWeightedValueContentViewClass::shared();
}

const KRVx_ZOVWeightedValueContentViewClass& KRVx_ZOVWeightedValueContentViewClass::shared() {
  // A function-local static is built once on first use, and its reference stays valid for the rest
  // of the program, so every object of this type resolves to the same class instance.
  static const KRVx_ZOVWeightedValueContentViewClass instance;
  return instance;
}

std::shared_ptr<platform::View> KRVx_ZOVWeightedValueContentViewClass::makeView(
    const platform::Rect& frame) const {
  return KRVx_ZOVTextContentView::make<KRVx_ZOVWeightedValueContentView>(*this, frame);
}

double KRVx_ZOVWeightedValueContentViewClass::leftTextWeightFromObject(
    const ZOVContentViewObject* object) const {
  // The dynamic_cast yields null for a null pointer or for any other object type, and both fall
  // back to the class weight; a weight of 0 is not negative, so it counts and can zero out a
  // column.
  const auto* weighted = dynamic_cast<const KRVx_ZOVWeightedValueContentViewObject*>(object);
  if (weighted && weighted->leftTextWeight() >= 0) return weighted->leftTextWeight();
  return leftTextWeight();
}

double KRVx_ZOVWeightedValueContentViewClass::rightTextWeightFromObject(
    const ZOVContentViewObject* object) const {
  const auto* weighted = dynamic_cast<const KRVx_ZOVWeightedValueContentViewObject*>(object);
  if (weighted && weighted->rightTextWeight() >= 0) return weighted->rightTextWeight();
  return rightTextWeight();
}

void KRVx_ZOVWeightedValueContentViewClass::calculateLeftTextMaxWidth(
    double* left, double* right, const ZOVContentViewObject* object, double width) const {
  if (!left || !right) return;
  const auto columns = KRVx_ZOVSplitWidthByWeights(leftTextWeightFromObject(object),
                                                   rightTextWeightFromObject(object), width);
  *left = columns.left;
  *right = columns.right;
}

void KRVx_ZOVWeightedValueContentViewClass::calculateTextWidth(double* textWidth,
                                                               double* detailTextWidth,
                                                               const ZOVContentViewObject* object,
                                                               double width) const {
  if (!textWidth || !detailTextWidth) return;
  double left = 0;
  double right = 0;
  calculateLeftTextMaxWidth(&left, &right, object, width);
  const int64_t expand = viewToExpandIfNecessary();
  // With kExpandSubtitle, the title is measured at its weighted width using the class text font.
  // If it needs less, the left column shrinks to that width rounded up and the subtitle takes the
  // rest: at width 288 with equal weights, a title needing 40.3 gives left 41 and right 247.
  if (expand == kExpandSubtitle) {
    // The title gives up what it does not need.
    platform::Size needed;
    heightOfString(textFromObject(object), textFont(), numberOfTextLinesFromObject(object),
                   textLineBreakMode(), minimumTextFontSize(), nullptr, left, &needed);
    // A column only ever shrinks here; a text wider than its column keeps the weighted width,
    // which the test of a very long title checks.
    if (needed.width < left) {
      left = std::ceil(needed.width);
      right = width - left;
    }
  } else if (expand == kExpandTitle) {
    // This is the mirror case, where the subtitle is measured at the right width and the title
    // column takes whatever width the subtitle does not need.
    platform::Size needed;
    heightOfString(detailTextFromObject(object), detailTextFont(),
                   numberOfDetailTextLinesFromObject(object), detailTextLineBreakMode(),
                   minimumDetailTextFontSize(), nullptr, right, &needed);
    if (needed.width < right) {
      right = std::ceil(needed.width);
      left = width - right;
    }
  }
  *textWidth = std::floor(left);
  *detailTextWidth = std::floor(right);
}

void KRVx_ZOVWeightedValueContentViewClass::calculateTextSize(
    platform::Size* textSize, platform::Size* detailTextSize, double* actualTextFontSize,
    double* actualDetailTextFontSize, const ZOVContentViewObject* object, double width) const {
  // The actual font size out parameters may be null, as heightForObject passes them; they are
  // handed on to heightOfString unchanged. The heights are measured at the widths worked out
  // above, using the object's own fonts.
  if (!textSize || !detailTextSize) return;
  double textWidth = 0;
  double detailTextWidth = 0;
  calculateTextWidth(&textWidth, &detailTextWidth, object, width);
  const double textHeight =
      heightOfString(textFromObject(object), textFontFromObject(object),
                     numberOfTextLinesFromObject(object), textLineBreakMode(),
                     minimumTextFontSize(), actualTextFontSize, textWidth);
  const double detailTextHeight =
      heightOfString(detailTextFromObject(object), detailTextFontFromObject(object),
                     numberOfDetailTextLinesFromObject(object), detailTextLineBreakMode(),
                     minimumDetailTextFontSize(), actualDetailTextFontSize, detailTextWidth);
  *textSize = {textWidth, textHeight};
  *detailTextSize = {detailTextWidth, detailTextHeight};
}

std::optional<double> KRVx_ZOVWeightedValueContentViewClass::heightForObject(
    const ZOVContentViewObject& object, double width) const {
  const auto padding = paddingFromObject(&object);
  const auto insets = textInsetsFromObject(&object);
  platform::Size textSize;
  platform::Size detailTextSize;
  // Text gets the row width less the horizontal padding and text insets; in a 320-wide row with 16
  // on each side that leaves 288.
  calculateTextSize(&textSize, &detailTextSize, nullptr, nullptr, &object,
                    width - padding.left - padding.right - insets.left - insets.right);
  const double tallest = std::max(textSize.height, detailTextSize.height);
  // A tallest height of 0, as when both texts are empty, returns 0 instead of the tap minimum, so
  // an empty row takes no height.
  if (!(tallest > 0)) return tallest;
  // With the 32 points of vertical padding and insets the test expects, a 20-point line gives
  // max(44, 52) = 52.
  return std::max(platform::kMinimumTapDimension,
                  tallest + padding.top + insets.top + insets.bottom + padding.bottom);
}

void KRVx_ZOVWeightedValueContentView::initWithFrame() {
  KRVx_ZOVTextContentView::initWithFrame();
  // Right alignment makes the subtitle's text hug the right edge of its column, which
  // layoutSubviews places against the right edge of the text area.
  detailTextLabel()->setTextAlignment(platform::TextAlignment::kRight);
}

void KRVx_ZOVWeightedValueContentView::layoutSubviews() {
  layoutTextSubviewsMirroringAs<KRVx_ZOVWeightedValueContentView>([this] {
    const auto& viewClass =
        static_cast<const KRVx_ZOVWeightedValueContentViewClass&>(contentViewClass());
    const auto area = boundsForText();
    platform::Size textSize;
    platform::Size detailTextSize;
    double actualTextFontSize = 0;
    double actualDetailTextFontSize = 0;
    // The width passed is the width of the text bounds, which follows the same path
    // heightForObject used, so the label frames match the height that was measured for the row.
    viewClass.calculateTextSize(&textSize, &detailTextSize, &actualTextFontSize,
                                &actualDetailTextFontSize, object().get(), area.size.width);
    // A font is replaced only when a positive actual size was reported; otherwise the label keeps
    // its current font.
    if (actualTextFontSize > 0) {
      textLabel()->setFont(WeightedFontOfSize(viewClass.textFont(), actualTextFontSize));
    }
    if (actualDetailTextFontSize > 0) {
      detailTextLabel()->setFont(WeightedFontOfSize(viewClass.detailTextFont(), actualDetailTextFontSize));
    }
    // Each label is centred vertically and the offset is floored to a whole point: an area 52 high
    // with text 20 high puts the text 16 below the area's top.
    textLabel()->setFrame(platform::Rect(
        area.minX(), area.minY() + std::floor((area.size.height - textSize.height) / 2),
        textSize.width, textSize.height));
    detailTextLabel()->setFrame(platform::Rect(
        area.maxX() - detailTextSize.width,
        area.minY() + std::floor((area.size.height - detailTextSize.height) / 2),
        detailTextSize.width, detailTextSize.height));
  });
}

bool KRVx_ZOVWeightedValueContentView::readsAsLabelAndValue() const {
  const auto* weighted =
      dynamic_cast<const KRVx_ZOVWeightedValueContentViewObject*>(object().get());
  // The check fails for a null object or any other object type, so such rows fall back to the base
  // accessibility text.
  return weighted && !weighted->accessibilityLabelIsAllLabels();
}

std::string KRVx_ZOVWeightedValueContentView::accessibilityLabel() const {
  if (readsAsLabelAndValue()) return textLabel()->text();
  return KRVx_ZOVTextContentView::accessibilityLabel();
}

std::string KRVx_ZOVWeightedValueContentView::accessibilityValue() const {
  if (readsAsLabelAndValue()) return detailTextLabel()->text();
  return KRVx_ZOVTextContentView::accessibilityValue();
}
