/*
 * A layer that draws text laid out in its bounds, keeping each setting as a keyed layer value so
 * it animates like any other. Typed accessors convert those values: enums are stored as integers
 * and read back with a range check, and colours are four-number arrays. Styled runs are held
 * outside the keys and, when present, are drawn in place of the string. Plain one-line text may be
 * drawn in a smaller font to fit the width.
 */
#include "platform/animation/text_layer.h"

#include <algorithm>

#include "platform/animation/color_value.h"
#include "platform/graphics/bitmap_context.h"

namespace platform {

namespace {

// Reads one number from an array value, or returns fallback when the value is not an array or the
// index is past its end.
double Element(const Value& value, size_t index, double fallback) {
  const Value::Array* array = value.asArray();
  return array && index < array->size() ? (*array)[index].doubleValue() : fallback;
}

}  // namespace

std::shared_ptr<Layer> TextLayer::makePresentationCopy() const {
  return std::make_shared<TextLayer>(*this, PresentationCopy{});
}

Value TextLayer::defaultValueForKey(const std::string& key) const {
  // A default TextFont supplies the family and size defaults, so they track TextFont rather than
  // being repeated here.
  const TextFont font;
  if (key == kTextLayerStringKey) return Value("");
  if (key == kTextLayerFontFamilyKey) return Value(font.family);
  if (key == kTextLayerFontSizeKey) return Value(font.pointSize);
  if (key == kTextLayerFontBoldKey || key == kTextLayerCentersVerticallyKey) return Value(false);
  if (key == kTextLayerForegroundColorKey) return ColorValue(Color{0, 0, 0, 1});
  // Enums are stored as int64 so the key store holds plain integers, which the getters range-check
  // when they read them back.
  if (key == kTextLayerAlignmentKey) return Value(static_cast<int64_t>(TextAlignment::kLeft));
  if (key == kTextLayerLineBreakModeKey) {
    return Value(static_cast<int64_t>(LineBreakMode::kTruncatingTail));
  }
  if (key == kTextLayerNumberOfLinesKey) return Value(int64_t{1});
  if (key == kTextLayerMinimumScaleFactorKey) return Value(0.0);
  return Layer::defaultValueForKey(key);
}

std::string TextLayer::string() const { return valueForKey(kTextLayerStringKey).stringValue(); }
void TextLayer::setString(const std::string& text) { setValue(kTextLayerStringKey, Value(text)); }

TextFont TextLayer::font() const {
  TextFont font;
  font.family = valueForKey(kTextLayerFontFamilyKey).stringValue();
  font.pointSize = valueForKey(kTextLayerFontSizeKey).doubleValue(font.pointSize);
  font.bold = valueForKey(kTextLayerFontBoldKey).boolValue();
  return font;
}

void TextLayer::setFont(const TextFont& font) {
  setValue(kTextLayerFontFamilyKey, Value(font.family));
  setValue(kTextLayerFontSizeKey, Value(font.pointSize));
  setValue(kTextLayerFontBoldKey, Value(font.bold));
}

Color TextLayer::foregroundColor() const {
  const Value value = valueForKey(kTextLayerForegroundColorKey);
  // Missing components read as 0 and a missing alpha as 1, so a non-array value comes back as
  // opaque black.
  return {Element(value, 0, 0), Element(value, 1, 0), Element(value, 2, 0), Element(value, 3, 1)};
}

void TextLayer::setForegroundColor(const Color& color) {
  setValue(kTextLayerForegroundColorKey, ColorValue(color));
}

TextAlignment TextLayer::alignment() const {
  const int64_t raw = valueForKey(kTextLayerAlignmentKey).intValue();
  // Only integers from 0 up to kRight's value are cast; anything else reads as left.
  return raw >= 0 && raw <= static_cast<int64_t>(TextAlignment::kRight)
             ? static_cast<TextAlignment>(raw)
             : TextAlignment::kLeft;
}

void TextLayer::setAlignment(TextAlignment alignment) {
  setValue(kTextLayerAlignmentKey, Value(static_cast<int64_t>(alignment)));
}

LineBreakMode TextLayer::lineBreakMode() const {
  const int64_t raw = valueForKey(kTextLayerLineBreakModeKey).intValue();
  // As with alignment, an integer outside the enum's range reads as truncating at the tail.
  return raw >= 0 && raw <= static_cast<int64_t>(LineBreakMode::kTruncatingMiddle)
             ? static_cast<LineBreakMode>(raw)
             : LineBreakMode::kTruncatingTail;
}

void TextLayer::setLineBreakMode(LineBreakMode mode) {
  setValue(kTextLayerLineBreakModeKey, Value(static_cast<int64_t>(mode)));
}

int TextLayer::numberOfLines() const {
  const int64_t raw = valueForKey(kTextLayerNumberOfLinesKey).intValue();
  // Negative values read as 0 (as many lines as fit), and values above 1 << 20 (1,048,576) are
  // capped so the int cast stays in range.
  return static_cast<int>(std::clamp<int64_t>(raw, 0, 1 << 20));
}

void TextLayer::setNumberOfLines(int lines) {
  // A negative count is stored as 0.
  setValue(kTextLayerNumberOfLinesKey, Value(static_cast<int64_t>(std::max(lines, 0))));
}

bool TextLayer::centersVertically() const {
  return valueForKey(kTextLayerCentersVerticallyKey).boolValue();
}

void TextLayer::setCentersVertically(bool centers) {
  setValue(kTextLayerCentersVerticallyKey, Value(centers));
}

TextStyle TextLayer::textStyle() const {
  TextStyle style;
  style.font = font();
  style.color = foregroundColor();
  style.alignment = alignment();
  style.lineBreakMode = lineBreakMode();
  style.numberOfLines = numberOfLines();
  return style;
}

// The runs are not a key, so setValue's handling does not apply; setNeedsDisplay asks for the
// redraw itself.
void TextLayer::setRuns(std::vector<TextRun> runs) {
  runs_ = std::move(runs);
  setNeedsDisplay();
}

double TextLayer::minimumScaleFactor() const {
  return valueForKey(kTextLayerMinimumScaleFactorKey).doubleValue(0);
}

void TextLayer::setMinimumScaleFactor(double factor) {
  setValue(kTextLayerMinimumScaleFactorKey, Value(factor));
}

TextStyle TextLayer::drawnTextStyle(const std::string& text) const {
  TextStyle style = textStyle();
  const double factor = minimumScaleFactor();
  // Only one-line text with a factor strictly between 0 and 1 shrinks. For a 20-point font and
  // factor 0.5, measureLine gets 10 points and the bounds width, and the size it writes to actual
  // replaces the point size.
  if (factor > 0 && factor < 1 && style.numberOfLines == 1) {
    double actual = style.font.pointSize;
    TextLayout::measureLine(text, style.font, style.font.pointSize * factor, &actual,
                            bounds().size.width);
    style.font.pointSize = actual;
  }
  return style;
}

void TextLayer::drawInContext(BitmapContext& context) const {
  // Runs take precedence over the string and are drawn with textStyle, so minimumScaleFactor never
  // applies to them.
  if (!runs_.empty()) {
    TextBlock::draw(context, runs_, textStyle(), bounds(), centersVertically());
    return;
  }
  const std::string text = string();
  // An empty string draws nothing and skips the measurement in drawnTextStyle.
  if (text.empty()) return;
  TextBlock::draw(context, text, drawnTextStyle(text), bounds(), centersVertically());
}

}  // namespace platform
