/*
 * Label draws through a TextLayer made in makeLayer, and its text, font, line settings and colours
 * are passed on to that layer. Plain text and attributed runs share the layer's string, and
 * attributedText_ being non-empty tells sizeThatFits to measure the runs. Each change to the
 * text's shape asks both this view and its superview to lay out again. The shown colour is worked
 * out from the highlight flag and the optional highlighted colour.
 */
#include "platform/ui/label.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {
constexpr double kDefaultPointSize = 17;
}  // namespace

Label::Label() {
  setUserInteractionEnabled(false);
  setIsAccessibilityElement(true);
  setAccessibilityTraits(kAccessibilityTraitStaticText);
}

std::string Label::accessibilityLabel() const {
  std::string label = View::accessibilityLabel();
  // When no accessibility label has been set, the text stands in for it.
  return label.empty() ? text() : label;
}

std::shared_ptr<Layer> Label::makeLayer() const {
  auto layer = TextLayer::create();
  TextFont font;
  font.pointSize = kDefaultPointSize;
  layer->setFont(font);
  layer->setCentersVertically(true);
  return layer;
}

void Label::setText(const std::string& text) {
  // Clearing the runs keeps an earlier attributed text from styling the new string, and an empty
  // attributedText_ makes sizeThatFits measure plain text.
  attributedText_.clear();
  textLayer().setRuns({});
  textLayer().setString(text);
  textDidChange();
}

void Label::setAttributedText(std::vector<TextRun> runs) {
  std::string text;
  // The layer's string is the runs' texts joined together, so text() and the accessibility label
  // read the same words.
  for (const TextRun& run : runs) text += run.text;
  textLayer().setString(text);
  textLayer().setRuns(runs);
  attributedText_ = std::move(runs);
  textDidChange();
}

void Label::setTextColor(const Color& color) {
  textColor_ = color;
  updateShownTextColor();
}

void Label::setHighlightedTextColor(std::optional<Color> color) {
  highlightedTextColor_ = color;
  updateShownTextColor();
}

void Label::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  updateShownTextColor();
}

void Label::updateShownTextColor() {
  // The highlighted colour is used only while highlighted and only when one is set; otherwise the
  // plain text colour is used.
  textLayer().setForegroundColor(highlighted_ && highlightedTextColor_ ? *highlightedTextColor_
                                                                       : textColor_);
}

void Label::setFont(const TextFont& font) {
  textLayer().setFont(font);
  textDidChange();
}

void Label::setLineBreakMode(LineBreakMode mode) {
  textLayer().setLineBreakMode(mode);
  textDidChange();
}

void Label::setNumberOfLines(int lines) {
  textLayer().setNumberOfLines(lines);
  textDidChange();
}

void Label::textDidChange() {
  // The superview lays out again too, since the label's fitting size may have changed.
  if (auto parent = superview()) parent->setNeedsLayout();
  setNeedsLayout();
}

Size Label::sizeThatFits(const Size& size) const {
  const std::string text = this->text();
  // Empty text measures zero whatever the limit.
  if (text.empty()) return {};
  // A zero dimension asks for no limit on that side.
  const double infinity = std::numeric_limits<double>::infinity();
  // For example, {200, 0} becomes a limit of {200, infinity}: wrapping at 200 with no cap on
  // height.
  const Size limit{size.width > 0 ? size.width : infinity,
                   size.height > 0 ? size.height : infinity};
  const Size fit = attributedText_.empty()
                       ? TextBlock::measure(text, textLayer().textStyle(), limit)
                       : TextBlock::measure(attributedText_, textLayer().textStyle(), limit);
  // Rounded up to whole points, so 41.2 × 20.3 becomes 42 × 21.
  return {std::ceil(fit.width), std::ceil(fit.height)};
}

}  // namespace platform
